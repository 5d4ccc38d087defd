#!/usr/bin/python3
"""Prints the string table of a resource-only language module, one "id language text" line
each (UTF-8), after checking that it is a library with no entry point and no imports: a module
that only carries texts and runs nothing of its own. Exits 1 otherwise.

    language_module.py MODULE
"""
import sys

import pefile

RT_STRING = 6


def main():
    pe = pefile.PE(sys.argv[1])
    problems = []
    if not pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"]:
        problems.append("not a library")
    if pe.OPTIONAL_HEADER.AddressOfEntryPoint:
        problems.append("it has an entry point")
    if getattr(pe, "DIRECTORY_ENTRY_IMPORT", None):
        problems.append("it imports from other modules")
    if problems:
        sys.exit(f"{sys.argv[1]}: " + ", ".join(problems))
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        if kind.id != RT_STRING:
            continue
        for block in kind.directory.entries:
            for language in block.directory.entries:
                data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                # A block holds 16 strings, each a 16-bit length and that many UTF-16 units.
                offset = 0
                for index in range(16):
                    length = int.from_bytes(data[offset:offset + 2], "little")
                    text = data[offset + 2:offset + 2 + 2 * length].decode("utf-16-le")
                    offset += 2 + 2 * length
                    if length:
                        string_id = (block.id - 1) * 16 + index
                        sys.stdout.write(f"{string_id} {language.id} {text}\n")


if __name__ == "__main__":
    main()
