#!/usr/bin/env bash
# Sets up, builds with the tests' hooks into build-tests/ and runs every test headless; then
# builds the program as it ships into build/ and checks it (tools/ship_check.sh): none of the
# tests' hooks in it, and a start on a new program folder up to its main window and its end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh" --tests
export QT_QPA_PLATFORM=offscreen
cd "$here/build-tests"
ctest --output-on-failure -j"$(nproc)" "$@"
bash "$here/tools/ship_check.sh"
