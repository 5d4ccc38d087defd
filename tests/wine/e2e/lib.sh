# Helpers for end-to-end tests of the Windows program under Wine on a virtual display, built on
# tests/e2e/lib.sh. Source it from a tests/wine/e2e/*_test.sh script (bash, set -euo pipefail)
# after .ci/wine-env.sh has set SETUP_WINE_TEMPLATE and SETUP_WINE_USER, with E2E_BUILD set to the
# Windows build folder; every helper fails the test through e2e_fail. Wine runs as the ordinary
# user (as root Wine would let a program replace read-only files). What a script starts here is
# ended when it exits.
#
# From the posix helpers: e2e_start_display, e2e_key, e2e_type, e2e_click (X window coordinates:
# Wine draws the frame inside the X window), e2e_screenshot, e2e_wait_exit (E2E_STATUS is the
# Windows program's exit status), e2e_accept. Under Wine:
#
#   e2e_fresh_prefix              a new Wine prefix copied from the template, with a home, a Desktop
#                                 and a Start Menu of its own; sets E2E_DRIVE_C, E2E_DESKTOP,
#                                 E2E_PROGRAMS (the Start Menu's Programs folder)
#   e2e_start_program EXE [NAME [ARGS...]]
#                                 runs a copy of EXE named NAME under Wine with ARGS in the
#                                 background; sets E2E_PID; its standard error goes to $E2E_STDERR
#   e2e_start_installed PATH [ARGS...]
#                                 runs a program of the prefix by its Windows path in the background
#   e2e_wine PROGRAM [ARGS...]    runs a Windows program in the prefix and waits for it
#   e2e_as_user COMMAND...        runs a command as the Wine user in the prefix's environment
#   e2e_host_path 'C:\...'        the host path of a path on drive C:
#   e2e_place EXE NAME            a copy of EXE named NAME that the Wine user can run; prints its path
#   e2e_program_pid               the process that runs the started program
#   e2e_wait_window TITLE [SECS]  waits (default 30 s) for a visible window titled exactly TITLE;
#                                 prints its id
#   e2e_info TITLE                the system's view of the windows titled TITLE (tests/wine/e2e/
#                                 window_info.cpp): "client W H at X Y enabled E owner "T" ..."
#   e2e_close_box WID             clicks the close box of WID's caption
#   e2e_viewable WID              true while the window is on the screen
#   e2e_wait_gone WID [SECONDS]   waits for the window to go (Wine keeps hidden windows, unmapped)
#   e2e_locales                   the values under HKCU\SOFTWARE\Borland\Locales, from Wine's reg
#   e2e_link_field FILE FIELD     a field of a shortcut file as lnkinfo prints it ("Local path")
#   e2e_installed_nothing         fails if the prefix holds a sign of an install

: "${SETUP_WINE_TEMPLATE:?source .ci/wine-env.sh first}"
WINE_E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The display, keys, typing, clicks, screenshots, the wait for the program's end, the accepting of
# the agreement and e2e_fail are the posix helpers; what differs under Wine is defined below.
source "$WINE_E2E_DIR/../../e2e/lib.sh"
source "$WINE_E2E_DIR/../prefix.sh"
E2E_USER=${SETUP_WINE_USER:-$(id -un)}
# The Wine user works in the scripts' temporary folder.
chmod 755 "$E2E_TMP"
E2E_PREFIXES=()
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Sets E2E_USER_COMMAND to the words that run a command as the Wine user with the prefix's
# environment: an array rather than a function, so that a program started in the background is the
# direct child of the caller's shell.
e2e_user_command() {
  # C.UTF-8 is on every machine; a locale the machine lacks would leave Wine with ASCII titles.
  E2E_USER_COMMAND=(env "PATH=$PATH" "DISPLAY=${DISPLAY:-}" "WINEPREFIX=$WINEPREFIX" "HOME=$HOME" LC_ALL=C.UTF-8
                    "WINEDEBUG=$WINEDEBUG" "WINEDLLOVERRIDES=$WINEDLLOVERRIDES")
  if [ "$(id -u)" -eq 0 ] && [ "$E2E_USER" != root ]; then E2E_USER_COMMAND=(runuser -u "$E2E_USER" -- "${E2E_USER_COMMAND[@]}"); fi
}

# Runs a command as the Wine user with the prefix's environment.
e2e_as_user() {
  e2e_user_command
  "${E2E_USER_COMMAND[@]}" "$@"
}

# Each prefix's wineserver ends too, before the posix cleanup removes the folders.
wine_e2e_cleanup() {
  local prefix
  if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID" 2>/dev/null || true
    wait "$E2E_PID" 2>/dev/null || true
  fi
  for prefix in "${E2E_PREFIXES[@]}"; do
    WINEPREFIX=$prefix e2e_as_user wineserver -k >/dev/null 2>&1 || true
  done
  e2e_cleanup
}
trap wine_e2e_cleanup EXIT

e2e_fresh_prefix() {
  local dir
  dir=$(mktemp -d "$E2E_TMP/prefix.XXXXXX")
  chmod 755 "$dir"
  [ "$(id -u)" -eq 0 ] && chown "$E2E_USER" "$dir"
  export WINEPREFIX="$dir/prefix" HOME="$dir/home"
  e2e_as_user bash -c 'source "$0/../prefix.sh" && wine_copy_prefix "$1"' "$WINE_E2E_DIR" "$dir" || e2e_fail "cannot copy the Wine prefix"
  E2E_PREFIXES+=("$WINEPREFIX")
  E2E_DRIVE_C="$WINEPREFIX/drive_c"
  E2E_DESKTOP=$(echo "$E2E_DRIVE_C"/users/"$E2E_USER"/Desktop)
  E2E_PROGRAMS="$E2E_DRIVE_C/users/$E2E_USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
  # A persistent wineserver keeps pipes open: its output goes away so that nothing waits on it.
  e2e_as_user wineserver -p >/dev/null 2>&1 </dev/null || true
}

# The Wine loader for a program: the 32-bit one for an i686 build, else the 64-bit one.
e2e_loader() {
  wine_loader_of "$1" || e2e_fail "$1 is no Windows program"
}

# The loader for a program named by its host path or by its Windows path on C: or Z: (an i686
# build installs i686 programs); the 64-bit one for a name that is no file here, such as reg.
e2e_loader_for() {
  local file=$1
  case $file in
    [Cc]:\\*) file=$(e2e_host_path "$file") ;;
    [Zz]:*) file=${file:2}; file=${file//\\//} ;;
  esac
  case $file in
    *.exe | *.EXE) [ -f "$file" ] && { e2e_loader "$file"; return; } ;;
  esac
  echo /usr/lib/wine/wine64
}

# A copy of a program where the Wine user can run it; prints its path.
e2e_place() {
  local dir
  dir=$(mktemp -d "$E2E_TMP/bin.XXXXXX")
  cp "$1" "$dir/$2" || e2e_fail "cannot copy $1"
  chmod 755 "$dir" "$dir/$2"
  echo "$dir/$2"
}

e2e_start_program() {
  local exe=$1 name=${2:-$(basename "$1")} copy loader
  copy=$(e2e_place "$exe" "$name")
  loader=$(e2e_loader "$exe")
  E2E_PROGRAM_NAME=$name
  : >"$E2E_STDERR"
  e2e_user_command
  "${E2E_USER_COMMAND[@]}" "$loader" "$copy" "${@:3}" 2>"$E2E_STDERR" </dev/null &
  E2E_PID=$!
}

# The process that runs the program (for /proc/PID/status), once it is there: Wine runs it in the
# process it started as, runuser's child when runuser stands between.
e2e_program_pid() {
  local pid cmd i
  for i in $(seq 100); do
    for pid in $E2E_PID $(pgrep -P "$E2E_PID" 2>/dev/null || true); do
      cmd=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -1 || true)
      case ${cmd//\\//} in
        */"$E2E_PROGRAM_NAME" | "$E2E_PROGRAM_NAME") echo "$pid"; return 0 ;;
      esac
    done
    sleep 0.1
  done
  e2e_fail "no process runs $E2E_PROGRAM_NAME"
}

# Runs a program of the prefix, named by its Windows path, in the background; sets E2E_PID.
e2e_start_installed() {
  : >"$E2E_STDERR"
  e2e_user_command
  "${E2E_USER_COMMAND[@]}" "$(e2e_loader_for "$1")" "$@" 2>"$E2E_STDERR" </dev/null &
  E2E_PID=$!
}

# The host path of a path on drive C: of the prefix.
e2e_host_path() {
  local path=$1
  case $path in
    [Cc]:\\*) path=${path:3} ;;
    *) e2e_fail "$path is not on drive C:" ;;
  esac
  printf '%s/%s\n' "$E2E_DRIVE_C" "${path//\\//}"
}

e2e_wine() {
  local loader
  loader=$(e2e_loader_for "$1")
  e2e_as_user "$loader" "$@"
}

e2e_wait_window() {
  local title=$1 seconds=${2:-30} wid="" i pattern
  pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
  # The first program in a fresh prefix takes some seconds to start.
  for i in $(seq $((seconds * 10))); do
    wid=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    if [ -n "$E2E_PID" ] && ! kill -0 "$E2E_PID" 2>/dev/null; then e2e_fail "the program ended before a window \"$title\" appeared"; fi
    sleep 0.1
  done
  [ -n "$wid" ] || e2e_fail "no window titled \"$title\" within $seconds s"
  echo "$wid"
}

e2e_info() {
  local info
  info=$(e2e_wine "Z:${E2E_BUILD:?}/tests/wine/window-info.exe" "$1" 2>/dev/null | tr -d '\r') ||
    e2e_fail "the system knows no window titled \"$1\""
  echo "$info"
}





e2e_close_box() {
  local width
  width=$(xwininfo -id "$1" | awk '/^ *Width:/ {print $2}')
  e2e_click "$1" $((width - 11)) 11
}



# Wine keeps the X window of a hidden form, unmapped: gone means no longer viewable.
e2e_viewable() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

e2e_wait_gone() {
  local seconds=${2:-5} i
  for i in $(seq $((seconds * 10))); do
    e2e_viewable "$1" || return 0
    sleep 0.1
  done
  e2e_fail "window $1 is still there after $seconds s"
}

e2e_locales() {
  e2e_wine reg query 'HKCU\SOFTWARE\Borland\Locales' 2>/dev/null | tr -d '\r' || true
}

e2e_link_field() {
  local info
  info=$(lnkinfo "$1") || e2e_fail "lnkinfo cannot read $1"
  sed -n "s/^[[:space:]]*$2[[:space:]]*: //p" <<<"$info"
}

e2e_installed_nothing() {
  [ -e "$E2E_DRIVE_C/Program Files/Ravok" ] && e2e_fail "the target folder was created"
  e2e_locales | grep -qi 'vizaru' && e2e_fail "a language-module value was written"
  if find "$E2E_DESKTOP" "$E2E_PROGRAMS" -iname '*.lnk' | grep -q .; then e2e_fail "a shortcut file was written"; fi
  return 0
}
