#!/usr/bin/env bash
# Writes a PNG screenshot of each window of the Windows installer, taken under Wine on a virtual
# display (Wine draws the frames itself there), into the folder given: the installer window as it
# opens, the agreement, the shortcut dialog over the finished install, the folder picker, and the
# installed application in Russian and, from a copy of its folder elsewhere, in English. The real
# program is driven by keys as a user drives it. Installs Wine (.ci/wine-env.sh) and makes the
# Windows build (.ci/build-windows) when they are missing.
#
#   bash tests/wine/screenshots.sh OUTPUT_FOLDER [WINDOWS_BUILD_FOLDER]
set -euo pipefail
out=$(mkdir -p "${1:?usage: tests/wine/screenshots.sh OUTPUT_FOLDER [WINDOWS_BUILD_FOLDER]}" && cd "$1" && pwd)
sources=$(cd "$(dirname "$0")/../.." && pwd)
source "$sources/.ci/wine-env.sh" >/dev/null
[ -n "${2:-}" ] || [ -f "$sources/build-win64/_setup.exe" ] || bash "$sources/.ci/build-windows" >&2
E2E_BUILD=$(cd "${2:-$sources/build-win64}" && pwd)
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
# Where the installer window lies on the screen, frame included.
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$out/windows-shortcut.png" || e2e_fail "cannot take the screenshot"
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

# The installed application: from the installed folder, in Russian, and from a copy elsewhere,
# in English.
e2e_fresh_prefix
e2e_start_program "$E2E_BUILD/_setup.exe"
window=$(e2e_wait_window "_setup")
e2e_accept "$window"
e2e_key "$E2E_SHORTCUTS" Return
e2e_wait_gone "$E2E_SHORTCUTS"
e2e_key "$window" Return
e2e_wait_exit 30
e2e_as_user cp -r "$(e2e_host_path 'C:\Program Files\Ravok\TORVANE')" "$(e2e_host_path 'C:\TORVANE copy')"
# file name          program
apps=(
  'application-ru.png C:\Program Files\Ravok\TORVANE\VizarU.exe'
  'application-en.png C:\TORVANE copy\VizarU.exe'
)
for row in "${apps[@]}"; do
  read -r file program <<<"$row"
  e2e_start_installed "$program"
  for i in $(seq 300); do
    wid=$(xdotool search --onlyvisible --classname '^vizaru.exe$' 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || e2e_fail "no window of $program"
  shot "$wid" "$file"
  e2e_key "$wid" Escape
  e2e_wait_exit 10
done
