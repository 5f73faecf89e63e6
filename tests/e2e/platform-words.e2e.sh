#!/usr/bin/env bash
# What the program says about this desktop, on a private desktop: no window, page or menu text
# names another platform's keys, computer, panes or permissions; the Permissions rows and the
# tray follow a shortcut held by another X client and an input device that goes and comes back.
# Driven over AT-SPI (tests/e2e/atspi.py) and xdotool. Usage: platform-words.e2e.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(realpath "${1:?build folder}")
source "$here/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
atspi_start
write_groq_settings
seed_key groq_api_key gsk_e2e_test_key
E2E_BINARY="$build_dir/dovrane-tarvel" /usr/bin/python3 "$here/platform_words_e2e.py"
