#!/usr/bin/env bash
# Recordings left in the temporary folder by a copy that died in the middle of a take are removed
# by the next start, which keeps every other file; a second start while a copy runs removes
# nothing. Usage: leftover-recordings.e2e.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(realpath "${1:?build folder}")
binary="$build_dir/dovrane-tarvel"

# Outside: scratch folders and a private D-Bus session with an unlocked keyring.
if [ -z "${LEFTOVER_SCRATCH:-}" ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/tmp"
    mkdir -m 0700 "$scratch/runtime"
    status=0
    LEFTOVER_SCRATCH="$scratch" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" \
        XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp" \
        dbus-run-session -- bash "$root/scripts/with-keyring.sh" bash "$0" "$build_dir" || status=$?
    exit $status
fi

scratch=$LEFTOVER_SCRATCH
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_LOGGING_RULES

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.05
done
[ -s "$scratch/display" ] || { echo "Xvfb did not start: $(cat "$scratch/xvfb.log")"; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"

take_name() {
    echo "dovranetarvel-$(tr '[:lower:]' '[:upper:]' </proc/sys/kernel/random/uuid).wav"
}
failures=0
fail() {
    echo "   FAIL: $*"
    failures=$((failures + 1))
}

# What a copy killed in the middle of two takes leaves, beside files that are not its own.
leftovers=("$(take_name)" "$(take_name)")
kept=("dovranetarvel-notes.wav" "speech.wav" "${leftovers[0]}.txt")
for name in "${leftovers[@]}" "${kept[@]}"; do
    printf 'RIFF' >"$TMPDIR/$name"
done

"$binary" >"$scratch/first.log" 2>&1 &
first=$!
pids+=($first)
for _ in $(seq 1 100); do
    grep -q 'Leftover recordings of an earlier run removed' "$scratch/first.log" && break
    kill -0 $first 2>/dev/null || break
    sleep 0.1
done
grep -qF 'Leftover recordings of an earlier run removed: 2' "$scratch/first.log" ||
    fail "no log line with the count"
for name in "${leftovers[@]}"; do
    [ ! -e "$TMPDIR/$name" ] || fail "$name is still there"
done
for name in "${kept[@]}"; do
    [ -e "$TMPDIR/$name" ] || fail "$name was removed"
done

# The running copy's take belongs to it: a second start must leave it alone.
take="$(take_name)"
printf 'RIFF' >"$TMPDIR/$take"
second_status=0
timeout 20 "$binary" >"$scratch/second.log" 2>&1 || second_status=$?
[ $second_status -eq 1 ] || fail "the second start ended with status $second_status"
grep -qxF 'Dovrane Tarvel is already running.' "$scratch/second.log" ||
    fail "the second start did not say that a copy runs"
[ -e "$TMPDIR/$take" ] || fail "the second start removed the running copy's recording"
kill -0 $first 2>/dev/null || fail "the first copy ended early"

if [ $failures -eq 0 ]; then
    echo "   ok: 2 leftovers removed, other files and the running copy's take kept"
else
    echo "--- first start"
    cat "$scratch/first.log"
    echo "--- second start"
    cat "$scratch/second.log"
fi
[ $failures -eq 0 ]
