#!/usr/bin/env bash
# Damage anywhere in the program's resource directory, not only in its items, is found at start-up:
# a loop in the icon branch, a directory offset outside the section and an item's data entry that
# runs past the section's end each give the "damaged or incomplete" box alone, before any window,
# and Enter ends the program with status 1 and nothing written.
set -euo pipefail
E2E_BUILD=${1:?Windows build folder}
source "$(dirname "$0")/lib.sh"
program="$E2E_BUILD/_setup.exe"
[ -f "$program" ] || e2e_fail "$program is missing"

python3 - "$program" "$E2E_TMP" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
u16 = lambda at: struct.unpack_from("<H", data, at)[0]
u32 = lambda at: struct.unpack_from("<I", data, at)[0]
pe = u32(0x3C)
optional = pe + 24
directories = optional + (112 if u16(optional) == 0x20B else 96)
tree_rva = u32(directories + 16)
table = optional + u16(pe + 20)
for i in range(u16(pe + 6)):
    h = table + 40 * i
    va, raw_size, raw = u32(h + 12), u32(h + 16), u32(h + 20)
    if va <= tree_rva < va + raw_size:
        tree, section_end_rva = raw + tree_rva - va, va + min(u32(h + 8) or raw_size, raw_size)
def entries(directory):
    count = u16(tree + directory + 12) + u16(tree + directory + 14)
    return [tree + directory + 16 + 8 * k for k in range(count)]
def branch(type_id):
    for e in entries(0):
        if u32(e) == type_id:
            return e
    sys.exit("the program has no resources of type %d" % type_id)
def save(name, change):
    copy = bytearray(data)
    change(copy)
    open(sys.argv[2] + "/" + name, "wb").write(copy)
icons = branch(3)
first_icon = entries(u32(icons + 4) & 0x7FFFFFFF)[0]
# The first icon's name entry leads back to the root directory.
save("icon-loop.exe", lambda d: struct.pack_into("<I", d, first_icon + 4, 0x80000000))
# The icon type's directory lies far outside the section.
save("outside.exe", lambda d: struct.pack_into("<I", d, icons + 4, 0x80000000 | 0x7FFFFFF0))
# The first item's data entry says it runs 4 KiB past the section's end.
items = entries(u32(branch(10) + 4) & 0x7FFFFFFF)
language = entries(u32(items[0] + 4) & 0x7FFFFFFF)[0]
data_entry = tree + u32(language + 4)
save("past-end.exe", lambda d: struct.pack_into("<I", d, data_entry + 4, section_end_rva + 4096 - u32(data_entry)))
PY

e2e_start_display
for broken in icon-loop outside past-end; do
  e2e_fresh_prefix
  e2e_start_program "$E2E_TMP/$broken.exe" "Setup.RU.exe"
  box=$(e2e_wait_window "Setup")
  [ -z "$(xdotool search --name '^Setup\.RU$' 2>/dev/null || true)" ] || e2e_fail "$broken: the installer window was made"
  read -r _ width height _ <<<"$(e2e_info Setup)"
  [ "$width" -lt 555 ] && [ "$height" -lt 316 ] || e2e_fail "$broken: the error box is $width x $height"
  xdotool key Return
  e2e_wait_exit 15
  [ "$E2E_STATUS" = 1 ] || e2e_fail "$broken: exit status $E2E_STATUS"
  [ -z "$(xdotool search --name '^Setup\.RU$' 2>/dev/null || true)" ] || e2e_fail "$broken: the installer window was made"
  e2e_installed_nothing
  echo "ok: $broken: the error box alone, then exit status 1"
done
