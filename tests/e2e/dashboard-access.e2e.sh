#!/usr/bin/env bash
# The dashboard by keyboard and screen reader, on a private desktop with a history of 2,000
# records: markup in a dictionary term reads as typed, Tab reaches a term's remove button and it
# removes that term, Delete removes the history's current row, and walking the whole
# accessibility tree twice costs a bounded amount of memory. Driven over AT-SPI
# (tests/e2e/atspi.py) and xdotool.
# Usage: dashboard-access.e2e.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(realpath "${1:?build folder}")
source "$here/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
atspi_start
write_groq_settings
printf 'vocabulary="Alpha, <b>Bold</b> term, Gamma"\n' >>"$XDG_CONFIG_HOME/Dovrane Tarvel/settings.ini"
seed_key groq_api_key gsk_e2e_test_key
PYTHONDONTWRITEBYTECODE=1 E2E_BINARY="$build_dir/dovrane-tarvel" \
    /usr/bin/python3 "$here/dashboard_access_e2e.py"
