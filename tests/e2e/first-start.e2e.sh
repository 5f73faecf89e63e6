#!/usr/bin/env bash
# The first start on an empty configuration: the program chooses the hosted service, sets the
# three migration flags and stores no model (the model defaults stay registered, not written).
# Usage: first-start.e2e.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(realpath "${1:?build folder}")
binary="$build_dir/dovrane-tarvel"

# Outside: scratch folders and a private D-Bus session whose keyring is empty and unlocked.
if [ -z "${FIRST_START_SCRATCH:-}" ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/tmp"
    mkdir -m 0700 "$scratch/runtime"
    status=0
    FIRST_START_SCRATCH="$scratch" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" \
        XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp" \
        dbus-run-session -- bash "$root/scripts/with-keyring.sh" bash "$0" "$build_dir" || status=$?
    exit $status
fi

scratch=$FIRST_START_SCRATCH
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# An X server of our own on a free display; it writes the number it took.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.05
done
[ -s "$scratch/display" ] || { echo "Xvfb did not start: $(cat "$scratch/xvfb.log")"; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"

settings="$XDG_CONFIG_HOME/Dovrane Tarvel/settings.ini"
[ ! -e "$settings" ] || { echo "settings exist before the first start"; exit 1; }

# As most desktops start programs: files would be readable by all unless made otherwise.
umask 022
"$binary" >"$scratch/program.log" 2>&1 &
program=$!
pids+=($program)
# The last of the start-up writes is the key migration's flag; give the program a moment more.
for _ in $(seq 1 100); do
    grep -q '^keychainKeysMigrated=' "$settings" 2>/dev/null && break
    sleep 0.1
done
sleep 2
if ! kill -0 $program 2>/dev/null; then
    echo "the program ended early:"
    cat "$scratch/program.log"
    exit 1
fi
kill -TERM $program
wait $program 2>/dev/null || true

failures=0
expect_line() {
    if grep -qxF "$1" "$settings"; then
        echo "   ok: $1"
    else
        echo "   FAIL: no line $1"
        failures=$((failures + 1))
    fi
}
expect_no_key() {
    if grep -q "^$1=" "$settings"; then
        echo "   FAIL: $1 was written: $(grep "^$1=" "$settings")"
        failures=$((failures + 1))
    else
        echo "   ok: no $1"
    fi
}
expect_line '[General]'
expect_line 'provider=dovraneTarvel'
expect_line 'groqChatDefaultMigratedTo120b=true'
expect_line 'languageDefaultMigratedToAuto=true'
expect_line 'keychainKeysMigrated=true'
expect_no_key transcriptionModel
expect_no_key chatModel
# The file holds the account's e-mail address once signed in: its owner's only.
expect_mode() {
    local mode
    mode=$(stat -c %a "$2")
    if [ "$mode" = "$1" ]; then
        echo "   ok: $2 is $1"
    else
        echo "   FAIL: $2 is $mode, not $1"
        failures=$((failures + 1))
    fi
}
expect_mode 600 "$settings"
expect_mode 700 "$(dirname "$settings")"
if [ $failures -ne 0 ]; then
    echo "--- settings.ini"
    cat "$settings"
    echo "--- program output"
    cat "$scratch/program.log"
fi
[ $failures -eq 0 ]
