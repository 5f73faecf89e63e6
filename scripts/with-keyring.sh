#!/usr/bin/env bash
# Runs a command with a gnome-keyring daemon on the current D-Bus session, its login keyring
# unlocked with a throwaway password (never a real user's keyring: HOME must be a scratch folder).
set -euo pipefail
# A daemon of the user's own session must not be found and unlocked instead of a new one.
unset GNOME_KEYRING_CONTROL
export TARVEL_TEST_KEYRING_PASSWORD=throwaway-test-password
eval "$(printf '%s' "$TARVEL_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
# The default collection must exist and be unlocked before the first test asks for it.
for _ in $(seq 1 50); do
    if printf 'probe' | secret-tool store --label=probe service tarvel-probe account probe 2>/dev/null; then
        secret-tool clear service tarvel-probe account probe || true
        break
    fi
    sleep 0.1
done
exec "$@"
