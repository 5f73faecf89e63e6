#!/usr/bin/env bash
# The dashboard's Insights and Labs pages as a user meets them, on a private desktop with a seeded
# history and an https stand-in for the hosted service: the figures, the usage card and the chart;
# Labs with an own key (banner only) and on the hosted service (picker, answer, copy, answer mode
# and a dictation answered instead of pasted). Driven over AT-SPI (tests/e2e/atspi.py) and xdotool.
# Usage: dashboard-pages.e2e.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(realpath "${1:?build folder}")
source "$here/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
atspi_start
E2E_BINARY="$build_dir/dovrane-tarvel" /usr/bin/python3 "$here/dashboard_pages_e2e.py"
