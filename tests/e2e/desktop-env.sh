#!/usr/bin/env bash
# Sourced by the end-to-end checks and the benchmarks: a private desktop for one run.
#   desktop_env_start  - scratch HOME/XDG folders, Xvfb with a tray host, a PulseAudio server with
#                        a null sink whose monitor is the default microphone, speech made by
#                        espeak-ng; everything is stopped again when the script exits.
# Needs a D-Bus session with an unlocked keyring (scripts/with-keyring.sh) for secret-tool.
# Sets: E2E_SCRATCH, E2E_TMP (the program's TMPDIR), E2E_SINK, E2E_SPEECH_WAV, DISPLAY,
#       PULSE_SERVER, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR.

e2e_pids=()

desktop_env_stop() {
    local pid
    for pid in "${e2e_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${e2e_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    e2e_pids=()
    [ -n "${E2E_SCRATCH:-}" ] && rm -rf "$E2E_SCRATCH"
    [ -n "${TARVEL_E2E_KEYRING_HOME:-}" ] && rm -rf "$TARVEL_E2E_KEYRING_HOME"
    return 0
}

e2e_fail() {
    echo "desktop-env: $*" >&2
    return 1
}

desktop_env_start() {
    trap desktop_env_stop EXIT
    E2E_SCRATCH=$(mktemp -d)
    export HOME="$E2E_SCRATCH/home" XDG_CONFIG_HOME="$E2E_SCRATCH/config"
    export XDG_DATA_HOME="$E2E_SCRATCH/data" XDG_RUNTIME_DIR="$E2E_SCRATCH/runtime"
    E2E_TMP="$E2E_SCRATCH/tmp"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$E2E_TMP"
    mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM

    # X server on a free display; it writes the number it took.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$E2E_SCRATCH/display" \
        >"$E2E_SCRATCH/xvfb.log" 2>&1 &
    e2e_pids+=($!)
    local i
    for i in $(seq 1 100); do
        [ -s "$E2E_SCRATCH/display" ] && break
        sleep 0.05
    done
    [ -s "$E2E_SCRATCH/display" ] || e2e_fail "Xvfb did not start" || return 1
    export DISPLAY=":$(head -n1 "$E2E_SCRATCH/display")"
    for i in $(seq 1 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.05
    done
    xdpyinfo >/dev/null 2>&1 || e2e_fail "Xvfb did not start" || return 1

    # A tray host, so the program's icon has somewhere to live.
    trayer --edge top --align right --widthtype request --height 24 --transparent false \
        >"$E2E_SCRATCH/trayer.log" 2>&1 &
    e2e_pids+=($!)

    # Sound server: null sink "speech"; its monitor, through a virtual source, is the microphone.
    export PULSE_RUNTIME_PATH="$E2E_SCRATCH/pulse" PULSE_STATE_PATH="$E2E_SCRATCH/pulse"
    mkdir -p "$PULSE_RUNTIME_PATH"
    E2E_SINK=speech
    cat >"$E2E_SCRATCH/pulse.pa" <<PA
load-module module-native-protocol-unix socket=$E2E_SCRATCH/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=$E2E_SINK rate=16000 channels=1
load-module module-virtual-source source_name=mic master=$E2E_SINK.monitor
set-default-sink $E2E_SINK
set-default-source mic
PA
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
        --system=false -F "$E2E_SCRATCH/pulse.pa" >"$E2E_SCRATCH/pulse.log" 2>&1 &
    e2e_pids+=($!)
    export PULSE_SERVER="unix:$E2E_SCRATCH/pulse/native"
    for i in $(seq 1 100); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.05
    done
    pactl info >/dev/null 2>&1 || e2e_fail "pulseaudio did not start: $(cat "$E2E_SCRATCH/pulse.log")" || return 1
    # Without a stream playing, the null sink delivers its monitor in 2-second bursts.
    pacat --playback --device="$E2E_SINK" --raw --format=s16le --rate=16000 --channels=1 \
        --latency-msec=20 </dev/zero >/dev/null 2>&1 &
    e2e_pids+=($!)
    # Wait until the microphone delivers data.
    for i in $(seq 1 50); do
        if timeout 1 parec --device=mic --raw --format=s16le --rate=16000 --channels=1 2>/dev/null |
            head -c 3200 | wc -c | grep -q '^3200$'; then
            break
        fi
        sleep 0.1
    done

    E2E_SPEECH_WAV="$E2E_SCRATCH/speech.wav"
    espeak-ng -w "$E2E_SPEECH_WAV" "Hello from the dictation test. This is one sentence of speech." ||
        e2e_fail "espeak-ng failed" || return 1
    export E2E_SCRATCH E2E_TMP E2E_SINK E2E_SPEECH_WAV
}

# Seeds an own API key the way a user would.
seed_key() {
    printf '%s' "$2" | secret-tool store --label="Dovrane Tarvel $1" service com.dovrane.tarvel account "$1"
}

# Settings before the first start: Groq, no cleanup pass, no sounds (they would be recorded).
write_groq_settings() {
    mkdir -p "$XDG_CONFIG_HOME/Dovrane Tarvel"
    cat >"$XDG_CONFIG_HOME/Dovrane Tarvel/settings.ini" <<INI
[General]
provider=groq
cleanupEnabled=false
soundsEnabled=false
restoreClipboard=true
INI
}

# Runs the rest of the calling script inside a private D-Bus session with an unlocked keyring
# unless one is there already.
ensure_keyring_session() {
    if [ -z "${TARVEL_E2E_KEYRING:-}" ]; then
        local root
        root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
        export TARVEL_E2E_KEYRING=1
        # The keyring daemon keeps its files under HOME: give it a scratch one.
        local keyring_home
        keyring_home=$(mktemp -d)
        export TARVEL_E2E_KEYRING_HOME="$keyring_home"
        HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home" \
            exec dbus-run-session -- bash "$root/scripts/with-keyring.sh" bash "$0" "$@"
    fi
}

# An AT-SPI bus on the current D-Bus session, so tests can read and drive the program's windows
# (tests/e2e/atspi.py); the program must run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
atspi_start() {
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_SCRATCH/atspi.log" 2>&1 &
    e2e_pids+=($!)
    local i
    for i in $(seq 1 100); do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
            >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    e2e_fail "the AT-SPI bus did not start: $(cat "$E2E_SCRATCH/atspi.log")"
}
