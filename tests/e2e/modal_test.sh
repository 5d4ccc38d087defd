#!/usr/bin/env bash
# A modal dialog in real windows: while the agreement is open the installer window takes neither a
# click nor the window manager's close request; the dialog closes by Alt+F4 and by the close
# request, as Cancel, and the installer window takes input again afterwards. Nothing is installed.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build folder}
program="$build/_setup"
[ -x "$program" ] || e2e_fail "$program is missing"

# Waits up to 5 s for the window to go.
wait_gone() {
  local i
  for i in $(seq 50); do xwininfo -id "$1" >/dev/null 2>&1 || return 0; sleep 0.1; done
  e2e_fail "window $1 is still there after 5 s"
}
# The program and both windows are still there after a moment in which they could have gone.
expect_still_open() {
  sleep 0.5
  kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended: $1"
  xwininfo -id "$window" >/dev/null 2>&1 || e2e_fail "the installer window went: $1"
  xwininfo -id "$agreement" >/dev/null 2>&1 || e2e_fail "the agreement went: $1"
}

e2e_start_display
e2e_fresh_root
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")

for close in alt+F4 close-request; do
  e2e_key "$window" Return
  agreement=$(e2e_wait_window "Licence agreement")
  e2e_close_request "$window"
  expect_still_open "the installer window's close request while the agreement was open"
  e2e_click "$window" 514 300  # Cancel of the installer window
  expect_still_open "a click on the installer window's Cancel while the agreement was open"
  if [ "$close" = alt+F4 ]; then e2e_key "$agreement" alt+F4; else e2e_close_request "$agreement"; fi
  wait_gone "$agreement"
  kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended with the agreement"
  echo "ok: the installer window ignored input under the agreement, which closed by $close"
done

e2e_key "$window" Escape
e2e_wait_exit 10
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS"
e2e_installed_nothing
echo "ok: Esc then ended the program; nothing installed"
