#!/usr/bin/env bash
# Writes a PNG screenshot of each window of the installer into the folder given, for people to
# look at: the installer window as it opens (the real program) and, through build/setup-gallery,
# the window with the gauge part of the way, the agreement, the shortcut dialog, the folder picker,
# the folder error and the default error box. Needs Xvfb, xdotool and ImageMagick (bash .ci/deps.sh installs them).
#
#   bash tests/screenshots.sh OUTPUT_FOLDER [BUILD_FOLDER]
set -euo pipefail
out=${1:?usage: tests/screenshots.sh OUTPUT_FOLDER [BUILD_FOLDER]}
build=${2:-$(dirname "$0")/../build}
source "$(dirname "$0")/e2e/lib.sh"
mkdir -p "$out"
for file in _setup setup-gallery; do
  [ -x "$build/$file" ] || e2e_fail "$build/$file is missing: build first (bash .ci/build)"
done

e2e_start_display

# file name            program        argument   window title
shots=(
  "installer.png       _setup         -          _setup"
  "progress.png        setup-gallery  progress   Setup.Gallery"
  "agreement.png       setup-gallery  agreement  Licence agreement"
  "shortcut.png        setup-gallery  shortcut   Shorcut"
  "picker.png          setup-gallery  folder     Select Directory"
  "error.png           setup-gallery  error      Error"
  "exception.png       setup-gallery  exception  Setup"
)
for row in "${shots[@]}"; do
  read -r file program argument title <<<"$row"
  e2e_fresh_root
  dir=$(mktemp -d "$E2E_TMP/bin.XXXXXX")
  # The gallery runs as Setup.Gallery.exe: its windows are captioned "Setup.Gallery" and its
  # error boxes titled "Setup", so that each title names one window.
  name=$([ "$program" = _setup ] && echo _setup || echo Setup.Gallery.exe)
  cp "$build/$program" "$dir/$name"
  : >"$E2E_STDERR"
  if [ "$argument" = - ]; then "$dir/$name" 2>"$E2E_STDERR" & else "$dir/$name" "$argument" 2>"$E2E_STDERR" & fi
  E2E_PID=$!
  wid=$(e2e_wait_window "$title")
  sleep 0.3  # the first paint
  e2e_screenshot "$wid" "$out/$file"
  kill "$E2E_PID" 2>/dev/null || true
  wait "$E2E_PID" 2>/dev/null || true
  E2E_PID=""
  echo "$out/$file"
done
