#!/usr/bin/env bash
# The start of the program as it ships, played from outside it (tools/ship_check.sh runs it on
# build/vivuz; the tests run it on stand-ins that misbehave):
#
#   tools/ship_start.sh PROGRAM PROBE WORK
#
# makes a new program folder in WORK ("WORK/program folder"), lays the `zeri` marker, which
# switches the login off, in the data folder a new installation works in
# (<program folder>/FIRME/FIRMA-01/<year>), and starts PROGRAM headless on it with PROBE
# (tools/ship_probe.cpp, built) loaded through LD_PRELOAD. The probe waits for the maximised
# main window, lets the program stand idle a few seconds, clicks the close box and answers the
# exit question with its default button; it ends the program at once on any other window. Exits
# 1, saying why, when the program shows a window nobody expects, ends with another status than 0
# (a crash among them), never shows its main window or does not ask before it ends.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 PROGRAM PROBE WORK" >&2; exit 2; }
program="$1"
probe="$2"
work="$3"
name="$(basename "$program")"
fail() { echo "ship check: $*" >&2; exit 1; }

[ -x "$program" ] || fail "$program was not built"
[ -f "$probe" ] || fail "the probe $probe was not built"
home="$work/program folder"
data="$home/FIRME/FIRMA-01/$(date +%Y)"
mkdir -p "$data"
: >"$data/zeri"
seen="$work/seen.txt"
log="$work/$name.log"
: >"$seen"
status=0
start=$SECONDS
( cd "$work" &&
  env VIVUZ_HOME="$home" QT_QPA_PLATFORM=offscreen VIVUZ_PROBE_OUT="$seen" \
      VIVUZ_PROBE_TITLE="LOC | VIVUZ | v." LD_PRELOAD="$probe" \
      timeout -k 5 120 "$program" >"$log" 2>&1 ) || status=$?
sed 's/^/  /' "$seen"
echo "  ($name ran $((SECONDS - start)) s)"

unexpected="$(sed -n 's/^unexpected window: //p' "$seen" | head -n 1)"
[ -z "$unexpected" ] || fail "$name opened a window nobody expects: $unexpected"
if [ "$status" -ne 0 ]; then
  sed 's/^/  | /' "$log" >&2
  if grep -q '^never idle: ' "$seen"; then
    fail "$name never stood idle after its main window showed"
  elif grep -q '^not ended: ' "$seen"; then
    fail "$name did not end after the exit question"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fail "$name did not end within 120 s"
  elif [ "$status" -gt 128 ]; then
    fail "$name was ended by signal $((status - 128)) ($(kill -l $((status - 128)) 2>/dev/null || echo unknown))"
  fi
  fail "$name ended with status $status"
fi
grep -q '^main window: LOC | VIVUZ | v\.' "$seen" || fail "$name never showed its main window"
grep -q '^idle: ' "$seen" || fail "$name ended before the probe closed it"
grep -qx 'box: Exit | Izlaz iz programa' "$seen" || fail "$name did not ask before it ended"
echo "ship check: $name started on a new program folder, showed its main window, stood idle and ended"
