#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit and integration tests inside a
# private D-Bus session with a throwaway, unlocked keyring, then the end-to-end tests under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build/test}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$(nproc)"

# Keep the tests away from the user's own settings, history and keyring.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TMPDIR"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

dbus-run-session -- bash scripts/with-keyring.sh \
    ctest --test-dir "$build_dir" --no-tests=error --output-on-failure -LE e2e -j "$(nproc)"

if [ -x tests/e2e/run.sh ]; then
    dbus-run-session -- bash scripts/with-keyring.sh tests/e2e/run.sh "$build_dir"
fi
