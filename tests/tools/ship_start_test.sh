#!/usr/bin/env bash
# The ship check's start (tools/ship_start.sh) on a stand-in of the program:
#
#   tests/tools/ship_start_test.sh STANDIN PROBE FAULT
#
# FAULT "none": the check passes. "abort" (a crash one second after the main window): it fails
# and names the signal. "dialog" and "stuck" (a window nobody expects, after the main window or
# instead of it): it fails at once and names the window by its title.
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
standin="$1"
probe="$2"
fault="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
start=$SECONDS
out="$(VIVUZ_STANDIN_FAULT="$fault" bash "$here/tools/ship_start.sh" "$standin" "$probe" "$work" 2>&1)"
status=$?
took=$((SECONDS - start))
echo "$out"
echo "(the check took $took s, status $status)"
bad() { echo "FAILED: $*" >&2; exit 1; }
case "$fault" in
  none)
    [ "$status" -eq 0 ] || bad "the check failed a stand-in that behaves" ;;
  abort)
    [ "$status" -ne 0 ] || bad "the check passed a program that aborts one second after its main window"
    grep -q 'ship_standin was ended by signal 6 (ABRT)' <<<"$out" || bad "the check did not name the abort" ;;
  dialog | stuck)
    [ "$status" -ne 0 ] || bad "the check passed a program that opens a window nobody expects"
    grep -q 'ship_standin opened a window nobody expects: Neočekivan prozor' <<<"$out" ||
      bad "the check did not name the window"
    [ "$took" -le 20 ] || bad "the check took $took s to see the window" ;;
  *) bad "no such fault: $fault" ;;
esac
echo "ship_start ($fault): as it should"
