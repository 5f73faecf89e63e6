#!/usr/bin/env bash
# Prints the dictation latency (stop press to the synthesised paste keystroke: median and 95th
# percentile of 20 dictations against a local fake Groq that answers at once, cleanup off), once
# with an empty history and once with a seeded one of 2,000 records, and the resident memory and
# CPU time of the idle program over 60 s. Runs on a private desktop of its own.
# Usage: bench/dictation-latency.sh <build folder>   (BENCH_ROUNDS, BENCH_IDLE_SECONDS override;
# BENCH_PROGRAM runs another build of the program under the same driver; BENCH_DASHBOARD=1 opens
# and closes the dashboard before the dictations)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath "${1:?build folder}")
source "$root/tests/e2e/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
write_groq_settings
if [ -n "${BENCH_DASHBOARD:-}" ]; then
    # The dashboard opened at launch and closed before the dictations.
    echo "showDashboardOnLaunch=true" >>"$XDG_CONFIG_HOME/Dovrane Tarvel/settings.ini"
fi
seed_key groq_api_key gsk_bench_key
E2E_BINARY="${BENCH_PROGRAM:-$build_dir/dovrane-tarvel}" "$build_dir/dictation_latency_bench"
