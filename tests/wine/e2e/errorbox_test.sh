#!/usr/bin/env bash
# A failure at start-up under Wine (an installer whose list resource is missing) shows the default
# error box before the installer window: titled with the application's title, centred, smaller than
# the window, taking the keyboard; Enter closes it, the window opens all the same, and Esc ends the
# program with status 0 and nothing written.
set -euo pipefail
E2E_BUILD=${1:?Windows build folder}
source "$(dirname "$0")/lib.sh"
program="$E2E_BUILD/_setup.exe"
[ -f "$program" ] || e2e_fail "$program is missing"

# The list's resource renamed in the resource directory (one letter of its UTF-16 name changed, the
# names' order kept), so that the program finds everything but the list.
python3 - "$program" "$E2E_TMP/no-list.exe" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
old, new = "FILE_LST".encode("utf-16-le"), "FILE_LSX".encode("utf-16-le")
if data.count(old) != 1:
    sys.exit("the list's resource name is not in the program once")
open(sys.argv[2], "wb").write(data.replace(old, new))
PY

e2e_start_display
e2e_fresh_prefix
e2e_start_program "$E2E_TMP/no-list.exe" "Setup.RU.exe"
box=$(e2e_wait_window "Setup")
[ -z "$(xdotool search --onlyvisible --name '^Setup\.RU$' 2>/dev/null || true)" ] || e2e_fail "the window opened before the error box was answered"
read -r _ width height _ x y _ <<<"$(e2e_info Setup)"
[ "$width" -lt 555 ] && [ "$height" -lt 316 ] || e2e_fail "the error box is $width x $height"
[ $((x + width / 2)) -ge 510 ] && [ $((x + width / 2)) -le 514 ] || e2e_fail "the error box is not centred: left $x, width $width"
# Enter goes to the box by itself: the box has the keyboard without a click.
xdotool key Return
window=$(e2e_wait_window "Setup.RU")
e2e_wait_gone "$box"
e2e_key "$window" Escape
e2e_wait_exit 15
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS"
e2e_installed_nothing
echo "ok: error box $width x $height titled \"Setup\" before the window; Enter, then Esc ended the program"
