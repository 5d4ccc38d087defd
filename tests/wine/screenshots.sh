#!/usr/bin/env bash
# Writes a PNG screenshot of each window of the Windows installer, taken under Wine on a virtual
# display (Wine draws the frames itself there), into the folder given: the installer window as it
# opens, the agreement, the shortcut dialog over the finished install, and the folder picker. The
# real program is driven by keys as a user drives it. Needs the Windows build and its Wine set-up
# (bash .ci/build-windows; .ci/wine-env.sh is sourced here).
#
#   bash tests/wine/screenshots.sh OUTPUT_FOLDER [WINDOWS_BUILD_FOLDER]
set -euo pipefail
out=$(mkdir -p "${1:?usage: tests/wine/screenshots.sh OUTPUT_FOLDER [WINDOWS_BUILD_FOLDER]}" && cd "$1" && pwd)
sources=$(cd "$(dirname "$0")/../.." && pwd)
E2E_BUILD=$(cd "${2:-$sources/build-win64}" && pwd)
source "$sources/.ci/wine-env.sh" >/dev/null
source "$sources/tests/wine/e2e/lib.sh"
[ -f "$E2E_BUILD/_setup.exe" ] || e2e_fail "$E2E_BUILD/_setup.exe is missing: build first (bash .ci/build-windows)"

shot() {
  sleep 0.5  # the first paint
  e2e_screenshot "$1" "$out/$2"
  echo "$out/$2"
}

e2e_start_display
e2e_fresh_prefix
e2e_start_program "$E2E_BUILD/_setup.exe"
window=$(e2e_wait_window "_setup")
shot "$window" windows-installer.png
e2e_key "$window" Return
agreement=$(e2e_wait_window "Licence agreement")
shot "$agreement" windows-agreement.png
e2e_key "$agreement" Tab Tab Left Return
shortcuts=$(e2e_wait_window "Shorcut")
# The shortcut dialog over the installer window, which shows the outcome.
sleep 0.5
import -window root -crop 561x341+231+204 "$out/windows-shortcut.png" || e2e_fail "cannot take the screenshot"
echo "$out/windows-shortcut.png"
e2e_key "$shortcuts" Escape
e2e_wait_gone "$shortcuts"
e2e_key "$window" Return
e2e_wait_exit 15

e2e_fresh_prefix
e2e_start_program "$E2E_BUILD/_setup.exe"
window=$(e2e_wait_window "_setup")
e2e_key "$window" Tab Tab Return
picker=$(e2e_wait_window "Select Directory")
shot "$picker" windows-picker.png
e2e_key "$picker" Escape
e2e_wait_gone "$picker"
e2e_key "$window" Escape
e2e_wait_exit 15
