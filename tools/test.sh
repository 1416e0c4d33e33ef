#!/usr/bin/env bash
# Sets up, builds with the tests' hooks into build-tests/ and runs every test headless; then,
# whatever the tests returned, builds the program as it ships into build/ and checks it
# (tools/ship_check.sh): none of the tests' hooks in it, and a start on a new program folder up
# to its main window, a few seconds idle, and its end. Fails when either fails.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh" --tests
export QT_QPA_PLATFORM=offscreen
tests=0
(cd "$here/build-tests" && ctest --output-on-failure -j"$(nproc)" "$@") || tests=$?
ship=0
bash "$here/tools/ship_check.sh" || ship=$?
[ "$tests" -eq 0 ] || echo "test.sh: the tests failed (ctest status $tests)" >&2
[ "$ship" -eq 0 ] || echo "test.sh: the ship check failed (status $ship)" >&2
[ "$tests" -eq 0 ] && [ "$ship" -eq 0 ]
