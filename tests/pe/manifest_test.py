"""Checks the application manifest of each Windows executable named, read by pefile: one
RT_MANIFEST resource, numbered 1, language neutral, whose XML asks for the level
"highestAvailable" without uiAccess, names Windows 7, 8, 8.1 and 10/11 as supported and declares
no DPI awareness. Prints what it found and exits 1 at the first difference."""
import sys
import xml.etree.ElementTree as ET

import pefile

RT_MANIFEST = 24
SUPPORTED = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10/11",
}


def fail(exe, why):
    print("%s: %s" % (exe, why))
    sys.exit(1)


def check(exe):
    pe = pefile.PE(exe)
    found = []
    types = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []
    for t in types:
        if t.id != RT_MANIFEST:
            continue
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                found.append((n.id, lang.id, pe.get_data(d.OffsetToData, d.Size)))
    if [(i, l) for i, l, _ in found] != [(1, 0)]:
        fail(exe, "manifests (id, language) %s, not one numbered 1 in language 0" % [(i, l) for i, l, _ in found])
    root = ET.fromstring(found[0][2])
    levels = [e.attrib for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
    if levels != [{"level": "highestAvailable", "uiAccess": "false"}]:
        fail(exe, "execution level %s" % levels)
    ids = [e.attrib.get("Id", "").lower() for e in root.iter() if e.tag.endswith("}supportedOS")]
    if sorted(ids) != sorted(SUPPORTED):
        fail(exe, "supported systems %s" % ids)
    aware = [e.tag for e in root.iter() if "dpiaware" in e.tag.lower()]
    if aware:
        fail(exe, "declares %s" % aware)
    print("%s: manifest 1, language 0, %d bytes, level highestAvailable, uiAccess false, Windows %s, no dpiAware"
          % (exe, len(found[0][2]), ", ".join(SUPPORTED[i] for i in ids)))


for exe in sys.argv[1:]:
    check(exe)
