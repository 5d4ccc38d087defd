#!/usr/bin/env bash
# The installer window on a virtual display: titled after the executable (in UTF-8 for the window
# manager, a non-ASCII file name included), its icon name the application title, a 555 x 316 client
# area, closed by each way a user has (Esc, Alt+F4, the window manager's close request, a click
# on Cancel) with exit status 0, and opening and closing it installs nothing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build folder}
program="$build/_setup"
[ -x "$program" ] || e2e_fail "$program is missing"

e2e_start_display

# The caption is the file name less its last extension; the icon name, which labels the taskbar
# button, is the name up to its first "." with the rest in lower case. Each way of closing gets a
# fresh run.
#  name           title      icon      how
cases=(
  "Setup.ru.exe   Setup.ru   Setup     Escape"
  "setup.exe      setup      setup     alt+F4"
  "_setup         _setup     _setup    close-request"
  "Setup.exe      Setup      Setup     click-cancel"
  "ÉTÉ.Setup.exe  ÉTÉ.Setup  Été       Escape"
)
for row in "${cases[@]}"; do
  read -r name title icon how <<<"$row"
  e2e_fresh_root
  e2e_start_program "$program" "$name"
  wid=$(e2e_wait_window "$title")
  size=$(e2e_client_size "$wid")
  [ "$size" = "555 316" ] || e2e_fail "$name: client area $size, expected 555 316"
  for property in _NET_WM_NAME _NET_WM_ICON_NAME; do
    want=$title
    [ $property = _NET_WM_ICON_NAME ] && want=$icon
    got=$(python3 "$E2E_DIR/wm_property.py" "$wid" $property) || e2e_fail "cannot read $property of window $wid"
    [ "$got" = "$want" ] || e2e_fail "$name: $property \"$got\", expected \"$want\" in UTF-8"
  done
  case $how in
    close-request) e2e_close_request "$wid" ;;
    click-cancel) e2e_click "$wid" 514 300 ;;  # the middle of Cancel (477, 288, 75 x 24)
    *) e2e_key "$wid" "$how" ;;
  esac
  e2e_wait_exit 10
  [ "$E2E_STATUS" = 0 ] || e2e_fail "$name closed by $how: exit status $E2E_STATUS"
  e2e_expect_gone "$wid"
  e2e_installed_nothing
  echo "ok: $name titled \"$title\", icon name \"$icon\", $size, closed by $how"
done
