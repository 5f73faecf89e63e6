#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit and integration tests inside a
# private D-Bus session with a throwaway, unlocked keyring, the same tests once more built with
# AddressSanitizer and UndefinedBehaviorSanitizer, then the end-to-end tests under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build/test}
sanitize_dir=${SANITIZE_BUILD_DIR:-$build_dir-sanitize}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$(nproc)"
cmake -S . -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_SANITIZE=ON
cmake --build "$sanitize_dir" --parallel "$(nproc)"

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

# The sanitizer pass: the first report ends its process with a failure; leaks at exit count as
# reports too.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
dbus-run-session -- bash scripts/with-keyring.sh \
    ctest --test-dir "$sanitize_dir" --no-tests=error --output-on-failure -LE e2e -j "$(nproc)"
# A report from a process whose status no test looks at (a helper, a child) still fails the run.
if grep -E -n 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error: |SUMMARY: UndefinedBehaviorSanitizer' \
    "$sanitize_dir/Testing/Temporary/LastTest.log"; then
    echo "sanitizer reports in $sanitize_dir/Testing/Temporary/LastTest.log" >&2
    exit 1
fi
unset ASAN_OPTIONS UBSAN_OPTIONS

if [ -x tests/e2e/run.sh ]; then
    dbus-run-session -- bash scripts/with-keyring.sh tests/e2e/run.sh "$build_dir"
fi
