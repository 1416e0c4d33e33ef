#!/usr/bin/env bash
# Builds the table engine's fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) straight
# from the engine's sources, replays the inputs kept in tests/fuzz/crashes/, then fuzzes for a
# bounded time from a seed corpus the engine makes. Fails on a crash, a leak, a hang or
# undefined behaviour; the input that did it is left in the output folder and named below.
#
#   tests/fuzz/run.sh [output folder]        (default: build-fuzz/ at the top of the tree)
#   VIVUZ_FUZZ_SECONDS  fuzzing time (default 40)     VIVUZ_FUZZ_JOBS  parallel jobs (default 1)
#   CLANGXX             the compiler (default clang++)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"
seconds="${VIVUZ_FUZZ_SECONDS:-40}"
jobs="${VIVUZ_FUZZ_JOBS:-1}"
cxx="${CLANGXX:-clang++}"

# Build: every object in parallel, each source always compiled anew (a few seconds).
mkdir -p "$out/obj"
rm -f "$out"/obj/*.o "$out/engine_fuzz"
cflags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
        -fno-sanitize-recover=undefined -Wall -Wextra -I"$root")
# The engine and the floor under it.
sources=("$here/engine_fuzz.cpp" "$root"/platform/db/*.cpp "$root"/platform/base/*.cpp)
pids=()
for src in "${sources[@]}"; do
  obj="$out/obj/$(echo "${src#"$root"/}" | tr / _).o"
  "$cxx" "${cflags[@]}" -c "$src" -o "$obj" &
  pids+=($!)
done
for p in "${pids[@]}"; do
  wait "$p" || { echo "engine_fuzz: compile failed" >&2; exit 1; }
done
"$cxx" -fsanitize=fuzzer,address,undefined "$out"/obj/*.o -o "$out/engine_fuzz" -luring -pthread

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
  "$out/engine_fuzz" -runs=1 "${kept[@]}"
fi

rm -rf "$out/seeds"
VIVUZ_FUZZ_SEEDS="$out/seeds" "$out/engine_fuzz" >/dev/null 2>&1
mkdir -p "$out/corpus" "$out/artifacts"
args=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=65536
      -artifact_prefix="$out/artifacts/" -print_final_stats=1)
status=0
if [ "$jobs" -gt 1 ]; then
  (cd "$out" && "$out/engine_fuzz" "${args[@]}" -jobs="$jobs" -workers="$jobs" "$out/corpus" "$out/seeds") || status=$?
else
  "$out/engine_fuzz" "${args[@]}" "$out/corpus" "$out/seeds" >"$out/fuzz.log" 2>&1 || status=$?
  tail -n 30 "$out/fuzz.log"
fi
if [ "$status" -ne 0 ]; then
  echo "engine_fuzz: FAILED (status $status); inputs that did it:" >&2
  ls -l "$out/artifacts" >&2 || true
  exit 1
fi
echo "engine_fuzz: no crash in ${seconds} s"
