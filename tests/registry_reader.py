#!/usr/bin/env python3
"""An independent reader of the hive file (registry-export text, header REGEDIT4), so that tests can
check what the program wrote without going through the program's own parser.

    registry_reader.py HIVE KEY NAME...   one line per name: "<type> <hex bytes>", or "missing"
    registry_reader.py HIVE KEY --count   the number of values of the key

KEY is the path below HKEY_CURRENT_USER; an empty NAME is the default value. Key and value names are
matched without regard to ASCII letter case. Exit status 2 when the key is missing or the file is
not a hive.
"""
import sys

FOLD = bytes.maketrans(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ", b"abcdefghijklmnopqrstuvwxyz")
ROOT = b"hkey_current_user"


def fold(name):
    return name.translate(FOLD)


def read_quoted(text, i):
    """The text of the quoted string starting at text[i], and the index after its closing quote."""
    if text[i:i + 1] != b'"':
        raise ValueError("quote expected")
    out = bytearray()
    i += 1
    while True:
        if i >= len(text):
            raise ValueError("unterminated string")
        c = text[i:i + 1]
        if c == b'"':
            return bytes(out), i + 1
        if c == b"\\":
            i += 1
            c = text[i:i + 1]
            if c not in (b"\\", b'"'):
                raise ValueError("bad escape")
        out += c
        i += 1


def read_data(data):
    if data.startswith(b'"'):
        text, end = read_quoted(data, 0)
        if data[end:].strip():
            raise ValueError("text after string")
        return 1, text + b"\0"
    lower = fold(data)
    if lower.startswith(b"dword:"):
        return 4, int(data[6:], 16).to_bytes(4, "little")
    if lower.startswith(b"hex"):
        head, _, body = data.partition(b":")
        kind = 3 if fold(head) == b"hex" else int(head[4:-1], 16)
        body = body.replace(b" ", b"").replace(b"\t", b"")
        return kind, bytes(int(b, 16) for b in body.split(b",")) if body else b""
    raise ValueError("unknown data")


def parse(raw):
    lines = raw.split(b"\n")
    if lines[0].strip() != b"REGEDIT4":
        raise ValueError("no REGEDIT4 header")
    keys = {(): {}}
    current = None
    i = 1
    while i < len(lines):
        line = lines[i].strip()
        i += 1
        if not line or line.startswith(b";"):
            continue
        if line.startswith(b"["):
            if not line.endswith(b"]"):
                raise ValueError("bad key line")
            parts = line[1:-1].split(b"\\")
            if fold(parts[0]) != ROOT:
                raise ValueError("other root")
            path = tuple(fold(p) for p in parts[1:])
            for n in range(len(path) + 1):
                keys.setdefault(path[:n], {})
            current = keys[path]
            continue
        while line.endswith(b"\\") and i < len(lines):
            line = line[:-1] + lines[i].strip()
            i += 1
        if current is None:
            raise ValueError("value outside a key")
        if line.startswith(b"@"):
            name, rest = b"", line[1:]
        else:
            name, end = read_quoted(line, 0)
            rest = line[end:]
        rest = rest.strip()
        if not rest.startswith(b"="):
            raise ValueError("= expected")
        current[fold(name)] = read_data(rest[1:].strip())
    return keys


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        raw = f.read()
    try:
        keys = parse(raw)
    except (ValueError, IndexError) as error:
        print("not a hive: %s" % error, file=sys.stderr)
        return 2
    key_path = os_bytes(argv[2])
    path = tuple(fold(p) for p in key_path.split(b"\\") if p)
    values = keys.get(path)
    if values is None:
        print("no such key", file=sys.stderr)
        return 2
    if argv[3] == "--count":
        print(len(values))
        return 0
    for name in argv[3:]:
        wanted = fold(os_bytes(name))
        if wanted in values:
            kind, data = values[wanted]
            print("%d %s" % (kind, data.hex()))
        else:
            print("missing")
    return 0


def os_bytes(text):
    """The argument's bytes as the program passed them."""
    return text.encode(sys.getfilesystemencoding(), "surrogateescape")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
