#!/usr/bin/env bash
# The settings window on a private desktop: sign-in by e-mail code against an https fake hosted
# service, the signed-in account and its devices, sign-out, and the shortcut recorder.
# Usage: settings-account.e2e.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(realpath "${1:?build folder}")
source "$here/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
atspi_start
E2E_BINARY="$build_dir/dovrane-tarvel" E2E_ATSPI_BRIDGE="$here/atspi_bridge.py" \
    "$build_dir/settings_account_e2e"
