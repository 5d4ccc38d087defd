#!/usr/bin/env bash
# The whole install under Wine, driven by keys only. The default installer: Next, "Accept" and Next
# in the agreement (the installer window disabled while it is open), Yes in the shortcut dialog, OK;
# then the payload is in drive_c with the language modules renamed and file.lst gone, Wine's reg
# shows the value and both shortcuts read back with lnkinfo. A payload of odd names and sizes packed
# into the same program installs byte for byte, the shortcut dialog answered No. Declining the
# agreement (Esc on Cancel, or its close box) and leaving by Esc writes nothing.
set -euo pipefail
E2E_BUILD=${1:?Windows build folder}
source "$(dirname "$0")/lib.sh"
sources=$(cd "$(dirname "$0")/../../.." && pwd)
program="$E2E_BUILD/_setup.exe"
pack=${SETUP_HOST_PACK:-$sources/build/setup-pack}
for file in "$program" "$pack"; do [ -f "$file" ] || e2e_fail "$file is missing"; done
folder='c:\Program Files\Ravok\TORVANE'

# Checks the target folder against a payload folder: every entry of its list but file.lst, the two
# language modules under their new names, nothing else.
expect_installed() {
  local payload=$1 target=$2 count=0 entry installed
  [ -d "$target" ] || e2e_fail "no target folder $target"
  while IFS= read -r entry; do
    entry=${entry%$'\r'}
    [ "$entry" = file.lst ] && continue
    case ${entry,,} in
      vizaru.ru) installed=vizarU.dll ;;
      zentax.ru) installed=ZentaX.dll ;;
      *) installed=$entry ;;
    esac
    installed=${installed//\\//}
    cmp -s "$payload/${entry//\\//}" "$target/$installed" || e2e_fail "$installed differs from the payload's $entry"
    count=$((count + 1))
  done < <(sed '$d' "$payload/file.lst")
  [ "$(find "$target" -type f | wc -l)" = "$count" ] || e2e_fail "the folder holds other files: $(find "$target" -type f)"
  [ -z "$(find "$target" -iname '*.ru' -o -iname file.lst)" ] || e2e_fail "a .ru file or file.lst is left"
  E2E_INSTALLED=$count
}

expect_value() {
  local values
  values=$(e2e_locales)
  grep -qiF "$folder\\vizarU.exe    REG_SZ    DLL" <<<"$values" || e2e_fail "Wine's reg shows no language value: $values"
}

e2e_start_display

# --- 1. The default installer, accepting everything.
e2e_fresh_prefix
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")
e2e_key "$window" Return
agreement=$(e2e_wait_window "Licence agreement")
read -r _ _ _ _ _ _ _ enabled _ <<<"$(e2e_info _setup | head -1)"
[ "$enabled" = 0 ] || e2e_fail "the installer window takes input under the agreement"
read -r _ width height _ _ _ _ enabled _ owner _ <<<"$(e2e_info "Licence agreement")"
[ "$enabled" = 1 ] || e2e_fail "the agreement is disabled"
e2e_key "$agreement" Tab Tab Left Return
shortcuts=$(e2e_wait_window "Shorcut")
e2e_wait_gone "$agreement"
e2e_key "$shortcuts" Return
e2e_wait_gone "$shortcuts"
read -r _ _ _ _ _ _ _ enabled _ <<<"$(e2e_info _setup | head -1)"
[ "$enabled" = 1 ] || e2e_fail "the installer window stayed disabled"
e2e_key "$window" Return
e2e_wait_exit 15
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after OK"
expect_installed "$E2E_BUILD/windows-payload" "$E2E_DRIVE_C/Program Files/Ravok/TORVANE"
expect_value
for link in "$E2E_DESKTOP/VizarU.lnk" "$E2E_PROGRAMS/Ravok/VizarU.lnk"; do
  [ -f "$link" ] || e2e_fail "no shortcut $link"
  [ "$(e2e_link_field "$link" 'Local path')" = "$folder\\VizarU.exe" ] || e2e_fail "$link starts \"$(e2e_link_field "$link" 'Local path')\""
  [ "$(e2e_link_field "$link" 'Working directory')" = "$folder" ] || e2e_fail "$link works in \"$(e2e_link_field "$link" 'Working directory')\""
done
echo "ok: installed $E2E_INSTALLED files by keys, the value and both shortcuts; the window was disabled under the agreement"

# --- 2. A payload of odd names and sizes, packed into the Windows installer; no shortcuts.
odd="$E2E_TMP/odd"
mkdir -p "$odd/Sub Dir/deeper" "$odd/x.y"
python3 - "$odd" <<'PY'
import os, sys
out = sys.argv[1]
sizes = {"empty.dat": 0, "one.bin": 1, "a b c.txt": 4095, "UPPER.TXT": 4096, "semi;colon(1).dat": 65537,
         "Sub Dir\\deeper\\#hash & more.bin": 3 * 1024 * 1024 + 1, "x.y\\z.": 7, "vizarU.ru": 999, "ZentaX.RU": 12345,
         "VizarU.exe": 100000}
for name, size in sizes.items():
    path = os.path.join(out, *name.split("\\"))
    with open(path, "wb") as f:
        f.write(bytes((i * 131 + len(name)) & 0xFF for i in range(size)))
with open(os.path.join(out, "file.lst"), "wb") as f:
    f.write("".join(n + "\r\n" for n in list(sizes) + ["file.lst", "2.0.1"]).encode("ascii"))
PY
# A name that Windows keeps without its trailing dot is not one a payload can have: drop it.
rm "$odd/x.y/z."
sed -i '/^x\.y\\z\.\r$/d' "$odd/file.lst"
"$pack" --base "$program" --payload "$odd" --out "$E2E_TMP/odd.exe" >/dev/null || e2e_fail "the packer refused the odd payload"
e2e_fresh_prefix
e2e_start_program "$E2E_TMP/odd.exe" "_setup.exe"
window=$(e2e_wait_window "_setup")
e2e_accept "$window"
e2e_key "$E2E_SHORTCUTS" Escape  # No
e2e_wait_gone "$E2E_SHORTCUTS"
e2e_key "$window" Return
e2e_wait_exit 15
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after OK"
expect_installed "$odd" "$E2E_DRIVE_C/Program Files/Ravok/TORVANE"
expect_value
if find "$E2E_DESKTOP" "$E2E_PROGRAMS" -iname '*.lnk' | grep -q .; then e2e_fail "No made a shortcut"; fi
echo "ok: $E2E_INSTALLED odd items byte for byte; No made no shortcut"

# --- 3. Decline, then leave: nothing is written.
e2e_fresh_prefix
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")
e2e_key "$window" Return
agreement=$(e2e_wait_window "Licence agreement")
# Esc belongs to the text while it has the focus; Tab moves to Cancel first.
e2e_key "$agreement" Tab Escape
e2e_wait_gone "$agreement"
# The agreement's close box counts as Cancel too.
e2e_key "$window" Return
agreement=$(e2e_wait_window "Licence agreement")
e2e_close_box "$agreement"
e2e_wait_gone "$agreement"
e2e_key "$window" Escape
e2e_wait_exit 15
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after declining"
e2e_installed_nothing
echo "ok: declined by Esc and by the close box, left by Esc, nothing written"
