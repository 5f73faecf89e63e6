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

# Windows of the program by title and size ("Dovrane Tarvel" is also the tray icon's name).
window_of_size() {  # title width height: the content's size, the window taller by its menu bar
    local w size
    for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        size=$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
        [ -n "$size" ] && [ "${size% *}" -eq "$2" ] && [ "${size#* }" -gt "$3" ] &&
            [ "${size#* }" -le $(($3 + 60)) ] && return 0
    done
    return 1
}
tray_icon() {  # the icon window, once the tray host at the top edge has embedded it
    local w
    for w in $(xdotool search --classname dovrane-tarvel 2>/dev/null); do
        local X Y WIDTH HEIGHT SCREEN WINDOW
        eval "$(xdotool getwindowgeometry --shell "$w")"
        if [ "$WIDTH" -le 32 ] && [ "$HEIGHT" -le 32 ] && [ "$Y" -lt 24 ] && [ "$X" -gt 0 ]; then
            echo "$w $((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
            return 0
        fi
    done
    return 1
}
tray_menu() {  # keys to press in the open tray menu
    local w x y
    read -r w x y < <(tray_icon)
    xdotool mousemove "$x" "$y" click 3
    sleep 0.7
    xdotool key "$@"
}

# First copy runs without a credential for its back end: the dashboard opens after 2 s.
secret-tool clear service com.dovrane.tarvel account groq_api_key
TMPDIR="$E2E_TMP" "$binary" >"$E2E_SCRATCH/first.log" 2>&1 &
first=$!
e2e_pids+=($first)
for _ in $(seq 1 100); do
    [ -e "$XDG_RUNTIME_DIR/dovrane-tarvel.lock" ] && break
    sleep 0.05
done
sleep 1
kill -0 $first 2>/dev/null && check ok "first copy runs" || check fail "first copy ended: $(cat "$E2E_SCRATCH/first.log")"
window_of_size "Dovrane Tarvel" 960 640 && check fail "dashboard opened before 2 s" || check ok "no dashboard in the first second"
sleep 2
window_of_size "Dovrane Tarvel" 960 640 && check ok "dashboard opened after 2 s" || check fail "no dashboard after 2 s"

out=$(TMPDIR="$E2E_TMP" timeout 10 "$binary" 2>&1) && status=0 || status=$?
[ $status -eq 1 ] && grep -q "already running" <<<"$out" && check ok "second copy refused" ||
    check fail "second copy ($status): $out"
kill -0 $first 2>/dev/null && check ok "first copy still runs" || check fail "first copy ended"

# The tray host embedded the icon, and its menu works: "Settings…" (second from the bottom)
# opens the settings window, "Quit Dovrane Tarvel" (the last item) ends the program.
tray_icon >/dev/null && check ok "tray icon embedded" || check fail "no tray icon in the tray host"
tray_menu Up Up Return
sleep 1
xdotool search --onlyvisible --name '^Dovrane Tarvel Settings$' >/dev/null &&
    check ok "Settings… opens the settings window" || check fail "no settings window"
kill -0 $first 2>/dev/null && check ok "still running with windows open" || check fail "ended"
tray_menu Up Return
for _ in $(seq 1 100); do kill -0 $first 2>/dev/null || break; sleep 0.05; done
if kill -0 $first 2>/dev/null; then
    check fail "still running after Quit"
else
    wait $first && check ok "Quit ends it" || check fail "Quit ended it with status $?"
fi
[ $failures -eq 0 ]
