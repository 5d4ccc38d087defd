#!/usr/bin/env python3
"""Rewrites a linked mingw PE program so that its unwind table holds each distinct common entry once.

The assembler gives every inline or template function a table section of its own, and each such
section starts with its own copy of the common entry (CIE); the PE linker joins the sections
without merging anything, so a C++ program carries hundreds of identical copies. This keeps the
first of each kind, points every frame entry (FDE) at it, packs the records that the unwinder
walks (from ___EH_FRAME_BEGIN__ to the zero that ends them) and shortens the section, moving the
file's later sections down; no address of any section changes. Every pointer in the table is
relative to its own place, so each moved one is set again for its new place, and the result is
read back and compared, entry by entry, with what the unwinder read before.

    merge-eh-frame.py PROGRAM.exe
"""
import struct
import sys


class Failure(Exception):
    pass


def leb(data, at):
    """An LEB128 number's bits, their count, and the place after it."""
    value = shift = 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            return value, shift, at


def uleb(data, at):
    value, _, at = leb(data, at)
    return value, at


def sleb(data, at):
    value, bits, at = leb(data, at)
    if value & (1 << (bits - 1)):
        value -= 1 << bits
    return value, at


def pointer_size(encoding):
    # Only the four-byte forms appear in a 32-bit program; an absolute pointer would need a base
    # relocation that moving it breaks, so it is refused.
    if encoding == 0xFF:
        return 0
    if encoding & 0x0F not in (0x03, 0x0B) or encoding & 0x70 not in (0x00, 0x10):
        raise Failure(f"pointer encoding {encoding:#x} is not handled")
    if encoding & 0x70 == 0x00 and encoding & 0x0F in (0x03, 0x0B):
        raise Failure(f"absolute pointer (encoding {encoding:#x}) in the unwind table")
    return 4


def read_relative(data, at, address):
    """The target of a place-relative pointer at data[at], which lies at address; 0 stays 0."""
    raw = struct.unpack_from("<i", data, at)[0]
    return 0 if raw == 0 else (address + raw) & 0xFFFFFFFF


def write_relative(data, at, address, target):
    raw = 0 if target == 0 else (target - address + (1 << 31)) % (1 << 32) - (1 << 31)
    struct.pack_into("<i", data, at, raw)


class Cie:
    def __init__(self, data, start, address, word_at):
        self.start, self.address = start, address
        length = struct.unpack_from("<I", data, start)[0]
        self.end = start + 4 + length
        at = start + 8
        if data[at] != 1:
            raise Failure(f"CIE version {data[at]} at {address:#x}")
        at += 1
        nul = data.index(0, at)
        self.augmentation = data[at:nul].decode("ascii")
        at = nul + 1
        _, at = uleb(data, at)
        _, at = sleb(data, at)
        at += 1  # the return address column, one byte in version 1
        self.fde_encoding, self.lsda_encoding = 0x00, 0xFF
        self.personality_at = None
        self.personality = None
        if not self.augmentation.startswith("z"):
            raise Failure(f"CIE augmentation {self.augmentation!r} at {address:#x}")
        _, at = uleb(data, at)
        for letter in self.augmentation[1:]:
            if letter == "P":
                encoding = data[at]
                pointer_size(encoding)
                self.personality_at = at + 1
                self.personality = (encoding, read_relative(data, at + 1, address - start + at + 1)
                                    if encoding & 0x70 == 0x10 else struct.unpack_from("<I", data, at + 1)[0])
                at += 5
            elif letter == "L":
                self.lsda_encoding = data[at]
                pointer_size(self.lsda_encoding)
                at += 1
            elif letter == "R":
                self.fde_encoding = data[at]
                pointer_size(self.fde_encoding)
                at += 1
            else:
                raise Failure(f"CIE augmentation {self.augmentation!r} at {address:#x}")
        if self.fde_encoding & 0x70 != 0x10:
            raise Failure(f"FDE address encoding {self.fde_encoding:#x}")
        # What makes two entries one: their bytes with the personality pointer taken as its target,
        # and for an indirect one (each file has a slot of its own) as what the slot holds: slots
        # that hold one address in the file hold one address when the program runs.
        body = bytearray(data[start:self.end])
        if self.personality_at is not None:
            target = self.personality[1]
            if self.personality[0] & 0x80:
                target = word_at(target)
            struct.pack_into("<I", body, self.personality_at - start, target)
        self.key = bytes(body)


def walk(data, begin, base, word_at):
    """The records from begin up to the ending zero: a list of (kind, start, end, CIE or FDE view)."""
    records, cies = [], {}
    at = begin
    while True:
        if at + 4 > len(data):
            raise Failure("the unwind table has no ending zero")
        length = struct.unpack_from("<I", data, at)[0]
        if length == 0:
            return records, at
        if length == 0xFFFFFFFF or at + 4 + length > len(data):
            raise Failure(f"record length {length:#x} at {base + at:#x}")
        ident = struct.unpack_from("<I", data, at + 4)[0]
        if ident == 0:
            cie = Cie(data, at, base + at, word_at)
            cies[at] = cie
            records.append(("cie", at, at + 4 + length, cie))
        else:
            cie_at = at + 4 - ident
            if cie_at not in cies:
                raise Failure(f"FDE at {base + at:#x} names no earlier CIE")
            records.append(("fde", at, at + 4 + length, cies[cie_at]))
        at += 4 + length


def fde_view(data, start, base, cie):
    """What the unwinder reads of an FDE: its CIE's key, the code range, the LSDA and the rest."""
    pc_at = start + 8
    pc = read_relative(data, pc_at, base + pc_at)
    pc_range = struct.unpack_from("<I", data, pc_at + 4)[0]
    at = pc_at + 8
    aug_length, after = uleb(data, at)
    lsda = None
    if cie.lsda_encoding != 0xFF:
        if cie.lsda_encoding & 0x70 != 0x10:
            raise Failure(f"LSDA encoding {cie.lsda_encoding:#x}")
        lsda = read_relative(data, after, base + after)
    length = struct.unpack_from("<I", data, start)[0]
    rest = bytes(data[after + (4 if lsda is not None else 0):start + 4 + length])
    return (cie.key, pc, pc_range, aug_length, lsda, rest), after


def merged(table, begin, base, word_at):
    """The table with each distinct CIE once, and the views of the FDEs before and after."""
    records, end = walk(table, begin, base, word_at)
    out = bytearray(table[:begin])
    placed = {}  # CIE key -> offset in out
    for kind, start, stop, cie in records:
        if kind == "cie":
            if cie.key in placed:
                continue
            placed[cie.key] = len(out)
            new_at = len(out)
            out += table[start:stop]
            if cie.personality_at is not None and cie.personality[0] & 0x70 == 0x10:
                at = new_at + cie.personality_at - start
                write_relative(out, at, base + at, cie.personality[1])
            continue
        view, lsda_at = fde_view(table, start, base, cie)
        new_at = len(out)
        out += table[start:stop]
        struct.pack_into("<I", out, new_at + 4, new_at + 4 - placed[cie.key])
        pc_at = new_at + 8
        write_relative(out, pc_at, base + pc_at, view[1])
        if view[4] is not None:
            at = new_at + lsda_at - start
            write_relative(out, at, base + at, view[4])
    out += b"\0\0\0\0"
    return out, records, end


def check(before, after, begin, base, word_at):
    old, _ = walk(before, begin, base, word_at)
    new, _ = walk(after, begin, base, word_at)
    old_views = [fde_view(before, s, base, c)[0] for k, s, _, c in old if k == "fde"]
    new_views = [fde_view(after, s, base, c)[0] for k, s, _, c in new if k == "fde"]
    if old_views != new_views:
        raise Failure("the rewritten table reads differently")
    if sorted({c.key for k, _, _, c in old if k == "cie"}) != sorted(c.key for k, _, _, c in new if k == "cie"):
        raise Failure("the rewritten table's common entries differ")


def pe_checksum(image, checksum_at):
    total = 0
    data = image + (b"\0" if len(image) % 2 else b"")
    for (word,) in struct.iter_unpack("<H", data):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    # The checksum field itself counts as zero.
    for (word,) in struct.iter_unpack("<H", image[checksum_at:checksum_at + 4]):
        total -= word
        if total < 0:
            total += 0xFFFF
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(image)) & 0xFFFFFFFF


def main(path):
    image = bytearray(open(path, "rb").read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0" or struct.unpack_from("<H", image, pe + 4)[0] != 0x14C:
        raise Failure("not an i386 PE program")
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    symbols_at, symbol_count = struct.unpack_from("<II", image, pe + 12)
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x10B:
        raise Failure("not a PE32 program")
    image_base = struct.unpack_from("<I", image, optional + 28)[0]
    file_alignment = struct.unpack_from("<I", image, optional + 36)[0]
    table_at = optional + struct.unpack_from("<H", image, pe + 20)[0]
    headers = []
    for i in range(sections):
        h = table_at + 40 * i
        name = bytes(image[h:h + 8]).rstrip(b"\0").decode("ascii", "replace")
        if name.startswith("/") and symbols_at:
            # A name longer than eight characters (".eh_frame") is kept in the string table.
            strings = symbols_at + 18 * symbol_count + int(name[1:])
            name = bytes(image[strings:image.index(0, strings)]).decode("ascii", "replace")
        vsize, rva, raw_size, raw_at = struct.unpack_from("<IIII", image, h + 8)
        headers.append((h, name, vsize, rva, raw_size, raw_at))
    eh = [x for x in headers if x[1] == ".eh_frame"]
    if len(eh) != 1:
        raise Failure("no single .eh_frame section")
    h, _, vsize, rva, raw_size, raw_at = eh[0]
    base = image_base + rva
    if vsize > raw_size:
        raise Failure(".eh_frame is not all in the file")
    table = bytes(image[raw_at:raw_at + vsize])

    # Where the unwinder starts: the symbol that the C runtime's start-up registers.
    if not symbols_at or not symbol_count:
        raise Failure("the program has no symbol table (run this before stripping)")
    strings_at = symbols_at + 18 * symbol_count
    begin = None
    i = 0
    while i < symbol_count:
        s = symbols_at + 18 * i
        raw = bytes(image[s:s + 8])
        if raw[:4] == b"\0\0\0\0":
            off = struct.unpack_from("<I", raw, 4)[0]
            name = bytes(image[strings_at + off:image.index(0, strings_at + off)])
        else:
            name = raw.rstrip(b"\0")
        value, section = struct.unpack_from("<Ih", image, s + 8)
        if name == b"___EH_FRAME_BEGIN__" and 0 < section <= len(headers):
            # A symbol's value in the program's table is its offset in its section.
            if headers[section - 1][1] == ".eh_frame":
                begin = value
            break
        i += 1 + image[s + 17]
    if begin is None or not 0 <= begin < vsize or begin % 4:
        raise Failure("___EH_FRAME_BEGIN__ is not in .eh_frame")

    # The table must hold no address that a base relocation fixes.
    relocs = struct.unpack_from("<II", image, optional + 96 + 8 * 5)
    if relocs[1]:
        rh = [x for x in headers if x[3] <= relocs[0] < x[3] + max(x[2], 1)][0]
        at, stop = rh[5] + relocs[0] - rh[3], rh[5] + relocs[0] - rh[3] + relocs[1]
        while at < stop:
            page, size = struct.unpack_from("<II", image, at)
            if size < 8:
                break
            for (entry,) in struct.iter_unpack("<H", image[at + 8:at + size]):
                if entry >> 12 and rva <= page + (entry & 0xFFF) < rva + vsize:
                    raise Failure("a base relocation falls in .eh_frame")
            at += size

    def word_at(address):
        for _, _, s_vsize, s_rva, s_raw_size, s_raw_at in headers:
            at = address - image_base - s_rva
            if 0 <= at <= min(s_vsize, s_raw_size) - 4:
                return struct.unpack_from("<I", image, s_raw_at + at)[0]
        raise Failure(f"the personality slot {address:#x} is not in the file")

    new_table, records, end = merged(table, begin, base, word_at)
    # What follows the ending zero (the last start-up file's own records) is never walked, since
    # the unwinder stops at the zero, and is dropped.
    check(table, new_table, begin, base, word_at)
    new_raw = (len(new_table) + file_alignment - 1) // file_alignment * file_alignment
    shrink = raw_size - new_raw
    if shrink <= 0:
        return 0
    padded = new_table + bytes(new_raw - len(new_table))
    image[raw_at:raw_at + raw_size] = padded
    struct.pack_into("<II", image, h + 8, len(new_table), rva)
    struct.pack_into("<I", image, h + 16, new_raw)
    for other, _, _, _, o_size, o_at in headers:
        if o_at > raw_at:
            struct.pack_into("<I", image, other + 20, o_at - shrink)
    if symbols_at > raw_at:
        struct.pack_into("<I", image, pe + 12, symbols_at - shrink)
    initialised = struct.unpack_from("<I", image, optional + 8)[0]
    struct.pack_into("<I", image, optional + 8, initialised - shrink)
    checksum_at = optional + 64
    if struct.unpack_from("<I", image, checksum_at)[0]:
        struct.pack_into("<I", image, checksum_at, pe_checksum(bytes(image), checksum_at))
    open(path, "wb").write(image)
    return shrink


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    try:
        main(sys.argv[1])
    except Failure as failure:
        sys.exit(f"{sys.argv[1]}: {failure}")
