#!/usr/bin/env bash
# Browse and the folder picker of the real program on a virtual display.
#  1. Tab Tab Enter presses Browse; the picker opens with the folder-name box selected, so typing
#     replaces it. A new full path and Enter ask whether to create it; No keeps the picker open and
#     creates nothing; Enter again asks again and Yes creates the folder and puts the path into the
#     target-folder box. The install that follows writes the payload there and its shortcut names
#     the typed path exactly; OK ends the program with status 0.
#  2. A click on Browse opens the picker; a typed path left by Esc changes nothing: the install
#     goes to the default folder and the typed folder is never made.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build folder}
sources=$(cd "$(dirname "$0")/../.." && pwd)
program="$build/_setup"
[ -x "$program" ] || e2e_fail "$program is missing"
payload="$sources/resources/payload"

# The installed folder holds the program and its Russian module.
expect_installed() {
  [ -d "$1" ] || e2e_fail "no folder $1"
  cmp -s "$payload/VizarU.exe" "$1/VizarU.exe" || e2e_fail "VizarU.exe missing or different in $1"
  cmp -s "$payload/vizarU.ru" "$1/vizarU.dll" || e2e_fail "the Russian module missing or different in $1"
}
# From the installer window with the focus on Next: accept the agreement, then answer the shortcut
# dialog with the keys given.
install() {
  local window=$1
  shift
  e2e_accept "$window"
  e2e_key "$E2E_SHORTCUTS" "$@"
  e2e_wait_gone "$E2E_SHORTCUTS"
}
finish() {
  e2e_key "$1" Return  # OK
  e2e_wait_exit 10
  [ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after OK"
}

e2e_start_display

# --- 1. A new folder typed, created on the second Yes, and installed into.
e2e_fresh_root
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")
e2e_key "$window" Tab Tab Return  # Next, Cancel, Browse
picker=$(e2e_wait_window "Select Directory")
typed='C:\Tools\Vizar Test'
new="$SETUP_ROOT/drive_c/Tools/Vizar Test"
e2e_type "$picker" "$typed"
e2e_key "$picker" Return
question=$(e2e_wait_window "Confirm")
e2e_key "$question" Escape  # No
e2e_wait_gone "$question"
xwininfo -id "$picker" >/dev/null 2>&1 || e2e_fail "No closed the picker"
[ -e "$SETUP_ROOT/drive_c/Tools" ] && e2e_fail "No created the folder"
e2e_key "$picker" Return
question=$(e2e_wait_window "Confirm")
e2e_key "$question" Return  # Yes
e2e_wait_gone "$picker"
[ -d "$new" ] || e2e_fail "Yes did not create $new"
[ -z "$(ls -A "$new")" ] || e2e_fail "the new folder is not empty"
e2e_key "$window" shift+Tab shift+Tab  # back from Browse to Next
install "$window" Return
expect_installed "$new"
[ -e "$SETUP_ROOT/drive_c/Program Files/Ravok" ] && e2e_fail "the default folder was created too"
for link in "$SETUP_ROOT"/drive_c/users/*/Desktop/VizarU.lnk "$SETUP_ROOT"/drive_c/users/*/"Start Menu"/Programs/Ravok/VizarU.lnk; do
  path=$(lnkinfo "$link" | sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p') || e2e_fail "lnkinfo cannot read $link"
  [ "$path" = "$typed\\VizarU.exe" ] || e2e_fail "$link starts \"$path\", expected the typed folder"
done
finish "$window"
echo "ok: \"$typed\" typed, No kept the picker open, Yes created it; installed there"

# --- 2. Cancel leaves the target folder as it was.
e2e_fresh_root
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")
e2e_click "$window" 512 263  # the middle of Browse (219 + 254, 238 + 13, 78 x 25)
picker=$(e2e_wait_window "Select Directory")
e2e_type "$picker" 'C:\Elsewhere'
e2e_key "$picker" Escape
e2e_wait_gone "$picker"
kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended with the picker"
e2e_installed_nothing
e2e_key "$window" shift+Tab shift+Tab
install "$window" Escape
expect_installed "$SETUP_ROOT/drive_c/Program Files/Ravok/TORVANE"
[ -e "$SETUP_ROOT/drive_c/Elsewhere" ] && e2e_fail "the cancelled folder was created"
finish "$window"
echo "ok: a click opened the picker; Esc kept the default folder, installed there"
