#!/usr/bin/env bash
# Browse under Wine, by keys: a new folder typed into the picker, the question answered No (the
# picker stays, nothing is created) then Yes (the folder is made), and the install goes there. A
# target folder that cannot be created shows the folder error box once the agreement is accepted,
# which leaves the window as it was.
set -euo pipefail
E2E_BUILD=${1:?Windows build folder}
source "$(dirname "$0")/lib.sh"
sources=$(cd "$(dirname "$0")/../../.." && pwd)
program="$E2E_BUILD/_setup.exe"
[ -f "$program" ] || e2e_fail "$program is missing"
payload="$E2E_BUILD/windows-payload"

expect_installed() {
  [ -d "$1" ] || e2e_fail "no folder $1"
  cmp -s "$payload/VizarU.exe" "$1/VizarU.exe" || e2e_fail "VizarU.exe missing or different in $1"
  cmp -s "$payload/vizarU.ru" "$1/vizarU.dll" || e2e_fail "the Russian module missing or different in $1"
}

e2e_start_display

# --- 1. A typed new folder: No, then Yes; the install goes there.
e2e_fresh_prefix
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")
e2e_key "$window" Tab Tab Return  # Next, Cancel, Browse
picker=$(e2e_wait_window "Select Directory")
read -r _ _ _ _ _ _ _ enabled _ <<<"$(e2e_info _setup | head -1)"
[ "$enabled" = 0 ] || e2e_fail "the installer window takes input under the picker"
typed='C:\Tools\Vizar Test'
new="$E2E_DRIVE_C/Tools/Vizar Test"
e2e_type "$picker" "$typed"
e2e_key "$picker" Return
question=$(e2e_wait_window "Confirm")
e2e_key "$question" Escape  # No
e2e_wait_gone "$question"
e2e_viewable "$picker" || e2e_fail "No closed the picker"
[ -e "$E2E_DRIVE_C/Tools" ] && e2e_fail "No created the folder"
e2e_key "$picker" Return
question=$(e2e_wait_window "Confirm")
e2e_key "$question" Return  # Yes
e2e_wait_gone "$picker"
[ -d "$new" ] || e2e_fail "Yes did not create $new"
e2e_key "$window" shift+Tab shift+Tab  # back from Browse to Next
e2e_accept "$window"
e2e_key "$E2E_SHORTCUTS" Return
e2e_wait_gone "$E2E_SHORTCUTS"
expect_installed "$new"
[ -e "$E2E_DRIVE_C/Program Files/Ravok" ] && e2e_fail "the default folder was created too"
path=$(e2e_link_field "$E2E_DESKTOP/VizarU.lnk" 'Local path')
[ "$path" = "$typed\\VizarU.exe" ] || e2e_fail "the desktop shortcut starts \"$path\""
e2e_locales | grep -qiF "$typed\\vizarU.exe" || e2e_fail "no language value for the typed folder: $(e2e_locales)"
e2e_key "$window" Return
e2e_wait_exit 15
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after OK"
echo "ok: \"$typed\" typed, No kept the picker open, Yes created it; installed there"

# --- 2. The default folder cannot be made (a file stands where a folder must go).
e2e_fresh_prefix
e2e_as_user touch "$E2E_DRIVE_C/Program Files/Ravok"
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")
e2e_key "$window" Return
agreement=$(e2e_wait_window "Licence agreement")
e2e_key "$agreement" Tab Tab Left Return
box=$(e2e_wait_window "Error")
e2e_screenshot "$box" "$E2E_TMP/box.png"
read -r _ width height _ <<<"$(e2e_info Error)"
[ "$width" -gt 200 ] && [ "$height" -lt 200 ] || e2e_fail "the folder error box is $width x $height"
e2e_key "$box" Return
e2e_wait_gone "$box"
e2e_viewable "$window" || e2e_fail "the installer window went with the error box"
[ -z "$(xdotool search --onlyvisible --name '^Shorcut$' 2>/dev/null || true)" ] || e2e_fail "the shortcut dialog opened after the error"
read -r _ _ _ _ _ _ _ enabled _ <<<"$(e2e_info _setup | head -1)"
[ "$enabled" = 1 ] || e2e_fail "the installer window stayed disabled"
[ -f "$E2E_DRIVE_C/Program Files/Ravok" ] || e2e_fail "the file in the way was touched"
e2e_key "$window" Escape
e2e_wait_exit 15
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS"
echo "ok: the folder error box ($width x $height) left the window as it was"
