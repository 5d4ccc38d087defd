# Helpers for end-to-end tests of the Windows program under Wine on a virtual display, in the style
# of tests/e2e/lib.sh. Source it from a tests/wine/e2e/*_test.sh script (bash, set -euo pipefail)
# after .ci/wine-env.sh has set SETUP_WINE_TEMPLATE and SETUP_WINE_USER, with E2E_BUILD set to the
# Windows build folder; every helper fails the test through e2e_fail. Wine runs as the ordinary
# user (as root Wine would let a program replace read-only files). What a script starts here is
# ended when it exits.
#
#   e2e_start_display             Xvfb on a display number of its own; exports DISPLAY
#   e2e_fresh_prefix              a new Wine prefix copied from the template, with a home, a Desktop
#                                 and a Start Menu of its own; sets E2E_DRIVE_C, E2E_DESKTOP,
#                                 E2E_PROGRAMS (the Start Menu's Programs folder)
#   e2e_start_program EXE [NAME]  runs a copy of EXE named NAME under Wine in the background; sets
#                                 E2E_PID; its standard error goes to $E2E_STDERR
#   e2e_wine PROGRAM [ARGS...]    runs a Windows program in the prefix and waits for it
#   e2e_place EXE NAME            a copy of EXE named NAME that the Wine user can run; prints its path
#   e2e_program_pid               the process that runs the started program
#   e2e_wait_window TITLE [SECS]  waits (default 30 s) for a visible window titled exactly TITLE;
#                                 prints its id
#   e2e_info TITLE                the system's view of the windows titled TITLE (tests/wine/e2e/
#                                 window_info.cpp): "client W H at X Y enabled E owner "T" ..."
#   e2e_accept WID                Next, then "Accept" and Next in the agreement, by keys; sets
#                                 E2E_AGREEMENT and E2E_SHORTCUTS
#   e2e_key WID KEY...            gives WID the focus and types xdotool key names
#   e2e_type WID TEXT             gives WID the focus and types TEXT
#   e2e_click WID X Y             clicks at X, Y of the X window (Wine draws the frame inside it)
#   e2e_close_box WID             clicks the close box of WID's caption
#   e2e_screenshot WID FILE       writes a PNG of the window
#   e2e_wait_exit [SECONDS]       waits for the program to end; sets E2E_STATUS to its exit status
#   e2e_viewable WID              true while the window is on the screen
#   e2e_wait_gone WID [SECONDS]   waits for the window to go
#   e2e_locales                   the values under HKCU\SOFTWARE\Borland\Locales, from Wine's reg
#   e2e_link_field FILE FIELD     a field of a shortcut file as lnkinfo prints it ("Local path")
#   e2e_installed_nothing         fails if the prefix holds a sign of an install

: "${SETUP_WINE_TEMPLATE:?source .ci/wine-env.sh first}"
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_USER=${SETUP_WINE_USER:-$(id -un)}
E2E_TMP=$(mktemp -d /tmp/setup-wine-e2e.XXXXXX)
chmod 755 "$E2E_TMP"
E2E_XVFB_PID=""
E2E_PID=""
E2E_STATUS=""
E2E_STDERR="$E2E_TMP/stderr"
E2E_PREFIXES=()
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -s "$E2E_STDERR" ]; then
    echo "--- program's standard error:" >&2
    cat "$E2E_STDERR" >&2
  fi
  exit 1
}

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

e2e_cleanup() {
  if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID" 2>/dev/null || true
    wait "$E2E_PID" 2>/dev/null || true
  fi
  local prefix
  for prefix in "${E2E_PREFIXES[@]}"; do
    WINEPREFIX=$prefix e2e_as_user wineserver -k >/dev/null 2>&1 || true
  done
  if [ -n "$E2E_XVFB_PID" ]; then
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

e2e_start_display() {
  # The server picks a free display number itself (-displayfd), so tests running in parallel never
  # share one; -noreset keeps it from resetting whenever its last client disconnects.
  local fifo="$E2E_TMP/displayfd" n="" tries
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  if ! read -r -t 30 n <"$fifo" || ! [[ "$n" =~ ^[0-9]+$ ]]; then
    cat "$E2E_TMP/xvfb.log" >&2 || true
    e2e_fail "no virtual display could be started"
  fi
  export DISPLAY=":$n"
  for tries in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  e2e_fail "virtual display $DISPLAY does not answer"
}

e2e_fresh_prefix() {
  local dir
  dir=$(mktemp -d "$E2E_TMP/prefix.XXXXXX")
  chmod 755 "$dir"
  [ "$(id -u)" -eq 0 ] && chown "$E2E_USER" "$dir"
  export WINEPREFIX="$dir/prefix" HOME="$dir/home"
  e2e_as_user bash -c 'source "$0/../prefix.sh" && wine_copy_prefix "$1"' "$E2E_DIR" "$dir" || e2e_fail "cannot copy the Wine prefix"
  E2E_PREFIXES+=("$WINEPREFIX")
  E2E_DRIVE_C="$WINEPREFIX/drive_c"
  E2E_DESKTOP=$(echo "$E2E_DRIVE_C"/users/"$E2E_USER"/Desktop)
  E2E_PROGRAMS="$E2E_DRIVE_C/users/$E2E_USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
  # A persistent wineserver keeps pipes open: its output goes away so that nothing waits on it.
  e2e_as_user wineserver -p >/dev/null 2>&1 </dev/null || true
}

# The Wine loader for a program: the 32-bit one for an i686 build (machine 0x14c), else the 64-bit one.
e2e_loader() {
  local machine
  machine=$(python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(4096)
print(hex(struct.unpack_from("<H", d, struct.unpack_from("<I", d, 0x3C)[0] + 4)[0]))' "$1") || e2e_fail "$1 is no Windows program"
  if [ "$machine" = 0x14c ]; then echo /usr/lib/wine/wine; else echo /usr/lib/wine/wine64; fi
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
  "${E2E_USER_COMMAND[@]}" "$loader" "$copy" 2>"$E2E_STDERR" </dev/null &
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

e2e_wine() {
  local loader=/usr/lib/wine/wine64
  case $1 in *.exe | *.EXE) [ -f "${1#Z:}" ] && loader=$(e2e_loader "${1#Z:}") ;; esac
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

e2e_accept() {
  e2e_key "$1" Return
  E2E_AGREEMENT=$(e2e_wait_window "Licence agreement") || exit 1
  # The focus starts in the text; Tab Tab reaches the checked "Do not accept", Left chooses
  # "Accept", and Enter on a radio button presses the enabled Next.
  e2e_key "$E2E_AGREEMENT" Tab Tab Left Return
  E2E_SHORTCUTS=$(e2e_wait_window "Shorcut") || exit 1
}

e2e_key() {
  local wid=$1
  shift
  xdotool windowfocus --sync "$wid" key --clearmodifiers "$@" || e2e_fail "cannot type $* into window $wid"
}

e2e_type() {
  xdotool windowfocus --sync "$1" type --clearmodifiers -- "$2" || e2e_fail "cannot type \"$2\" into window $1"
}

e2e_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1 || e2e_fail "cannot click window $1 at $2, $3"
}

e2e_close_box() {
  local width
  width=$(xwininfo -id "$1" | awk '/^ *Width:/ {print $2}')
  e2e_click "$1" $((width - 11)) 11
}

e2e_screenshot() {
  import -window "$1" "$2" || e2e_fail "cannot take a screenshot of window $1"
}

e2e_wait_exit() {
  local seconds=${1:-10} i
  for i in $(seq $((seconds * 10))); do
    kill -0 "$E2E_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$E2E_PID" 2>/dev/null && e2e_fail "the program still runs after $seconds s"
  E2E_STATUS=0
  wait "$E2E_PID" || E2E_STATUS=$?
  E2E_PID=""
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
