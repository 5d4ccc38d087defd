#!/usr/bin/env python3
"""Writes the payload folders the Windows tests install, into the folder given.

install/: a text, a 0-byte item, an item of 40 MiB and files in sub-folders.
missing/: a list that names an item the folder lacks (packed with --unchecked).
"""
import os
import sys

out = sys.argv[1]


def write(folder, relative, data):
    path = os.path.join(out, folder, *relative.split("\\"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def listing(folder, entries, version):
    write(folder, "file.lst", "".join(e + "\r\n" for e in entries + [version]).encode("ascii"))


# A pattern that no shifted or truncated copy matches by chance.
large = bytes((i * 7 + (i >> 12)) & 0xFF for i in range(40 << 20))
install = {
    "readme.txt": b"Read me first.\r\n",
    "empty.dat": b"",
    "Data\\large.bin": large,
    "Data\\Deeper\\note-1.txt": b"deep",
}
for entry, data in install.items():
    write("install", entry, data)
listing("install", list(install), "3.1")

write("missing", "here.txt", b"here")
listing("missing", ["here.txt", "gone.txt", "after.txt"], "3.1")
write("missing", "after.txt", b"after")
