#!/usr/bin/env bash
# Prints the real program's own memory (RssAnon) after the 20th and after the 300th of a run of
# cancelled takes, then of dictations that paste with a history already at its 2,000-record
# capacity, and fails (status 2) when it grew by more than 1 MiB, or 2 MiB, between the two.
# Runs on a private desktop of its own, with a tray host and a local fake Groq.
# Usage: bench/take-memory.sh <build folder>   (BENCH_TAKES overrides the 300; BENCH_PROGRAM runs
# another build of the program, or a wrapper around it, under the same driver)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath "${1:?build folder}")
source "$root/tests/e2e/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
write_groq_settings
seed_key groq_api_key gsk_bench_key
E2E_BINARY="${BENCH_PROGRAM:-$build_dir/dovrane-tarvel}" "$build_dir/take_memory_bench"
