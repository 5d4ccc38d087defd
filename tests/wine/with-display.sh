#!/usr/bin/env bash
# Runs a command with a virtual display of its own (Xvfb on a free display number), for test
# programs that make real windows under Wine. The display is ended with the command.
#
#   tests/wine/with-display.sh COMMAND [ARGS...]
set -uo pipefail
tmp=$(mktemp -d)
fifo="$tmp/displayfd"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
if ! read -r -t 30 n <"$fifo" || ! [[ "$n" =~ ^[0-9]+$ ]]; then
  cat "$tmp/xvfb.log" >&2
  echo "with-display.sh: no virtual display could be started" >&2
  exit 1
fi
export DISPLAY=":$n"
"$@"
