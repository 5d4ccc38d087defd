#!/usr/bin/env bash
# A failure at start-up (an installer whose payload list is empty) shows the default error box on
# a real display before the installer window: titled with the application's title, centred, taking
# the keyboard; Enter closes it and the window opens all the same, and Esc then ends the program.
# An installer cut short or with a damaged resource table shows the box alone: Enter ends the
# program with a failure status, no window opens and nothing is installed.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build folder}
sources=$(cd "$(dirname "$0")/../.." && pwd)
for file in _setup setup-bare setup-pack; do [ -x "$build/$file" ] || e2e_fail "$build/$file is missing"; done

mkdir -p "$E2E_TMP/payload"
: >"$E2E_TMP/payload/file.lst"
"$build/setup-pack" --base "$build/setup-bare" --resources "$sources/resources/forms" --payload "$E2E_TMP/payload" \
  --out "$E2E_TMP/empty-list" --unchecked >/dev/null || e2e_fail "the packer refused the empty list"

e2e_start_display
e2e_fresh_root
# The caption keeps the name up to its last "."; the application's title, which the box bears,
# ends at the first "." and is lower case after the first letter.
e2e_start_program "$E2E_TMP/empty-list" "Setup.RU.exe"
box=$(e2e_wait_window "Setup")
[ -z "$(xdotool search --onlyvisible --name '^Setup\.RU$' 2>/dev/null || true)" ] || e2e_fail "the window opened before the error box was answered"
read -r width height <<<"$(e2e_client_size "$box")"
[ "$width" -lt 555 ] && [ "$height" -lt 316 ] || e2e_fail "the error box is $width x $height"
x=$(xwininfo -id "$box" | awk '/Absolute upper-left X/ {print $4}')
[ $((x + width / 2)) -ge 510 ] && [ $((x + width / 2)) -le 514 ] || e2e_fail "the error box is not centred: left $x, width $width"

# Enter goes to the box by itself: the box has the keyboard without a click.
xdotool key Return
window=$(e2e_wait_window "Setup.RU")
e2e_expect_gone "$box"
e2e_key "$window" Escape
e2e_wait_exit 10
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS"
e2e_installed_nothing
echo "ok: error box $width x $height before the window; Enter, then Esc ended the program"

size=$(stat -c %s "$build/_setup")
head -c $((size - 1)) "$build/_setup" >"$E2E_TMP/cut-by-one"
# Half-way through what the packer added to the program: a cut inside the program's own code is
# the system loader's to refuse, before any code of ours runs.
image=$(stat -c %s "$build/setup-bare")
head -c $(((image + size) / 2)) "$build/_setup" >"$E2E_TMP/cut-in-half"
# The entry count in the trailer (third of its five 8-byte fields) made far too large.
cp "$build/_setup" "$E2E_TMP/damaged-table"
printf '\x10' | dd of="$E2E_TMP/damaged-table" bs=1 seek=$((size - 16 + 3)) conv=notrunc status=none
chmod +x "$E2E_TMP/cut-by-one" "$E2E_TMP/cut-in-half"
for broken in cut-by-one cut-in-half damaged-table; do
  e2e_fresh_root
  e2e_start_program "$E2E_TMP/$broken" "Setup.RU.exe"
  box=$(e2e_wait_window "Setup")
  read -r width height <<<"$(e2e_client_size "$box")"
  [ "$width" -lt 555 ] && [ "$height" -lt 316 ] || e2e_fail "$broken: the error box is $width x $height"
  xdotool key Return
  e2e_wait_exit 10
  [ "$E2E_STATUS" != 0 ] || e2e_fail "$broken: exit status 0"
  [ -z "$(xdotool search --name '^Setup\.RU$' 2>/dev/null || true)" ] || e2e_fail "$broken: the installer window was made"
  e2e_installed_nothing
  echo "ok: $broken: the error box alone, then exit status $E2E_STATUS"
done
