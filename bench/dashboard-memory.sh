#!/usr/bin/env bash
# Prints the program's own memory (RssAnon: heap and private data) while idle, and again after
# the dashboard with a history of 2,000 records has been opened, searched and closed. Runs the
# real program on a private desktop of its own, driven by keys and clicks (no accessibility bus,
# which would hold memory of its own).
# Usage: bench/dashboard-memory.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath "${1:?build folder}")
source "$root/tests/e2e/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
write_groq_settings
seed_key groq_api_key gsk_bench_key
PYTHONDONTWRITEBYTECODE=1 E2E_BINARY="$build_dir/dovrane-tarvel" /usr/bin/python3 "$root/bench/dashboard_memory.py"
