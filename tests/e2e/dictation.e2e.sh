#!/usr/bin/env bash
# Dictations on a private desktop: shortcut, recording, paste, clipboard restore, Escape, the
# held shortcut. Usage: dictation.e2e.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(realpath "${1:?build folder}")
source "$here/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
write_groq_settings
seed_key groq_api_key gsk_e2e_test_key
E2E_BINARY="$build_dir/dovrane-tarvel" "$build_dir/dictation_e2e"
