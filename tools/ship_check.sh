#!/usr/bin/env bash
# The program as it ships, checked: builds build/ as tools/build.sh does (the tests' hooks
# off), checks that no hook, double or driver of the tests (the seam table of ARCHITECTURE.md,
# section 5) is in the shipped programs, then starts build/vivuz headless on a new program
# folder up to its main window and ends it as a user does: the close box, and the default
# button of the exit question. tools/test.sh runs it after the tests. Exits 1 on any fault.
#
# The start is played from outside the program: the `zeri` marker switches the login off in
# the data folder a new installation works in (<program folder>/FIRME/FIRMA-01/<year>), made
# beforehand, and tools/ship_probe.cpp, loaded into the program with LD_PRELOAD, waits for the
# main window, closes it, answers each box with its default button and notes what it saw.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/build"
programs=(vivuz q_password q_zip q_fileserver)
fail() { echo "ship check: $*" >&2; exit 1; }

bash "$here/tools/build.sh"

# The shipped configuration: nothing of it compiled with the switch.
grep -q '^VIVUZ_TEST_HOOKS:BOOL=OFF$' "$out/CMakeCache.txt" || fail "build/ is not configured without the tests' hooks"
if grep -q -- '-DVIVUZ_TEST_HOOKS' "$out/compile_commands.json"; then
  fail "a source of build/ is compiled with VIVUZ_TEST_HOOKS"
fi

# No hook, double or driver in the shipped programs: neither a symbol (nm) nor a name in their
# bytes and debugging information (strings).
mapfile -t unshipped < <(python3 "$here/tools/house.py" --unshipped)
[ "${#unshipped[@]}" -gt 0 ] || fail "house.py named no hook of the seam table"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
found=0
for p in "${programs[@]}"; do
  [ -x "$out/$p" ] || fail "build/$p was not built"
  nm -C "$out/$p" >"$work/$p.nm"
  strings -a "$out/$p" >"$work/$p.strings"
  for name in "${unshipped[@]}"; do
    if grep -qwF -- "$name" "$work/$p.nm"; then
      echo "ship check: build/$p holds the symbol $name" >&2
      found=1
    fi
    if grep -qwF -- "${name##*::}" "$work/$p.strings"; then
      echo "ship check: build/$p holds the name ${name##*::}" >&2
      found=1
    fi
  done
done
[ "$found" -eq 0 ] || fail "the shipped programs hold the tests' hooks"

# The start on a new program folder, headless, up to the main window, and the end.
g++ -std=c++20 -shared -fPIC -O1 "$here/tools/ship_probe.cpp" -o "$work/ship_probe.so" \
  $(pkg-config --cflags --libs Qt6Widgets)
home="$work/program folder"
data="$home/FIRME/FIRMA-01/$(date +%Y)"
mkdir -p "$data"
: >"$data/zeri"
status=0
( cd "$work" &&
  env VIVUZ_HOME="$home" QT_QPA_PLATFORM=offscreen VIVUZ_PROBE_OUT="$work/seen.txt" \
      VIVUZ_PROBE_TITLE="LOC | VIVUZ | v." LD_PRELOAD="$work/ship_probe.so" \
      timeout -k 5 120 "$out/vivuz" >"$work/vivuz.log" 2>&1 ) || status=$?
touch "$work/seen.txt"
sed 's/^/  /' "$work/seen.txt"
[ "$status" -eq 0 ] || { sed 's/^/  | /' "$work/vivuz.log" >&2; fail "build/vivuz ended with status $status"; }
grep -q '^main window: LOC | VIVUZ | v\.' "$work/seen.txt" || fail "build/vivuz never showed its main window"
boxes="$(grep -c '^box: ' "$work/seen.txt" || true)"
grep -qx 'box: Exit | Izlaz iz programa' "$work/seen.txt" || fail "build/vivuz did not ask before it ended"
[ "$boxes" -eq 1 ] || fail "build/vivuz showed a box nobody expects"
for f in VIVUZ.DBF ORUZJE.DBF FINANS.DBF PODSEK.DBF L_KARTON.NTX L_IME.NTX L_SEK.NTX F_KARTON.NTX O_KARTON.NTX; do
  [ -n "$(find "$data" -maxdepth 1 -iname "$f" -print -quit)" ] || fail "the new data folder has no $f"
done
[ -n "$(find "$home" -mindepth 2 -maxdepth 2 -iname SERVER.DBF -print -quit)" ] || fail "the program folder has no SERVER.DBF"
echo "ship check: ${programs[*]} hold none of the ${#unshipped[@]} hooks; build/vivuz started on a new program folder, showed its main window and ended"
