#!/usr/bin/env bash
# Configures and builds (Release with debug info). Without an argument: the program and the
# benchmarks into build/, without the tests' hooks (VIVUZ_TEST_HOOKS off), as the program
# ships. With --tests: everything and the tests into build-tests/, with the hooks on.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/build"
hooks=OFF
if [ "${1:-}" = "--tests" ]; then
  out="$here/build-tests"
  hooks=ON
fi
cmake -S "$here" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIVUZ_TEST_HOOKS="$hooks" >/dev/null
cmake --build "$out" -j"$(nproc)"
