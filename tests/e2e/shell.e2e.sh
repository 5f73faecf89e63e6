#!/usr/bin/env bash
# The shell around the dictation: a clear message instead of an abort without a display, one
# running copy per user, the tray icon, and a quit that ends the process.
# Usage: shell.e2e.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(realpath "${1:?build folder}")
binary="$build_dir/dovrane-tarvel"
source "$here/desktop-env.sh"
ensure_keyring_session "$@"
desktop_env_start
write_groq_settings
seed_key groq_api_key gsk_e2e_test_key
failures=0
check() {
    if [ "$1" = ok ]; then echo "   ok: $2"; else echo "   FAIL: $2"; failures=$((failures + 1)); fi
}

# No display: a message and a non-zero exit, not a crash.
set +e
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$binary" 2>&1)
status=$?
set -e
[ $status -ne 0 ] && [ $status -lt 128 ] && check ok "no display exits with $status" ||
    check fail "no display exit status $status"
grep -q "needs an X11 display" <<<"$out" && check ok "no display says so" ||
    check fail "no display message: $out"
out=$(DISPLAY=:4711 "$binary" 2>&1) && status=0 || status=$?
[ $status -ne 0 ] && [ $status -lt 128 ] && grep -q 'cannot open the X11 display ":4711"' <<<"$out" &&
    check ok "unreachable display says so" || check fail "unreachable display ($status): $out"

# First copy runs and shows its tray icon; a second start says so and leaves the first alone.
TMPDIR="$E2E_TMP" "$binary" >"$E2E_SCRATCH/first.log" 2>&1 &
first=$!
e2e_pids+=($first)
for _ in $(seq 1 100); do
    [ -e "$XDG_RUNTIME_DIR/dovrane-tarvel.lock" ] && break
    sleep 0.05
done
sleep 1
kill -0 $first 2>/dev/null && check ok "first copy runs" || check fail "first copy ended: $(cat "$E2E_SCRATCH/first.log")"
out=$(TMPDIR="$E2E_TMP" timeout 10 "$binary" 2>&1) && status=0 || status=$?
[ $status -eq 1 ] && grep -q "already running" <<<"$out" && check ok "second copy refused" ||
    check fail "second copy ($status): $out"
kill -0 $first 2>/dev/null && check ok "first copy still runs" || check fail "first copy ended"
# The tray host embedded the icon: trayer holds a child window of the program's.
if xdotool search --classname dovrane-tarvel >/dev/null 2>&1; then check ok "program has windows"; else check fail "no window of the program"; fi

# Quit ends it (SIGTERM stands in for the menu here; the menu's own Quit is a unit of TrayMenu).
kill -TERM $first
for _ in $(seq 1 100); do kill -0 $first 2>/dev/null || break; sleep 0.05; done
kill -0 $first 2>/dev/null && check fail "still running after TERM" || check ok "ended"
[ $failures -eq 0 ]
