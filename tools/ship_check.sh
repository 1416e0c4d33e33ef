#!/usr/bin/env bash
# The program as it ships, checked: builds build/ as tools/build.sh does (the tests' hooks
# off), checks by the build system's own account that the build makes the four programs and
# the probe and nothing else that runs (no benchmark: tools/ship_targets.sh), that no hook, double or driver of the tests (the seam table of ARCHITECTURE.md,
# section 5) is in the shipped programs, then starts build/vivuz headless on a new program
# folder up to its main window, lets it stand idle a few seconds and ends it as a user does:
# the close box, and the default button of the exit question (tools/ship_start.sh, with the
# probe tools/ship_probe.cpp built beside the program). A window nobody expects, a crash or an
# exit status other than 0 fails it, and so does a table or an index missing from the new data
# folder. tools/test.sh runs it after the tests, whatever they return. Exits 1 on any fault.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/build"
programs=(vivuz q_password q_zip q_fileserver)
fail() { echo "ship check: $*" >&2; exit 1; }

bash "$here/tools/ship_targets.sh" query "$out"
bash "$here/tools/build.sh"

# The programs and the probe, and nothing else that runs: no benchmark, no test.
bash "$here/tools/ship_targets.sh" check "$out"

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
bash "$here/tools/ship_start.sh" "$out/vivuz" "$out/libvivuz_ship_probe.so" "$work"
home="$work/program folder"
data="$home/FIRME/FIRMA-01/$(date +%Y)"
for f in VIVUZ.DBF ORUZJE.DBF FINANS.DBF PODSEK.DBF L_KARTON.NTX L_IME.NTX L_SEK.NTX F_KARTON.NTX O_KARTON.NTX; do
  [ -n "$(find "$data" -maxdepth 1 -iname "$f" -print -quit)" ] || fail "the new data folder has no $f"
done
[ -n "$(find "$home" -mindepth 2 -maxdepth 2 -iname SERVER.DBF -print -quit)" ] || fail "the program folder has no SERVER.DBF"
echo "ship check: build/ makes ${programs[*]} and the probe alone; they hold none of the ${#unshipped[@]} hooks; build/vivuz started on a new program folder, showed its main window and ended"
