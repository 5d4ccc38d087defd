# Helpers for end-to-end tests of the real program under a virtual display. Source it from a
# tests/e2e/*_test.sh script (bash, set -euo pipefail); every helper fails the test with a message
# through e2e_fail. What a script starts here is ended when it exits. Call the helpers that print
# as wid=$(e2e_wait_window ...): a plain assignment, so that set -e ends the script on failure.
#
#   e2e_start_display             Xvfb on a display number of its own; exports DISPLAY
#   e2e_watch_maps                records every window mapped from now on in $E2E_MAPS
#   e2e_fresh_root                a new empty SETUP_ROOT (the program's emulated user environment)
#   e2e_start_program EXE [NAME]  runs a copy of EXE named NAME (default: EXE's own name) in the
#                                 background; sets E2E_PID, its stderr goes to $E2E_STDERR
#   e2e_wait_window TITLE         waits for a visible window titled exactly TITLE; prints its id
#   e2e_accept WID                from the installer window WID with the focus on Next: Next, then
#                                 "Accept" and Next in the agreement, by keys; sets E2E_AGREEMENT and
#                                 E2E_SHORTCUTS to the ids of the agreement and the shortcut dialog
#   e2e_key WID KEY...            gives WID the focus and types xdotool key names ("Escape",
#                                 "alt+F4", "Tab", "Return", "alt+n")
#   e2e_type WID TEXT             gives WID the focus and types TEXT character by character
#   e2e_click WID X Y             clicks at X, Y of WID's client area
#   e2e_close_request WID         the window manager's close request (WM_DELETE_WINDOW)
#   e2e_client_size WID           prints "WIDTH HEIGHT" of the client area
#   e2e_screenshot WID FILE       writes a PNG of the window
#   e2e_wait_exit [SECONDS]       waits for the program to end; sets E2E_STATUS to its exit status
#   e2e_expect_gone WID           fails unless the window is gone
#   e2e_wait_gone WID [SECONDS]   waits (default 5 s) for the window to go; fails if it stays
#   e2e_installed_nothing         fails if the root holds a sign of an install (target folder,
#                                 registry value, shortcut files)

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_TMP=$(mktemp -d)
E2E_XVFB_PID=""
E2E_PID=""
E2E_STATUS=""
E2E_STDERR="$E2E_TMP/stderr"
E2E_MAPS="$E2E_TMP/maps"
E2E_WATCHER_PID=""

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -s "$E2E_STDERR" ]; then
    echo "--- program's standard error:" >&2
    cat "$E2E_STDERR" >&2
  fi
  exit 1
}

e2e_cleanup() {
  [ -z "$E2E_WATCHER_PID" ] || kill "$E2E_WATCHER_PID" 2>/dev/null || true
  if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID" 2>/dev/null || true
    wait "$E2E_PID" 2>/dev/null || true
  fi
  if [ -n "$E2E_XVFB_PID" ]; then
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# Records every window mapped on the display from now on in $E2E_MAPS (xev's lines, MapNotify
# among them), for tests that no window may be shown; the cleanup ends the watcher.
e2e_watch_maps() {
  # Line-buffered, so that what it saw is in the file at once.
  stdbuf -oL xev -root -event substructure >"$E2E_MAPS" 2>/dev/null &
  E2E_WATCHER_PID=$!
  sleep 0.3
}

e2e_start_display() {
  # The server picks a free display number itself (-displayfd), so tests running in parallel
  # never share one, and writes it once it accepts connections. -noreset keeps it from resetting,
  # and refusing connections for a moment, whenever its last client disconnects.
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

e2e_fresh_root() {
  export SETUP_ROOT
  SETUP_ROOT=$(mktemp -d "$E2E_TMP/root.XXXXXX")
}

e2e_start_program() {
  local exe=$1 name=${2:-$(basename "$1")}
  local dir
  dir=$(mktemp -d "$E2E_TMP/bin.XXXXXX")
  cp "$exe" "$dir/$name"
  : >"$E2E_STDERR"
  "$dir/$name" 2>"$E2E_STDERR" &
  E2E_PID=$!
}

e2e_wait_window() {
  local title=$1 wid="" i
  # Regular expression characters of the title are matched literally. xdotool reads the title from
  # WM_NAME, where FLTK stores the UTF-8 bytes as if they were Latin-1, so a run of characters
  # outside ASCII matches any run; callers check such a title exactly from _NET_WM_NAME.
  local pattern
  pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$+?(){}|]/\\&/g' | LC_ALL=C sed 's/[\x80-\xff][\x80-\xff]*/.*/g')\$"
  for i in $(seq 100); do
    wid=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    if [ -n "$E2E_PID" ] && ! kill -0 "$E2E_PID" 2>/dev/null; then e2e_fail "the program ended before a window \"$title\" appeared"; fi
    sleep 0.1
  done
  [ -n "$wid" ] || e2e_fail "no window titled \"$title\" within 10 s"
  echo "$wid"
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

e2e_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1 || e2e_fail "cannot click window $1 at $2, $3"
}

e2e_close_request() {
  python3 "$E2E_DIR/wm_close.py" "$1" || e2e_fail "cannot send the close request to window $1"
}

e2e_client_size() {
  xwininfo -id "$1" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}'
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

e2e_expect_gone() {
  xwininfo -id "$1" >/dev/null 2>&1 && e2e_fail "window $1 is still there"
  return 0
}

e2e_installed_nothing() {
  local root=$SETUP_ROOT
  [ -e "$root/drive_c/Program Files/Ravok" ] && e2e_fail "the target folder was created"
  if [ -f "$root/hkcu.reg" ] && grep -qi 'Locales' "$root/hkcu.reg"; then e2e_fail "a language-module value was written"; fi
  if find "$root" -iname '*.lnk' | grep -q .; then e2e_fail "a shortcut file was written"; fi
  return 0
}

e2e_type() {
  xdotool windowfocus --sync "$1" type --clearmodifiers -- "$2" || e2e_fail "cannot type \"$2\" into window $1"
}

e2e_wait_gone() {
  local seconds=${2:-5} i
  for i in $(seq $((seconds * 10))); do
    xwininfo -id "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  e2e_fail "window $1 is still there after $seconds s"
}
