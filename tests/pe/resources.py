"""Prints what pefile, a reader independent of the packer, finds in a Windows executable: one line
per resource "TYPE NAME LANGUAGE CODEPAGE SIZE FNV1A" (names as "#N" or text), then the checksum
check, the section count, SizeOfImage, where the last section starts in the file, one line per
resource "data TYPE NAME LANGUAGE AT" with the file offset of its data entry, and the version
block's values when there is one."""
import sys

import pefile


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def ident(entry):
    return str(entry.name) if entry.name is not None else "#%d" % entry.id


pe = pefile.PE(sys.argv[1])
for t in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
    type_text = str(t.name) if t.name is not None else str(t.id)
    for n in t.directory.entries:
        for lang in n.directory.entries:
            d = lang.data.struct
            data = pe.get_data(d.OffsetToData, d.Size)
            print("%s %s %d %d %d %08x" % (type_text, ident(n), lang.id, d.CodePage, d.Size, fnv1a(data)))
print("checksum", "ok" if pe.verify_checksum() else "bad")
print("sections", len(pe.sections))
print("image", pe.OPTIONAL_HEADER.SizeOfImage)
print("last-section-offset", pe.sections[-1].PointerToRawData)
for t in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
    type_text = str(t.name) if t.name is not None else str(t.id)
    for n in t.directory.entries:
        for lang in n.directory.entries:
            print("data %s %s %d %d" % (type_text, ident(n), lang.id, lang.data.struct.get_file_offset()))
if hasattr(pe, "VS_FIXEDFILEINFO"):
    f = pe.VS_FIXEDFILEINFO[0]
    print("fixed %08x %08x %08x %08x" % (f.FileVersionMS, f.FileVersionLS, f.ProductVersionMS, f.ProductVersionLS))
    for info in getattr(pe, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            for key, value in table.entries.items():
                print("string %s %s=%s" % (table.LangID.decode(), key.decode(), value.decode()))
