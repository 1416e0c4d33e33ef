#!/usr/bin/env bash
# Configures and builds (Release with debug info). Without an argument: the program as it
# ships into build/, without the tests' hooks (VIVUZ_TEST_HOOKS off): the four programs
# (vivuz, q_password, q_zip, q_fileserver) and the ship check's probe, nothing else. With
# --tests: everything, the tests and the benchmarks into build-tests/, with the hooks on. With
# --bench: the benchmarks alone over the program as it ships into build-bench/ (the target
# `benchmarks`), for runs by hand.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/build"
hooks=OFF
bench=OFF
target=()
case "${1:-}" in
  --tests)
    out="$here/build-tests"
    hooks=ON
    bench=ON
    ;;
  --bench)
    out="$here/build-bench"
    bench=ON
    target=(--target benchmarks)
    ;;
  "") ;;
  *) echo "usage: $0 [--tests|--bench]" >&2; exit 2 ;;
esac
cmake -S "$here" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIVUZ_TEST_HOOKS="$hooks" \
  -DVIVUZ_BENCHMARKS="$bench" >/dev/null
cmake --build "$out" -j"$(nproc)" "${target[@]}"
