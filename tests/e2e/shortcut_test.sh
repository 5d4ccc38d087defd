#!/usr/bin/env bash
# The shortcut dialog of the real program on a virtual display, after an install accepted by keys:
# a 221 x 88 client area; each way of answering it makes the shortcuts its boxes ask for and no
# others. Every shortcut made is read back with lnkinfo: target, working directory and the one-space
# arguments. An answer that makes none leaves no .lnk file, no group folder and the hive unchanged.
# OK then ends the program with status 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build folder}
program="$build/_setup"
[ -x "$program" ] || e2e_fail "$program is missing"
folder='c:\Program Files\Ravok\TORVANE'

# Checks one shortcut file against the installed program.
check_link() {
  local link=$1 info
  info=$(lnkinfo "$link") || e2e_fail "lnkinfo cannot read $link"
  field() { sed -n "s/^[[:space:]]*$1[[:space:]]*: //p" <<<"$info"; }
  [ "$(field 'Local path')" = "$folder\\VizarU.exe" ] || e2e_fail "$link starts \"$(field 'Local path')\""
  [ "$(field 'Working directory')" = "$folder" ] || e2e_fail "$link works in \"$(field 'Working directory')\""
  [ "$(field 'Command line arguments')" = " " ] || e2e_fail "$link has the arguments \"$(field 'Command line arguments')\""
}

e2e_start_display

# how: keys for the dialog, "click X Y" or "close-request"; then whether the desktop and the
# Start-menu shortcut are expected. Yes is at (21, 57), No at (120, 58), both 75 x 25; the focus
# starts on Yes and Tab goes on to "on desktop", then "in Menu Start"; Enter on a box presses Yes.
#  how                          desktop  menu
cases=(
  "Return                       yes      yes"
  "click 58 69                  yes      yes"
  "Tab space Return             no       yes"
  "Tab Tab space Return         yes      no"
  "Tab space Tab space Return   no       no"
  "Escape                       no       no"
  "click 157 70                 no       no"
  "close-request                no       no"
)
for row in "${cases[@]}"; do
  read -r -a words <<<"$row"
  menu=${words[-1]} desktop=${words[-2]}
  how=("${words[@]:0:${#words[@]}-2}")

  e2e_fresh_root
  e2e_start_program "$program"
  window=$(e2e_wait_window "_setup")
  e2e_accept "$window"
  shortcuts=$E2E_SHORTCUTS
  size=$(e2e_client_size "$shortcuts")
  [ "$size" = "221 88" ] || e2e_fail "the shortcut dialog's client area is $size, expected 221 x 88"
  hive=$(cat "$SETUP_ROOT/hkcu.reg")
  case ${how[0]} in
    click) e2e_click "$shortcuts" "${how[1]}" "${how[2]}" ;;
    close-request) e2e_close_request "$shortcuts" ;;
    *) e2e_key "$shortcuts" "${how[@]}" ;;
  esac
  e2e_wait_gone "$shortcuts"
  kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "${how[*]}: the program ended with the shortcut dialog"

  profile=$(echo "$SETUP_ROOT"/drive_c/users/*)
  [ -d "$profile" ] || e2e_fail "no single user profile: $profile"
  desktop_link="$profile/Desktop/VizarU.lnk"
  group="$profile/Start Menu/Programs/Ravok"
  menu_link="$group/VizarU.lnk"
  links=$(find "$SETUP_ROOT" -iname '*.lnk' | sort)
  expected=$( { [ "$desktop" = yes ] && echo "$desktop_link"; [ "$menu" = yes ] && echo "$menu_link"; true; } | sort)
  [ "$links" = "$expected" ] || e2e_fail "${how[*]}: shortcuts made: [$links], expected [$expected]"
  if [ "$desktop" = yes ]; then check_link "$desktop_link"; fi
  if [ "$menu" = yes ]; then check_link "$menu_link"; elif [ -e "$group" ]; then e2e_fail "${how[*]}: the group folder was created"; fi
  if [ "$desktop" = no ] && [ "$menu" = no ]; then
    [ "$hive" = "$(cat "$SETUP_ROOT/hkcu.reg")" ] || e2e_fail "${how[*]}: the hive changed"
  fi

  e2e_key "$window" Return
  e2e_wait_exit 10
  [ "$E2E_STATUS" = 0 ] || e2e_fail "${how[*]}: exit status $E2E_STATUS after OK"
  echo "ok: ${how[*]}: desktop $desktop, menu $menu"
done
