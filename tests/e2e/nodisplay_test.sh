#!/usr/bin/env bash
# Without a display the program says so in one line on standard error and ends with a failure
# status, whether no display is named or the one named cannot be opened.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build folder}
program="$build/_setup"
[ -x "$program" ] || e2e_fail "$program is missing"
e2e_fresh_root

for display in "" ":199"; do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && e2e_fail "display $display exists; the test needs it absent"
  status=0
  DISPLAY=$display timeout 20 "$program" >"$E2E_TMP/out" 2>"$E2E_TMP/err" </dev/null || status=$?
  [ "$status" != 0 ] || e2e_fail "DISPLAY=\"$display\": exit status 0"
  [ "$status" != 124 ] || e2e_fail "DISPLAY=\"$display\": still running after 20 s"
  lines=$(wc -l <"$E2E_TMP/err")
  [ "$lines" = 1 ] || e2e_fail "DISPLAY=\"$display\": $lines lines on standard error: $(cat "$E2E_TMP/err")"
  [ ! -s "$E2E_TMP/out" ] || e2e_fail "DISPLAY=\"$display\": wrote to standard output: $(cat "$E2E_TMP/out")"
  grep -qi 'display' "$E2E_TMP/err" || e2e_fail "DISPLAY=\"$display\": the message does not name the display: $(cat "$E2E_TMP/err")"
  e2e_installed_nothing
  echo "ok: DISPLAY=\"$display\": status $status, $(cat "$E2E_TMP/err")"
done
