#!/usr/bin/env bash
# The settings window on a private desktop: opened from the tray menu and driven over AT-SPI,
# against a fake Groq server and the session's keyring, ending with a dictation that uses the
# key saved through it. Usage: settings.e2e.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(realpath "${1:?build folder}")
source "$here/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
atspi_start
# The hosted service chosen, no session, no keys; no sounds (they would be recorded).
mkdir -p "$XDG_CONFIG_HOME/Dovrane Tarvel"
cat >"$XDG_CONFIG_HOME/Dovrane Tarvel/settings.ini" <<INI
[General]
provider=dovraneTarvel
soundsEnabled=false
INI
/usr/bin/python3 "$here/settings_e2e.py" "$build_dir/dovrane-tarvel"
