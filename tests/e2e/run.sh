#!/usr/bin/env bash
# Runs the end-to-end checks: every tests/e2e/*.e2e.sh script (given the build folder), then the
# ctest tests labelled e2e. Each check starts the display, sound server and servers it needs.
set -uo pipefail
build_dir=$(realpath "${1:?build folder}")
here=$(cd "$(dirname "$0")" && pwd)
failed=0
for check in "$here"/*.e2e.sh; do
    [ -e "$check" ] || continue
    echo "== $(basename "$check")"
    if bash "$check" "$build_dir"; then
        echo "   passed"
    else
        echo "   FAILED"
        failed=1
    fi
done
if ctest --test-dir "$build_dir" -N -L e2e 2>/dev/null | grep -q 'Total Tests: [1-9]'; then
    ctest --test-dir "$build_dir" --output-on-failure -L e2e || failed=1
fi
exit $failed
