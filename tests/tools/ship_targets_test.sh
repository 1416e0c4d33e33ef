#!/usr/bin/env bash
# The ship check's account of what the build of the program makes (tools/ship_targets.sh), on
# the source tree configured as the program alone is (the tests' hooks off) in a folder of its
# own: the four programs and the probe pass. Configured with the benchmarks asked for, the
# check fails and names them.
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bad() { echo "FAILED: $*" >&2; exit 1; }
configure() {
  local build="$work/$1"
  shift
  bash "$here/tools/ship_targets.sh" query "$build" || bad "no query laid"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIVUZ_TEST_HOOKS=OFF "$@" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; bad "the source tree did not configure"; }
}

configure program
out="$(bash "$here/tools/ship_targets.sh" check "$work/program" 2>&1)"
status=$?
echo "$out"
[ "$status" -eq 0 ] || bad "the build of the program alone makes more than the programs and the probe"

configure with-benchmarks -DVIVUZ_BENCHMARKS=ON
out="$(bash "$here/tools/ship_targets.sh" check "$work/with-benchmarks" 2>&1)"
status=$?
echo "$out"
[ "$status" -ne 0 ] || bad "the check passed a build that makes the benchmarks"
grep -q 'ship check: the build makes a benchmark, bench_archive' <<<"$out" || bad "the check did not name a benchmark"
echo "ship_targets: as it should"
