# Helpers for end-to-end tests of Windows programs under Wine on a virtual display. Source it from a
# tests/wine/e2e/*_test.sh script (bash, set -euo pipefail; CTest runs each such script with the
# cross build folder as its argument, see ../CMakeLists.txt) after .ci/wine-env.sh has exported
# SETUP_WINE_TEMPLATE and SETUP_WINE_USER (the CI scripts do; by hand: source .ci/wine-env.sh).
# It builds on tests/e2e/lib.sh: the display, waiting for a window to go, screenshots and the
# window manager's close request are the posix helpers; what differs under Wine is here. Every
# helper fails the test with a message through e2e_fail, and what a script starts is ended when it
# exits (the programs, the prefix's wineserver, Xvfb, the temporary folders). Programs run as the
# ordinary user $SETUP_WINE_USER (runuser when the script runs as root), never as root.
#
#   E2E_WINE_LOCALE               the host locale Wine runs in (default C.UTF-8: code page 1252)
#   e2e_use_build BUILD           the cross build folder: the window probe is taken from it
#   e2e_start_display             Xvfb on a display number of its own; exports DISPLAY
#   e2e_fresh_prefix              a new Wine prefix (a copy of the template) and an empty home for
#                                 the next programs; sets E2E_PREFIX, E2E_DRIVE_C and E2E_HOME
#   e2e_start_program EXE [NAME [ARGS...]]
#                                 runs a copy of EXE named NAME (default: EXE's own name) with ARGS
#                                 under wine64 in the background; sets E2E_PID, its stderr goes to
#                                 $E2E_STDERR. The copy lies in a folder outside the prefix (Z:).
#   e2e_program_pid               prints the process id of the wine64 process running the program
#                                 (for /proc/PID/status), once it is there
#   e2e_wait_window TITLE [SECONDS]
#                                 waits (default 30 s) for a visible window titled exactly TITLE;
#                                 prints its X window id
#   e2e_activate WID              activates WID as a window manager does (WM_TAKE_FOCUS)
#   e2e_key WID KEY...            activates WID and types xdotool key names ("Escape", "Return")
#   e2e_type WID TEXT             activates WID and types TEXT character by character
#   e2e_click WID X Y             clicks at X, Y of WID's client area
#   e2e_close_request WID         the window manager's close request (WM_DELETE_WINDOW)
#   e2e_probe WID                 prints what Windows knows of WID (see window_probe.cpp)
#   e2e_client_size WID           prints "WIDTH HEIGHT" of the client area
#   e2e_window_enabled WID        succeeds when WID is enabled (no modal dialog over it)
#   e2e_screenshot WID FILE       writes a PNG of the window, frame and caption included
#   e2e_wait_exit [SECONDS]       waits (default 30 s) for the program to end; sets E2E_STATUS to the
#                                 Windows program's exit status (modulo 256, as wine64 passes it on)
#   e2e_expect_gone WID           fails unless the window is gone
#   e2e_wait_gone WID [SECONDS]   waits (default 5 s) for the window to go; fails if it stays
#   e2e_wine PROGRAM [ARGS...]    runs one of Wine's programs (reg, cmd) in the prefix to its end
#   e2e_run EXE [ARGS...]         runs a copy of the Windows program EXE in the prefix to its end;
#                                 its exit status is the helper's
#   e2e_reg_query KEY [ARGS...]   prints `reg query KEY ARGS` of the prefix without carriage returns;
#                                 fails when reg does (a missing key or value)
#   e2e_flush_prefix              ends the prefix's wineserver, so that the registry files in
#                                 E2E_PREFIX (user.reg, system.reg) hold every change; the next
#                                 program starts a new one
#   e2e_shell_folder NAME         prints the host path of one of the user's shell folders, by its
#                                 name in the registry ("Desktop", "Programs", "Start Menu",
#                                 "Personal", "AppData")
#   e2e_lnk_field FILE FIELD      prints a field of lnkinfo's reading of the shortcut FILE ("Local
#                                 path", "Working directory", "Command line arguments")
#   e2e_installed_nothing         fails if the prefix holds a sign of an install (target folder,
#                                 registry value, shortcut files)
#
# Found by trying: the first program in a fresh prefix starts Wine's services and takes about 4 s;
# the first COM or shell call takes over a second; so helpers poll for a state and never sleep a
# fixed time. Without a window manager Wine's windows take the keyboard focus only when clicked or
# offered WM_TAKE_FOCUS, and the template prefix's "Managed"=N keeps Wine from waiting at every
# window hide; Wine then draws the frame itself, so the X window is the whole frame.

source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../e2e/lib.sh"
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../prefix.sh"

WINE_E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WINE_E2E_LOADER=/usr/lib/wine/wine64
# The system's Python: a version manager's shim in PATH can cost a second a call, and the helpers
# call it in polling loops.
WINE_E2E_PYTHON=python3
[ -x /usr/bin/python3 ] && WINE_E2E_PYTHON=/usr/bin/python3
E2E_BUILD=""
E2E_RUN=""
E2E_PREFIX=""
E2E_DRIVE_C=""
E2E_HOME=""
E2E_PROGRAM_NAME=""
E2E_WINESERVER=""
# Every run folder made, so that the cleanup ends each one's wineserver.
WINE_E2E_RUNS=()

: "${SETUP_WINE_TEMPLATE:?source .ci/wine-env.sh first: the Wine helpers need its template prefix}"
E2E_WINE_USER=${SETUP_WINE_USER:-$(id -un)}
# Wine takes its code pages from the host's locale, and a locale the host has not generated leaves
# it with ASCII, which turns every non-ASCII title and argument into "?". C.UTF-8 is always there
# and gives an English Windows (code page 1252); a scenario may pick another before it starts a
# program.
E2E_WINE_LOCALE=${E2E_WINE_LOCALE:-C.UTF-8}

# The posix cleanup ends the program, Xvfb and the temporary folder; the Wine one ends each
# prefix's wineserver (and with it every Wine process of the prefix) first.
eval "$(declare -f e2e_cleanup | sed '1s/e2e_cleanup/e2e_posix_cleanup/')"
e2e_cleanup() {
  local run
  if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then kill "$E2E_PID" 2>/dev/null || true; fi
  for run in "${WINE_E2E_RUNS[@]}"; do
    WINE_E2E_RUN_DIR=$run wine_e2e_server -k
  done
  e2e_posix_cleanup
  for run in "${WINE_E2E_RUNS[@]}"; do rm -rf "$run"; done
}

# Sets WINE_E2E_COMMAND to the words that run a command as the Wine user in the folder DIR with
# the current run's environment (or the one of $WINE_E2E_RUN_DIR): its prefix, home and display,
# Wine's quiet settings. An array rather than a function, so that a program started in the
# background is the direct child of this shell (E2E_PID) and no subshell stands between.
wine_e2e_command() {
  local run=${WINE_E2E_RUN_DIR:-$E2E_RUN} dir=${1:-${WINE_E2E_RUN_DIR:-$E2E_RUN}}
  WINE_E2E_COMMAND=(env "--chdir=$dir" "PATH=$PATH" "HOME=$run/home" "WINEPREFIX=$run/prefix" "WINEDEBUG=-all"
                    "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d" "DISPLAY=${DISPLAY:-}"
                    "LC_ALL=$E2E_WINE_LOCALE")
  if [ "$(id -u)" -eq 0 ] && [ "$E2E_WINE_USER" != root ]; then
    WINE_E2E_COMMAND=(runuser -u "$E2E_WINE_USER" -- "${WINE_E2E_COMMAND[@]}")
  fi
}

# Runs a command as the Wine user in the current run's environment and folder.
e2e_as_wine_user() {
  wine_e2e_command
  "${WINE_E2E_COMMAND[@]}" "$@"
}

# wineserver with the given options for the current run, its output sent away: a wineserver
# started by a program would inherit the caller's pipes and keep them open (CTest waits for them).
wine_e2e_server() {
  local run=${WINE_E2E_RUN_DIR:-$E2E_RUN}
  [ -d "$run/prefix" ] || return 0
  WINE_E2E_RUN_DIR=$run e2e_as_wine_user wineserver "$@" >/dev/null 2>&1 </dev/null || true
  if [ "$1" = -k ]; then
    WINE_E2E_RUN_DIR=$run e2e_as_wine_user wineserver -w >/dev/null 2>&1 </dev/null || true
  fi
}

e2e_use_build() {
  E2E_BUILD=$(cd "${1:?usage: e2e_use_build BUILD}" && pwd) || e2e_fail "no build folder $1"
  [ -f "$E2E_BUILD/tests/wine/wine-window-probe.exe" ] || e2e_fail "$E2E_BUILD/tests/wine/wine-window-probe.exe is missing: build it"
}

e2e_fresh_prefix() {
  [ -n "$E2E_RUN" ] && wine_e2e_server -k
  E2E_RUN=$(mktemp -d /tmp/setup-wine-run.XXXXXX)
  WINE_E2E_RUNS+=("$E2E_RUN")
  chmod 755 "$E2E_RUN"
  [ "$(id -u)" -eq 0 ] && chown "$E2E_WINE_USER" "$E2E_RUN"
  e2e_as_wine_user bash -c 'source "$1" && wine_copy_prefix "$2"' _ "$WINE_E2E_DIR/../prefix.sh" "$E2E_RUN" \
    || e2e_fail "cannot copy the template prefix $SETUP_WINE_TEMPLATE"
  E2E_PREFIX=$E2E_RUN/prefix
  E2E_DRIVE_C=$E2E_PREFIX/drive_c
  E2E_HOME=$E2E_RUN/home
  E2E_WINESERVER=""
}

# A copy of FILE as NAME in a new folder of the run that the Wine user owns; prints its path.
wine_e2e_place() {
  local file=$1 name=$2 dir
  dir=$(mktemp -d "$E2E_RUN/bin.XXXXXX")
  cp "$file" "$dir/$name" || e2e_fail "cannot copy $file"
  chmod 755 "$dir" "$dir/$name"
  [ "$(id -u)" -eq 0 ] && chown -R "$E2E_WINE_USER" "$dir"
  echo "$dir/$name"
}

# Helpers called as $(...) run in a subshell, whose settings are lost: they may start the server
# again (which finds the running one and leaves), never make a prefix of their own.
wine_e2e_need_server() {
  [ -n "$E2E_RUN" ] || e2e_fail "no prefix: call e2e_fresh_prefix first"
  if [ -z "$E2E_WINESERVER" ]; then
    # Persistent, so that the programs of one test pay Wine's start-up of its services once.
    wine_e2e_server -p
    E2E_WINESERVER=1
  fi
}

e2e_start_program() {
  local exe=${1:?usage: e2e_start_program EXE [NAME [ARGS...]]} name=${2:-$(basename "${1:-}")} copy
  shift $(($# < 2 ? $# : 2))
  [ -f "$exe" ] || e2e_fail "$exe is missing"
  [ -n "${DISPLAY:-}" ] || e2e_fail "no display: call e2e_start_display first"
  wine_e2e_need_server
  copy=$(wine_e2e_place "$exe" "$name")
  E2E_PROGRAM_NAME=$name
  : >"$E2E_STDERR"
  wine_e2e_command "$(dirname "$copy")"
  "${WINE_E2E_COMMAND[@]}" "$WINE_E2E_LOADER" "$copy" "$@" 2>"$E2E_STDERR" </dev/null &
  E2E_PID=$!
}

e2e_program_pid() {
  # wine64 runs the program in the process it started as (runuser's child, or E2E_PID itself when
  # no runuser is needed); once the program runs, its command line starts with the program's path.
  local pid cmd i
  for i in $(seq 100); do
    for pid in $E2E_PID $(pgrep -P "$E2E_PID" 2>/dev/null || true); do
      cmd=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -1 || true)
      case ${cmd//\\//} in
        */"$E2E_PROGRAM_NAME"|"$E2E_PROGRAM_NAME") echo "$pid"; return 0 ;;
      esac
    done
    kill -0 "$E2E_PID" 2>/dev/null || break
    sleep 0.05
  done
  e2e_fail "no Wine process runs $E2E_PROGRAM_NAME"
}

e2e_wait_window() {
  local title=$1 seconds=${2:-30} wid="" candidate i pattern
  # xdotool matches WM_NAME without regard to case, and Wine writes non-ASCII characters there in
  # the locale's encoding: its matches are candidates, and the title is compared exactly in
  # _NET_WM_NAME (UTF-8).
  pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$+?(){}|]/\\&/g' | LC_ALL=C sed 's/[\x80-\xff][\x80-\xff]*/.*/g')\$"
  for i in $(seq $((seconds * 20))); do
    for candidate in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null || true); do
      if [ "$("$WINE_E2E_PYTHON" "$E2E_DIR/wm_property.py" "$candidate" _NET_WM_NAME 2>/dev/null)" = "$title" ]; then
        wid=$candidate
        break
      fi
    done
    [ -n "$wid" ] && break
    if [ -n "$E2E_PID" ] && ! kill -0 "$E2E_PID" 2>/dev/null; then e2e_fail "the program ended before a window \"$title\" appeared"; fi
    sleep 0.05
  done
  [ -n "$wid" ] || e2e_fail "no window titled \"$title\" within $seconds s"
  echo "$wid"
}

e2e_activate() {
  "$WINE_E2E_PYTHON" "$WINE_E2E_DIR/wm_protocol.py" "$1" WM_TAKE_FOCUS || e2e_fail "cannot activate window $1"
}

e2e_close_request() {
  "$WINE_E2E_PYTHON" "$WINE_E2E_DIR/wm_protocol.py" "$1" WM_DELETE_WINDOW || e2e_fail "cannot send the close request to window $1"
}

e2e_key() {
  local wid=$1
  shift
  e2e_activate "$wid"
  xdotool windowfocus --sync "$wid" key --clearmodifiers "$@" || e2e_fail "cannot type $* into window $wid"
}

e2e_type() {
  e2e_activate "$1"
  xdotool windowfocus --sync "$1" type --clearmodifiers -- "$2" || e2e_fail "cannot type \"$2\" into window $1"
}

e2e_probe() {
  local wid=$1 out
  [ -n "$E2E_BUILD" ] || e2e_fail "call e2e_use_build first: the probe comes from the build"
  wine_e2e_need_server
  # One copy per prefix, at a fixed place, since this may run in a subshell.
  local probe=$E2E_RUN/probe/wine-window-probe.exe
  if [ ! -f "$probe" ]; then
    probe=$(wine_e2e_place "$E2E_BUILD/tests/wine/wine-window-probe.exe" wine-window-probe.exe)
    mv "$(dirname "$probe")" "$E2E_RUN/probe"
    probe=$E2E_RUN/probe/wine-window-probe.exe
  fi
  out=$(e2e_as_wine_user "$WINE_E2E_LOADER" "$probe" "$wid" 2>&1 </dev/null) \
    || e2e_fail "the probe finds no window $wid: $out"
  printf '%s\n' "$out" | tr -d '\r'
}

e2e_client_size() {
  local facts
  facts=$(e2e_probe "$1") || exit 1
  sed -n 's/^client //p' <<<"$facts"
}

e2e_window_enabled() {
  local facts
  facts=$(e2e_probe "$1") || exit 1
  grep -qx 'enabled 1' <<<"$facts"
}

e2e_click() {
  local facts dx dy
  facts=$(e2e_probe "$1") || exit 1
  read -r dx dy < <(sed -n 's/^origin //p' <<<"$facts")
  xdotool mousemove --window "$1" $(($2 + dx)) $(($3 + dy)) click 1 || e2e_fail "cannot click window $1 at $2, $3"
}

eval "$(declare -f e2e_wait_exit | sed '1s/e2e_wait_exit/e2e_posix_wait_exit/')"
e2e_wait_exit() {
  e2e_posix_wait_exit "${1:-30}"
}

e2e_wine() {
  wine_e2e_need_server
  e2e_as_wine_user "$WINE_E2E_LOADER" "$@" </dev/null
}

e2e_run() {
  local copy
  copy=$(wine_e2e_place "${1:?usage: e2e_run EXE [ARGS...]}" "$(basename "$1")")
  shift
  e2e_wine "$copy" "$@"
}

e2e_reg_query() {
  local out
  out=$(e2e_wine reg query "$@" 2>/dev/null) || return 1
  printf '%s\n' "$out" | tr -d '\r'
}

e2e_flush_prefix() {
  [ -n "$E2E_RUN" ] || e2e_fail "no prefix yet"
  wine_e2e_server -k
  E2E_WINESERVER=""
}

e2e_shell_folder() {
  local name=${1:?usage: e2e_shell_folder NAME} value
  [ -n "$E2E_PREFIX" ] || e2e_fail "no prefix yet"
  # The template's own settings, which no program of a test changes: user.reg as wineboot wrote it.
  value=$(awk -v name="\"$name\"" '
      /^\[/ { inside = ($0 ~ /^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell Folders\]/) }
      inside && index($0, name "=") == 1 { sub(/^[^:]*:"/, ""); sub(/"$/, ""); print; exit }' "$SETUP_WINE_TEMPLATE/prefix/user.reg")
  [ -n "$value" ] || e2e_fail "the prefix has no shell folder \"$name\""
  value=${value//\\\\//}
  value=${value//%USERPROFILE%/C:/users/$E2E_WINE_USER}
  case $value in
    [Cc]:/*) echo "$E2E_DRIVE_C/${value:3}" ;;
    *) e2e_fail "shell folder \"$name\" is outside drive C: ($value)" ;;
  esac
}

e2e_lnk_field() {
  local info
  [ -f "$1" ] || e2e_fail "no shortcut $1"
  info=$(lnkinfo "$1" 2>&1) || e2e_fail "lnkinfo cannot read $1: $info"
  sed -n "s/^[[:space:]]*$2[[:space:]]*: //p" <<<"$info" | head -1
}

e2e_installed_nothing() {
  [ -n "$E2E_PREFIX" ] || e2e_fail "no prefix yet"
  [ -e "$E2E_DRIVE_C/Program Files/Ravok" ] && e2e_fail "the target folder was created"
  [ -e "$E2E_DRIVE_C/Program Files (x86)/Ravok" ] && e2e_fail "a target folder was created under Program Files (x86)"
  if e2e_reg_query 'HKCU\SOFTWARE\Borland\Locales' >/dev/null; then e2e_fail "the language-module key was written"; fi
  if find "$E2E_DRIVE_C/users" -iname '*.lnk' | grep -q .; then e2e_fail "a shortcut file was written: $(find "$E2E_DRIVE_C/users" -iname '*.lnk')"; fi
  return 0
}
