#!/usr/bin/env bash
# The unattended install of the real Windows program under Wine, its command line taken from the
# process: /S installs the whole payload, the value and both shortcuts with exit status 0, into the
# default folder and into a folder of spaces given unquoted after /D=; /NOSHORTCUTS makes none and
# an unknown argument is named in the log; each failure made for real gives its exit code and its
# log line (a read-only leftover, a folder below a file, a key that cannot be created, a full disk,
# a damaged installer); the payload packed with --compress installs the same, and a flipped byte in
# its compressed stream stops the copy at its entry; /S with /? ends with 0. No window is mapped by any of
# these runs (every map on the screen is recorded); then /? alone shows the usage in a box, the one
# window mapped.
set -euo pipefail
E2E_BUILD=${1:?Windows build folder}
source "$(dirname "$0")/lib.sh"
sources=$(cd "$(dirname "$0")/../../.." && pwd)
program="$E2E_BUILD/_setup.exe"
bare="$E2E_BUILD/setup-bare.exe"
pack=${SETUP_HOST_PACK:-$sources/build/setup-pack}
for file in "$program" "$bare" "$pack"; do [ -f "$file" ] || e2e_fail "$file is missing"; done
default='c:\Program Files\Ravok\TORVANE'
payload="$E2E_BUILD/windows-payload"

e2e_start_display
e2e_watch_maps
maps=$E2E_MAPS

# Runs a copy of the installer EXE under Wine with the arguments as separate words (Wine joins them
# with single spaces into the process's command line); sets status. The log goes to C:\install.log.
run() {
  local exe=$1 copy
  shift
  copy=$(e2e_place "$exe" _setup.exe)
  status=0
  e2e_as_user timeout 120 "$(e2e_loader "$exe")" "$copy" "$@" </dev/null >"$E2E_TMP/out" 2>"$E2E_STDERR" || status=$?
  [ "$status" != 124 ] || e2e_fail "$*: still running after 120 s"
  log="$E2E_DRIVE_C/install.log"
}

# The log's lines without their CR.
log_lines() { tr -d '\r' <"$log"; }

expect_line() {
  log_lines | grep -qxF "$1" || e2e_fail "no line \"$1\" in the log: $(log_lines)"
}

# The whole payload in the folder with its modules renamed, each "Written:" line of the log against
# the size on disk, the value in Wine's registry, and the shortcuts (yes or no).
expect_install() {
  local folder=$1 shortcuts=$2 target entry installed count=0
  target=$(e2e_host_path "$folder")
  while IFS= read -r entry; do
    entry=${entry%$'\r'}
    if [ "$entry" = file.lst ]; then
      # Written like any entry, then deleted again.
      [ ! -e "$target/file.lst" ] || e2e_fail "file.lst is left"
      expect_line "Written: file.lst ($(stat -c %s "$payload/file.lst") bytes)"
      count=$((count + 1))
      continue
    fi
    case ${entry,,} in
      vizaru.ru) installed=vizarU.dll ;;
      zentax.ru) installed=ZentaX.dll ;;
      *) installed=$entry ;;
    esac
    installed=${installed//\\//}
    cmp -s "$payload/${entry//\\//}" "$target/$installed" || e2e_fail "$installed differs from the payload's $entry"
    expect_line "Written: $entry ($(stat -c %s "$target/$installed") bytes)"
    count=$((count + 1))
  done < <(sed '$d' "$payload/file.lst")
  [ "$(log_lines | grep -c '^Written: ')" = "$count" ] || e2e_fail "the log names another number of files than $count"
  e2e_locales | grep -qiF "$folder\\vizarU.exe    REG_SZ    DLL" || e2e_fail "Wine's reg shows no value for $folder"
  expect_line "Registry value HKEY_CURRENT_USER\\SOFTWARE\\Borland\\Locales \"$folder\\vizarU.exe\" = \"DLL\": written"
  if [ "$shortcuts" = yes ]; then
    for link in "$E2E_DESKTOP/VizarU.lnk" "$E2E_PROGRAMS/Ravok/VizarU.lnk"; do
      [ -f "$link" ] || e2e_fail "no shortcut $link"
      [ "$(e2e_link_field "$link" 'Local path')" = "$folder\\VizarU.exe" ] || e2e_fail "$link starts \"$(e2e_link_field "$link" 'Local path')\""
    done
    [ "$(log_lines | grep -c '^Shortcut .*VizarU.lnk: saved$')" = 2 ] || e2e_fail "the log does not name both shortcuts: $(log_lines)"
  elif find "$E2E_DESKTOP" "$E2E_PROGRAMS" -iname '*.lnk' | grep -q .; then
    e2e_fail "a shortcut was made with /NOSHORTCUTS"
  fi
  expect_line "Target folder: $folder"
  expect_line "Outcome: VIZARU installed successfully."
  expect_line "Exit code: 0"
  echo "ok: $count files, the value$([ "$shortcuts" = yes ] && echo ', both shortcuts') in $folder"
}

# --- Successful installs.
e2e_fresh_prefix
run "$program" /S '/LOG=C:\install.log'
[ "$status" = 0 ] || e2e_fail "/S: exit status $status: $(log_lines 2>&1)"
expect_install "$default" yes

e2e_fresh_prefix
run "$program" /S '/LOG=C:\install.log' '/D=C:\Some' Folder With Spaces
[ "$status" = 0 ] || e2e_fail "/S /D=: exit status $status: $(log_lines 2>&1)"
expect_install 'C:\Some Folder With Spaces' yes

e2e_fresh_prefix
run "$program" unknown-argument /s /noshortcuts '/LOG=C:\install.log'
[ "$status" = 0 ] || e2e_fail "/NOSHORTCUTS: exit status $status"
expect_install "$default" no
expect_line "Ignored argument: unknown-argument"

# The same payload packed with --compress installs the same files; a flipped byte in its shared
# stream fails the copy at an entry, never a success.
"$pack" --base "$program" --payload "$payload" --compress --out "$E2E_TMP/compressed.exe" >/dev/null ||
  e2e_fail "the packer refused to compress the payload"
e2e_fresh_prefix
run "$E2E_TMP/compressed.exe" /S '/LOG=C:\install.log'
[ "$status" = 0 ] || e2e_fail "/S, compressed: exit status $status: $(log_lines 2>&1)"
expect_install "$default" yes
# Debian's python3 carries pefile (package python3-pefile).
/usr/bin/python3 - "$E2E_TMP/compressed.exe" "$E2E_TMP/damaged.exe" <<'PY' || e2e_fail "no shared stream in the compressed installer"
import sys, pefile
pe = pefile.PE(sys.argv[1])
at = [pe.get_offset_from_rva(n.directory.entries[0].data.struct.OffsetToData)
      for t in pe.DIRECTORY_ENTRY_RESOURCE.entries for n in t.directory.entries if str(n.name) == "PAYLOAD.1"][0]
data = bytearray(open(sys.argv[1], "rb").read())
data[at + 40] ^= 0x10
open(sys.argv[2], "wb").write(data)
PY
e2e_fresh_prefix
run "$E2E_TMP/damaged.exe" /S '/LOG=C:\install.log'
# The first entries are in the stream, so the copy stops before the language modules are written
# and the outcome is the language one, as for any copy failure that comes before them.
[ "$status" = 3 ] || e2e_fail "a damaged compressed stream: exit status $status, not 3: $(log_lines 2>&1)"
log_lines | grep -Eq '^Not written: .* \((its compressed bytes are damaged|its bytes differ from the installer.s digest)\)$' ||
  e2e_fail "no failed entry in the log: $(log_lines)"
echo "ok: compressed: installed; damaged: exit status 3, $(log_lines | grep '^Not written')"

# --- Failures, each made for real: the exit code and the log's line.
# A read-only leftover library: the language failure.
e2e_fresh_prefix
target=$(e2e_host_path "$default")
e2e_as_user bash -c 'mkdir -p "$1" && echo old >"$1/VizarU.dll" && chmod 0444 "$1/VizarU.dll"' _ "$target"
run "$program" /S '/LOG=C:\install.log'
[ "$status" = 3 ] || e2e_fail "read-only VizarU.dll: exit status $status, not 3"
expect_line "Rename $default\\vizarU.ru to $default\\vizarU.dll: failed (already exists)"
expect_line "Exit code: 3"
echo "ok: read-only leftover: exit status 3"

# A target folder below a file: the folder error, in the log instead of a box.
e2e_fresh_prefix
e2e_as_user bash -c 'echo x >"$1/file"' _ "$E2E_DRIVE_C"
run "$program" /S '/LOG=C:\install.log' '/D=C:\file\sub'
[ "$status" = 5 ] || e2e_fail "a folder below a file: exit status $status, not 5"
expect_line 'Folder not created: C:\file\sub'
expect_line 'Message box "Error": Unable to create folder: C:\file\sub.  / Chose another one.'
echo "ok: uncreatable folder: exit status 5, the box's text in the log"

# A registry key that cannot be created: "SOFTWARE\Borland" made volatile (it lives as long as the
# prefix's wineserver), under which no lasting key may be made.
cat >"$E2E_TMP/volatile.c" <<'C'
#include <windows.h>
int main(void) {
  HKEY key;
  return (int)RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Borland", 0, NULL, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, NULL, &key, NULL);
}
C
x86_64-w64-mingw32-gcc -o "$E2E_TMP/volatile.exe" "$E2E_TMP/volatile.c" -ladvapi32 || e2e_fail "cannot build the volatile key's helper"
chmod 755 "$E2E_TMP/volatile.exe"
e2e_fresh_prefix
e2e_as_user /usr/lib/wine/wine64 "$E2E_TMP/volatile.exe" </dev/null >/dev/null 2>&1 || e2e_fail "no volatile key SOFTWARE\Borland"
run "$program" /S '/LOG=C:\install.log'
[ "$status" = 4 ] || e2e_fail "a key that cannot be created: exit status $status, not 4: $(log_lines 2>&1)"
expect_line "Registry value HKEY_CURRENT_USER\\SOFTWARE\\Borland\\Locales \"$default\\vizarU.exe\" = \"DLL\": failed"
expect_line "Outcome: Errors encountered during creating registry keys. Setup failed."
echo "ok: registry: exit status 4"

# A full disk (the process's file size limit, its signal ignored) while a large item is written
# after the language modules: the copy failure.
full="$E2E_TMP/full"
mkdir -p "$full"
cp "$payload/vizarU.ru" "$payload/ZentaX.RU" "$payload/VizarU.exe" "$full/"
head -c 300000 /dev/zero >"$full/big.bin"
printf 'vizarU.ru\r\nZentaX.RU\r\nVizarU.exe\r\nbig.bin\r\n3.1\r\n' >"$full/file.lst"
"$pack" --base "$program" --payload "$full" --out "$E2E_TMP/full.exe" >/dev/null || e2e_fail "the packer refused the payload"
e2e_fresh_prefix
copy=$(e2e_place "$E2E_TMP/full.exe" _setup.exe)
status=0
e2e_as_user bash -c 'trap "" XFSZ; exec prlimit --fsize=131072 "$@"' _ "$(e2e_loader "$program")" "$copy" /S '/LOG=C:\install.log' \
  </dev/null >/dev/null 2>"$E2E_STDERR" || status=$?
log="$E2E_DRIVE_C/install.log"
[ "$status" = 2 ] || e2e_fail "a full disk: exit status $status, not 2: $(log_lines 2>&1)"
log_lines | grep -q '^Not written: big.bin (write failed after ' || e2e_fail "no failed entry in the log: $(log_lines)"
expect_line "Outcome: Errors encountered during copying. Setup failed."
echo "ok: full disk: exit status 2, $(log_lines | grep '^Not written')"

# A damaged installer (the program without its resources): no box, its own code.
e2e_fresh_prefix
run "$bare" /S '/LOG=C:\install.log'
[ "$status" = 6 ] || e2e_fail "a damaged installer: exit status $status, not 6"
log_lines | grep -q '^Message box ".*is damaged or incomplete\.$' || e2e_fail "no damaged-installer line: $(log_lines)"
expect_line "Exit code: 6"
echo "ok: damaged installer: exit status 6"

# /S with /? : the usage nowhere to be seen, status 0.
run "$program" /S '/?'
[ "$status" = 0 ] || e2e_fail "/S /?: exit status $status"

if grep -q 'MapNotify' "$maps"; then e2e_fail "a window was mapped during an unattended run: $(grep -A3 MapNotify "$maps" | head -8)"; fi
echo "ok: no window mapped by any /S run"

# --- /? alone: the usage in a box, status 0 once it is answered.
e2e_fresh_prefix
copy=$(e2e_place "$program" _setup.exe)
e2e_user_command
"${E2E_USER_COMMAND[@]}" "$(e2e_loader "$program")" "$copy" '/?' 2>"$E2E_STDERR" </dev/null &
E2E_PID=$!
box=$(e2e_wait_window "_setup")
xdotool key Return
e2e_wait_exit 15
[ "$E2E_STATUS" = 0 ] || e2e_fail "/?: exit status $E2E_STATUS"
e2e_installed_nothing
# The watcher saw the box: it would have seen a window of the runs before.
grep -q 'MapNotify' "$maps" || e2e_fail "the watcher saw no window mapped, not even the usage box"
echo "ok: /? shows the usage in a box, exit status 0"
