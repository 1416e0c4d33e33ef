#!/usr/bin/env bash
# Sets up, builds with the tests' hooks into build-tests/ and runs every test headless.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh" --tests
export QT_QPA_PLATFORM=offscreen
cd "$here/build-tests"
ctest --output-on-failure -j"$(nproc)" "$@"
