#!/usr/bin/env bash
# The installer window on a virtual display: titled after the executable, a 555 x 316 client
# area, closed by each way a user has (Esc, Alt+F4, the window manager's close request, a click
# on Cancel) with exit status 0, and opening and closing it installs nothing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build folder}
program="$build/_setup"
[ -x "$program" ] || e2e_fail "$program is missing"

e2e_start_display

# The caption is the file name less its last extension; each way of closing gets a fresh run.
#  name          title      how
cases=(
  "Setup.ru.exe  Setup.ru   Escape"
  "setup.exe     setup      alt+F4"
  "_setup        _setup     close-request"
  "Setup.exe     Setup      click-cancel"
)
for row in "${cases[@]}"; do
  read -r name title how <<<"$row"
  e2e_fresh_root
  e2e_start_program "$program" "$name"
  wid=$(e2e_wait_window "$title")
  size=$(e2e_client_size "$wid")
  [ "$size" = "555 316" ] || e2e_fail "$name: client area $size, expected 555 316"
  case $how in
    close-request) e2e_close_request "$wid" ;;
    click-cancel) e2e_click "$wid" 514 300 ;;  # the middle of Cancel (477, 288, 75 x 24)
    *) e2e_key "$wid" "$how" ;;
  esac
  e2e_wait_exit 10
  [ "$E2E_STATUS" = 0 ] || e2e_fail "$name closed by $how: exit status $E2E_STATUS"
  e2e_expect_gone "$wid"
  e2e_installed_nothing
  echo "ok: $name titled \"$title\", $size, closed by $how"
done
