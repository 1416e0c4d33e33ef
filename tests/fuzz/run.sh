#!/usr/bin/env bash
# Fuzzes the table engine: replays the inputs kept in tests/fuzz/crashes/, then fuzzes for a
# bounded time from a seed corpus the engine makes, with the fuzz target (libFuzzer,
# AddressSanitizer, UBSan; tests/fuzz/target/) named in VIVUZ_FUZZ_TARGET, as the tests' build
# makes it, or else made here first with clang. Fails on a crash, a leak, a hang or undefined
# behaviour; the input that did it is left in the output folder and named below.
#
#   tests/fuzz/run.sh [output folder]        (default: build-fuzz/ at the top of the tree)
#   VIVUZ_FUZZ_SECONDS  fuzzing time (default 40)     VIVUZ_FUZZ_JOBS  parallel jobs (default 1)
#   VIVUZ_FUZZ_TARGET   the fuzz target made already  CLANGXX  the compiler (default clang++)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"
seconds="${VIVUZ_FUZZ_SECONDS:-40}"
jobs="${VIVUZ_FUZZ_JOBS:-1}"
cxx="${CLANGXX:-clang++}"

# The target: the one made already, else made here (a project of its own, built anew only where
# a source changed).
target="${VIVUZ_FUZZ_TARGET:-}"
if [ -z "$target" ]; then
  cmake -S "$here/target" -B "$out/target" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
  cmake --build "$out/target" -j"$(nproc)"
  target="$out/target/engine_fuzz"
fi
[ -x "$target" ] || { echo "engine_fuzz: no fuzz target at $target" >&2; exit 1; }

# Files the target writes go to memory when the machine has a tmpfs (syncs cost nothing there).
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Inputs that once crashed the engine: each must now pass.
shopt -s nullglob
kept=("$here"/crashes/*)
shopt -u nullglob
if [ ${#kept[@]} -gt 0 ]; then
  echo "engine_fuzz: replaying ${#kept[@]} kept input(s)"
  "$target" -runs=1 "${kept[@]}"
fi

rm -rf "$out/seeds"
VIVUZ_FUZZ_SEEDS="$out/seeds" "$target" >/dev/null 2>&1
mkdir -p "$out/corpus" "$out/artifacts"
args=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=65536
      -artifact_prefix="$out/artifacts/" -print_final_stats=1)
status=0
if [ "$jobs" -gt 1 ]; then
  (cd "$out" && "$target" "${args[@]}" -jobs="$jobs" -workers="$jobs" "$out/corpus" "$out/seeds") || status=$?
else
  "$target" "${args[@]}" "$out/corpus" "$out/seeds" >"$out/fuzz.log" 2>&1 || status=$?
  tail -n 30 "$out/fuzz.log"
fi
if [ "$status" -ne 0 ]; then
  echo "engine_fuzz: FAILED (status $status); inputs that did it:" >&2
  ls -l "$out/artifacts" >&2 || true
  exit 1
fi
echo "engine_fuzz: no crash in ${seconds} s"
