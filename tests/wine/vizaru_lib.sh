# Helpers for the scripts that install the Windows installer's payload under Wine by keys and start
# the installed VizarU.exe (vizaru_test.sh, vizaru_screenshot.sh). Source it from a bash script with
# set -euo pipefail that already runs as the Wine user (as root, exec it again through runuser
# first, as readback_test.sh does). What a script starts here is ended when it exits.
#
#   va_fail MESSAGE                 fails the script
#   va_prefix                       a fresh copy of the template prefix with real user folders;
#                                   exports WINEPREFIX, HOME; sets VA_USER_DIR, VA_DRIVE_C
#   va_display                      Xvfb on a display number of its own; exports DISPLAY
#   va_start PROGRAM [ARGS...]      starts a Windows program in the background; sets VA_PID
#   va_wine PROGRAM [ARGS...]       runs a Windows program and waits for it
#   va_wait_window CLASS            waits for a visible window of a program whose file name (lower
#                                   case, as Wine names the window class) is CLASS; prints its id
#   va_wait_title TITLE             waits for a visible window titled exactly TITLE (ASCII); prints its id
#   va_title WID                    prints the window's title as the window manager reads it (UTF-8)
#   va_key WID KEY...               gives WID the focus and types xdotool key names
#   va_wait_exit [SECONDS]          waits for VA_PID to end; sets VA_STATUS
#   va_wait_gone WID                waits for the window to be destroyed or hidden
#   va_install SETUP.exe            the whole install by keys: Next, accept, Next, Yes, OK
#   va_host_path WINPATH            the host path of a C: path of the prefix

: "${SETUP_WINE_TEMPLATE:?source .ci/wine-env.sh first}"
VA_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
VA_WM_PROPERTY=$VA_DIR/../e2e/wm_property.py
VA_TMP=$(mktemp -d /tmp/setup-vizaru.XXXXXX)
VA_XVFB_PID=""
VA_PID=""
VA_STATUS=""
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

va_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

va_cleanup() {
  if [ -n "$VA_PID" ] && kill -0 "$VA_PID" 2>/dev/null; then kill "$VA_PID" 2>/dev/null || true; fi
  if [ -n "${WINEPREFIX:-}" ] && [ "${WINEPREFIX#"$VA_TMP"}" != "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "$VA_XVFB_PID" ]; then
    kill "$VA_XVFB_PID" 2>/dev/null || true
    wait "$VA_XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$VA_TMP"
}
trap va_cleanup EXIT

va_prefix() {
  local user=${SETUP_WINE_USER:-$(id -un)} entry
  # As tests/wine/run.sh does: the files Wine never changes are linked, the registry files copied.
  if cp -al "$SETUP_WINE_TEMPLATE/prefix" "$VA_TMP/prefix" 2>/dev/null; then
    for entry in "$SETUP_WINE_TEMPLATE"/prefix/*.reg; do cp --remove-destination "$entry" "$VA_TMP/prefix/${entry##*/}"; done
  else
    rm -rf "$VA_TMP/prefix"
    cp -a "$SETUP_WINE_TEMPLATE/prefix" "$VA_TMP/prefix"
  fi
  # The template's Desktop, Documents and the like are links to the template's own home: a
  # shortcut made on this desktop would land there, shared by every copy. Real folders instead.
  VA_USER_DIR=$VA_TMP/prefix/drive_c/users/$user
  for entry in "$VA_USER_DIR"/*; do
    if [ -L "$entry" ]; then rm "$entry" && mkdir "$entry"; fi
  done
  VA_DRIVE_C=$VA_TMP/prefix/drive_c
  mkdir -p "$VA_TMP/home"
  export WINEPREFIX=$VA_TMP/prefix HOME=$VA_TMP/home
  # A persistent server started with its output gone, so that nobody waits on its pipes.
  wineserver -p0 >/dev/null 2>&1 </dev/null || true
}

va_display() {
  local fifo="$VA_TMP/displayfd" n="" i
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >"$VA_TMP/xvfb.log" 2>&1 &
  VA_XVFB_PID=$!
  if ! read -r -t 30 n <"$fifo" || ! [[ "$n" =~ ^[0-9]+$ ]]; then
    cat "$VA_TMP/xvfb.log" >&2 || true
    va_fail "no virtual display could be started"
  fi
  export DISPLAY=":$n"
  for i in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  va_fail "virtual display $DISPLAY does not answer"
}

va_wine() {
  /usr/lib/wine/wine64 "$@" </dev/null
}

va_start() {
  /usr/lib/wine/wine64 "$@" </dev/null >"$VA_TMP/stdout" 2>"$VA_TMP/stderr" &
  VA_PID=$!
}

va_wait_window() {
  local class=$1 wid="" i
  for i in $(seq 300); do
    wid=$(xdotool search --onlyvisible --classname "^$class\$" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    if [ -n "$VA_PID" ] && ! kill -0 "$VA_PID" 2>/dev/null; then va_fail "the program ended before a window of $class appeared"; fi
    sleep 0.1
  done
  [ -n "$wid" ] || va_fail "no window of $class within 30 s"
  echo "$wid"
}

va_wait_title() {
  local title=$1 wid="" i pattern
  pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
  for i in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    if [ -n "$VA_PID" ] && ! kill -0 "$VA_PID" 2>/dev/null; then va_fail "the program ended before a window \"$title\" appeared"; fi
    sleep 0.1
  done
  [ -n "$wid" ] || va_fail "no window titled \"$title\" within 30 s"
  echo "$wid"
}

va_title() {
  python3 "$VA_WM_PROPERTY" "$1" _NET_WM_NAME || va_fail "cannot read the title of window $1"
}

va_key() {
  local wid=$1
  shift
  xdotool windowfocus --sync "$wid" key --clearmodifiers "$@" || va_fail "cannot type $* into window $wid"
}

va_wait_exit() {
  local seconds=${1:-10} i
  for i in $(seq $((seconds * 10))); do
    kill -0 "$VA_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$VA_PID" 2>/dev/null && va_fail "the program still runs after $seconds s"
  VA_STATUS=0
  wait "$VA_PID" || VA_STATUS=$?
  VA_PID=""
}

# Wine keeps the X window of a hidden window, unmapped: gone means destroyed or no longer viewable.
va_wait_gone() {
  local i
  for i in $(seq 100); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
    sleep 0.1
  done
  va_fail "window $1 is still shown after 10 s"
}

va_install() {
  local setup=$1 window agreement shortcuts
  va_start "$setup"
  window=$(va_wait_title "$(basename "$setup" .exe)")
  # Next; in the agreement the focus starts in the text: Tab Tab reaches "Do not accept", Left
  # chooses "Accept", Enter presses Next; Enter is Yes in the shortcut dialog, then OK.
  va_key "$window" Return
  agreement=$(va_wait_title "Licence agreement")
  va_key "$agreement" Tab Tab Left Return
  shortcuts=$(va_wait_title "Shorcut")
  va_key "$shortcuts" Return
  va_wait_gone "$shortcuts"
  va_key "$window" Return
  va_wait_exit 30
  [ "$VA_STATUS" = 0 ] || va_fail "the installer ended with status $VA_STATUS"
}

va_host_path() {
  local path=$1
  case $path in
    [Cc]:\\*) path=${path:3} ;;
    *) va_fail "$path is not on drive C:" ;;
  esac
  printf '%s/%s\n' "$VA_DRIVE_C" "${path//\\//}"
}
