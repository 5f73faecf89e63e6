#!/usr/bin/env bash
# The dashboard window as a user meets it, on a private desktop with a seeded history: opened
# from the tray menu, kept and re-centred, the credential banner, search, the row actions,
# clear-all, the dictionary, Hide and reopening from the tray, rows of several lines, a window
# brought over from another desktop (under openbox), and Ctrl+Q. Driven over AT-SPI
# (tests/e2e/atspi.py) and xdotool.
# Usage: dashboard.e2e.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(realpath "${1:?build folder}")
source "$here/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
atspi_start
write_groq_settings
# A hand-edited dictionary: stray spaces and empty pieces, rewritten on the first change.
printf 'vocabulary="  Alpha ,,Beta , "\n' >>"$XDG_CONFIG_HOME/Dovrane Tarvel/settings.ini"
seed_key groq_api_key gsk_e2e_test_key
PYTHONDONTWRITEBYTECODE=1 E2E_BINARY="$build_dir/dovrane-tarvel" /usr/bin/python3 "$here/dashboard_e2e.py"
