#!/usr/bin/env bash
# Writes docs-style PNG screenshots of the installed application under Wine, for people to look
# at: the payload installed by keys with the packed _setup.exe, then VizarU.exe started from the
# installed folder, in Russian (application-ru.png), and a copy of it elsewhere, in English
# (application-en.png). Needs Xvfb, xdotool and ImageMagick, and the Windows build.
#
#   bash tests/wine/vizaru_screenshot.sh OUTPUT_FOLDER [BUILD_FOLDER (default build-win64)]
set -euo pipefail
sources=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mkdir -p "${1:?usage: vizaru_screenshot.sh OUTPUT_FOLDER [BUILD_FOLDER]}" && cd "$1" && pwd)
build=$(cd "${2:-$sources/build-win64}" && pwd)
[ -n "${SETUP_WINE_TEMPLATE:-}" ] || source "$sources/.ci/wine-env.sh"
user=${SETUP_WINE_USER:-$(id -un)}
if [ "$(id -u)" -eq 0 ] && [ "$user" != root ]; then
  # The Wine user writes into a folder of its own; the pictures are moved out at the end.
  shots=$(mktemp -d /tmp/setup-shots.XXXXXX)
  chown "$user" "$shots"
  runuser -u "$user" -- env "PATH=$PATH" SETUP_WINE_TEMPLATE="$SETUP_WINE_TEMPLATE" \
    SETUP_WINE_USER="$user" VA_QUIET=1 bash "$0" "$shots" "$build"
  for file in "$shots"/*.png; do cp "$file" "$out/" && echo "$out/${file##*/}"; done
  rm -rf "$shots"
  exit 0
fi
source "$sources/tests/wine/vizaru_lib.sh"
[ -f "$build/_setup.exe" ] || va_fail "$build/_setup.exe is missing: build first (bash .ci/build-windows)"

va_prefix
va_display
va_install "$build/_setup.exe"
target=$(va_host_path 'C:\Program Files\Ravok\TORVANE')
cp -r "$target" "$(va_host_path 'C:\TORVANE copy')"

# file name          program
shots=(
  'application-ru.png C:\Program Files\Ravok\TORVANE\VizarU.exe'
  'application-en.png C:\TORVANE copy\VizarU.exe'
)
for row in "${shots[@]}"; do
  read -r file program <<<"$row"
  va_start "$program"
  wid=$(va_wait_window vizaru.exe)
  sleep 0.5  # the first paint
  import -window "$wid" "$out/$file" || va_fail "cannot take a screenshot of window $wid"
  va_key "$wid" Escape
  va_wait_exit 10
  [ -n "${VA_QUIET:-}" ] || echo "$out/$file"
done
