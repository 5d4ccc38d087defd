#!/usr/bin/env bash
# The Wine end-to-end harness proved on the bare Win32 window of bench/ (bench-minimal-window.exe):
# the window is found by its exact title, its client area is 555 x 316 inside the larger frame Wine
# draws, a click lands at client coordinates, keys reach it once it is activated, Esc and the close
# request end it with the program's own exit status, the window is gone afterwards, a screenshot
# shows the whole frame. Then the prefix helpers: a registry value
# written by Wine's reg is read back through reg query and, once the prefix is flushed, in user.reg;
# the shell folders are real folders of the run's own drive_c; the shortcuts wine-readback.exe
# makes are found there and read by lnkinfo; each trace of an install is caught by
# e2e_installed_nothing.
#
#   harness_test.sh BUILD-WIN     (the x86_64 cross build; SETUP_WINE_* from .ci/wine-env.sh)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?usage: harness_test.sh BUILD-WIN}
program="$build/bench-minimal-window.exe"
[ -f "$program" ] || e2e_fail "$program is missing: build the target bench-minimal-window"
e2e_use_build "$build"

e2e_start_display
e2e_fresh_prefix

# Each row is one run of the program in the same prefix (the first pays Wine's start-up).
#  name        title     exit status  how it is closed
cases=(
  "_setup.exe  _setup    0            Escape"
  "setup.exe   setup     0            close-request"
  "_setup.exe  Setup.ru  7            Escape"
  "_setup.exe  Été       0            close-request"
  "_setup.exe  _setup    3            close-request"
)
for row in "${cases[@]}"; do
  read -r name title status how <<<"$row"
  e2e_start_program "$program" "$name" --title "$title" --exit-status "$status"
  wid=$(e2e_wait_window "$title")
  pid=$(e2e_program_pid)
  grep -q '^VmHWM:' "/proc/$pid/status" || e2e_fail "process $pid shows no peak memory"
  size=$(e2e_client_size "$wid")
  [ "$size" = "555 316" ] || e2e_fail "$title: client area \"$size\", expected 555 316"
  frame=$(xwininfo -id "$wid" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}')
  read -r fw fh <<<"$frame"
  [ "$fw" -gt 555 ] && [ "$fh" -gt 316 ] || e2e_fail "$title: the X window ($frame) is not the frame around the client area"
  e2e_activate "$wid"
  # The program takes the activation in its own time: the probe is asked again until it has.
  for i in $(seq 20); do
    facts=$(e2e_probe "$wid")
    grep -qx 'active 1' <<<"$facts" && break
    [ "$i" = 20 ] && e2e_fail "$title: the window is not the active one after WM_TAKE_FOCUS"
  done
  grep -qx 'enabled 1' <<<"$facts" || e2e_fail "$title: the window is disabled"
  # A click lands at client coordinates, whatever the frame around them.
  e2e_click "$wid" 40 30
  pointer=$(e2e_probe "$wid" | sed -n 's/^pointer //p')
  [ "$pointer" = "40 30" ] || e2e_fail "$title: a click at 40, 30 of the client area put the pointer at $pointer"
  case $how in
    close-request) e2e_close_request "$wid" ;;
    *) e2e_key "$wid" "$how" ;;
  esac
  e2e_wait_exit 30
  [ "$E2E_STATUS" = "$status" ] || e2e_fail "$title closed by $how: exit status $E2E_STATUS, expected $status"
  e2e_wait_gone "$wid"
  echo "ok: \"$title\" as $name: client area $size in a frame of $frame, closed by $how with status $status"
done

# A title that differs only in case is another window.
e2e_start_program "$program" _setup.exe --title SETUP
wid=$(e2e_wait_window SETUP)
if (e2e_wait_window setup 1 >/dev/null 2>&1); then e2e_fail "the window \"SETUP\" was taken for \"setup\""; fi
e2e_key "$wid" Escape
e2e_wait_exit 30
echo "ok: titles are compared exactly"

# A screenshot shows the whole frame, as a user sees the window.
e2e_start_program "$program" _setup.exe
wid=$(e2e_wait_window _setup)
e2e_screenshot "$wid" "$E2E_TMP/window.png"
frame=$(xwininfo -id "$wid" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}')
shot=$(identify -format '%wx%h' "$E2E_TMP/window.png") || e2e_fail "the screenshot is no picture"
[ "$shot" = "$frame" ] || e2e_fail "the screenshot is $shot, the window $frame"
e2e_close_request "$wid"
e2e_wait_exit 30
echo "ok: a screenshot of $shot"

# The registry of the run's prefix, through Wine's reg and in user.reg after a flush.
e2e_installed_nothing
e2e_wine reg add 'HKCU\Software\_setup harness' /v Probe /d 'C:\Ravok' /f >/dev/null || e2e_fail "reg add failed"
value=$(e2e_reg_query 'HKCU\Software\_setup harness' /v Probe) || e2e_fail "reg query finds no value"
[[ "$value" == *'Probe    REG_SZ    C:\Ravok'* ]] || e2e_fail "reg query reads: $value"
if e2e_reg_query 'HKCU\Software\_setup harness' /v Missing >/dev/null; then e2e_fail "reg query finds a value never written"; fi
e2e_flush_prefix
grep -q '^"Probe"="C:\\\\Ravok"' "$E2E_PREFIX/user.reg" || e2e_fail "user.reg lacks the value after the flush"
echo "ok: the prefix's registry reads back through reg query and in user.reg"

# The shell folders a program writes shortcuts to are real folders inside this run's drive_c.
for folder in Desktop Programs "Start Menu"; do
  path=$(e2e_shell_folder "$folder")
  [[ "$path" == "$E2E_DRIVE_C"/users/* ]] || e2e_fail "$folder is outside the run's drive_c: $path"
  [ -d "$path" ] && [ ! -L "$path" ] || e2e_fail "$folder ($path) is not a folder of its own"
done
[ "$(readlink -f "$(e2e_shell_folder Desktop)")" != "$(readlink -f "$SETUP_WINE_TEMPLATE/home")" ] || e2e_fail "the Desktop is the template's home"
echo "ok: Desktop, Programs and Start Menu are the run's own folders"

# A program of ours writes a value and both shortcuts (through the system's shell-link object): the
# helpers find the shortcuts in the shell folders and read them with lnkinfo.
e2e_run "$build/tests/wine/wine-readback.exe" || e2e_fail "wine-readback.exe ended with status $?"
value=$(e2e_reg_query 'HKCU\Software\_setup readback' /v 'C:\Ravok\VizarU.exe') || e2e_fail "no value of wine-readback.exe"
[[ "$value" == *'REG_SZ    RU'* ]] || e2e_fail "wine-readback.exe's value reads: $value"
for link in "$(e2e_shell_folder Desktop)/VizarU.lnk" "$(e2e_shell_folder Programs)/Ravok/VizarU.lnk"; do
  #  field                   expected
  fields=(
    "Local path|C:\Ravok\VizarU.exe"
    "Working directory|C:\Ravok"
    "Command line arguments|/ru"
  )
  for row in "${fields[@]}"; do
    got=$(e2e_lnk_field "$link" "${row%%|*}")
    [ "$got" = "${row#*|}" ] || e2e_fail "${link#$E2E_DRIVE_C/}: ${row%%|*} \"$got\", expected \"${row#*|}\""
  done
done
echo "ok: both shortcuts read back by lnkinfo from the run's Desktop and Programs"

# Each trace of an install, made for real, is caught by the check that nothing was installed.
#  trace             how it is made                                             how it is undone
traces=(
  "shortcut|true|find \"\$E2E_DRIVE_C/users\" -iname '*.lnk' -delete"
  "target folder|mkdir -p \"\$E2E_DRIVE_C/Program Files/Ravok/TORVANE\"|rm -r \"\$E2E_DRIVE_C/Program Files/Ravok\""
  "language value|e2e_wine reg add 'HKCU\SOFTWARE\Borland\Locales' /v x /d y /f >/dev/null|e2e_wine reg delete 'HKCU\SOFTWARE\Borland' /f >/dev/null"
)
for row in "${traces[@]}"; do
  IFS='|' read -r trace make undo <<<"$row"
  eval "$make"
  if (e2e_installed_nothing 2>/dev/null); then e2e_fail "the check missed a $trace"; fi
  eval "$undo"
done
e2e_installed_nothing
echo "ok: a shortcut, the target folder and the language value each count as an install"
