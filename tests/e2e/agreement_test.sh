#!/usr/bin/env bash
# The agreement dialog of the real program on a virtual display, driven by keys and clicks.
#  1. It opens on Next with a 476 x 468 client area and "Do not accept" chosen; a click on the
#     disabled Next, and Enter and Esc while the text has the focus, leave it open; Tab to the radio
#     group, Left to "Accept" and Enter accept it: the install runs to the shortcut dialog (Esc), OK
#     ends the program with status 0 and the payload is in place.
#  2. Tab and Esc close it as Cancel: the installer window stays, nothing is written; shown again
#     it closes by its Cancel access key; Esc then ends the program with status 0.
#  3. "Accept" chosen, then Esc: nothing is written, and the dialog comes back with "Accept" still
#     chosen, so Next's access key accepts it at once.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build folder}
program="$build/_setup"
[ -x "$program" ] || e2e_fail "$program is missing"
target_of() { echo "$SETUP_ROOT/drive_c/Program Files/Ravok/TORVANE"; }
# Every file of the root with its size and time, and the hive: what "nothing written" compares.
snapshot() { (cd "$SETUP_ROOT" && find . -printf '%p %s %T@\n' | sort && cat hkcu.reg); }
expect_running() {
  kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended: $1"
  xwininfo -id "$window" >/dev/null 2>&1 || e2e_fail "the installer window went: $1"
}
# The shortcut dialog appears after the install; Esc makes no shortcut; OK ends the program.
finish_install() {
  local shortcuts
  shortcuts=$(e2e_wait_window "Shorcut")
  e2e_expect_gone "$agreement"
  e2e_key "$shortcuts" Escape
  e2e_wait_gone "$shortcuts"
  e2e_key "$window" Return
  e2e_wait_exit 10
  [ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after OK"
  [ -f "$(target_of)/VizarU.exe" ] || e2e_fail "the program was not installed"
  if find "$SETUP_ROOT" -iname '*.lnk' | grep -q .; then e2e_fail "Esc in the shortcut dialog made a shortcut"; fi
  return 0
}

e2e_start_display

# --- 1. Accept by keys.
e2e_fresh_root
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")
e2e_key "$window" Return
agreement=$(e2e_wait_window "Licence agreement")
size=$(e2e_client_size "$agreement")
[ "$size" = "476 468" ] || e2e_fail "the agreement's client area is $size, expected 476 x 468"
e2e_click "$agreement" 326 447  # the middle of the disabled Next (289, 426 + 9, 75 x 25)
# The focus starts in the text, where Enter and Esc do nothing. Had either closed the dialog, the
# keys after it would go to the installer window and no install would follow. From the text, Tab
# Tab reaches the checked "Do not accept", Left chooses "Accept", and Enter presses Next.
e2e_key "$agreement" Return Escape Tab Tab Left Return
finish_install
echo "ok: $size; the disabled Next, Enter and Esc in the text did nothing; Accept and Enter installed"

# --- 2. Decline by Esc, then by Cancel's access key.
e2e_fresh_root
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")
before=$(snapshot)
e2e_key "$window" Return
agreement=$(e2e_wait_window "Licence agreement")
e2e_key "$agreement" Tab Escape  # Esc on a button cancels
e2e_wait_gone "$agreement"
expect_running "after Esc in the agreement"
e2e_key "$window" Return
agreement=$(e2e_wait_window "Licence agreement")
e2e_key "$agreement" alt+a
e2e_wait_gone "$agreement"
expect_running "after Cancel in the agreement"
[ "$before" = "$(snapshot)" ] || e2e_fail "declining changed the environment: $(diff <(echo "$before") <(snapshot))"
e2e_installed_nothing
e2e_key "$window" Escape
e2e_wait_exit 10
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after declining"
e2e_installed_nothing
echo "ok: Esc and Alt+A closed the agreement as Cancel; nothing written; Esc ended the program"

# --- 3. "Accept" chosen and the dialog cancelled: the choice is kept for the next showing.
e2e_fresh_root
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")
before=$(snapshot)
e2e_key "$window" Return
agreement=$(e2e_wait_window "Licence agreement")
e2e_key "$agreement" Tab Tab Left Escape  # Esc on a radio button cancels
e2e_wait_gone "$agreement"
expect_running "after Esc with Accept chosen"
[ "$before" = "$(snapshot)" ] || e2e_fail "cancelling changed the environment: $(diff <(echo "$before") <(snapshot))"
e2e_key "$window" Return
agreement=$(e2e_wait_window "Licence agreement")
e2e_key "$agreement" alt+n  # presses Next only while it is enabled
finish_install
echo "ok: Accept kept after Esc; Next's access key accepted the second showing"
