#!/usr/bin/env bash
# The memory that Insights <-> Dictation round trips leave behind (bench/InsightsMemoryBench.cpp),
# on a private X display: once with the accessibility bridge off, once with it on and an AT-SPI
# bus to talk to. Fails when either run grows by more than its limit.
# Usage: bench/insights-memory.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath "${1:?build folder}")
source "$root/tests/e2e/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
atspi_start
status=0
echo "== accessibility off"
"$build_dir/insights_memory_bench" || status=1
echo "== accessibility on"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$build_dir/insights_memory_bench" || status=1
exit $status
