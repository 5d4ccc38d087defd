#!/usr/bin/env bash
# The installer window under Wine: a client area of 555 x 316 centred on the screen, captioned with
# the executable's name and owned by the hidden application window that bears the application's
# title; Esc and the close box end the program with status 0 and write nothing.
set -euo pipefail
E2E_BUILD=${1:?Windows build folder}
source "$(dirname "$0")/lib.sh"
program="$E2E_BUILD/_setup.exe"
[ -f "$program" ] || e2e_fail "$program is missing"

e2e_start_display
for leave in Escape close-box; do
  e2e_fresh_prefix
  # The caption keeps the name up to its last "."; the application's title ends at the first "."
  # and is lower case after the first letter.
  e2e_start_program "$program" "My.Setup.exe"
  window=$(e2e_wait_window "My.Setup")
  info=$(e2e_info "My.Setup")
  read -r _ width height _ x y _ enabled _ owner _ _ _ _ _ fw fh _ fx fy <<<"$info"
  [ "$width $height" = "555 316" ] || e2e_fail "client area $width x $height"
  # The whole window, caption and border included, is centred on the 1024 x 768 screen.
  dx=$((2 * fx + fw - 1024)) dy=$((2 * fy + fh - 768))
  [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] ||
    e2e_fail "window of $fw x $fh at $fx, $fy: not centred (client area at $x, $y)"
  [ "$owner" = '"My"' ] || e2e_fail "owned by $owner, not by the application window titled \"My\""
  [ "$enabled" = 1 ] || e2e_fail "the window is disabled"
  if [ "$leave" = Escape ]; then e2e_key "$window" Escape; else e2e_close_box "$window"; fi
  e2e_wait_exit 15
  [ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after $leave"
  e2e_installed_nothing
  echo "ok: client area 555 x 316, the window centred, caption \"My.Setup\", owner \"My\"; $leave ended it, nothing written"
done
