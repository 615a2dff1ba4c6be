#!/usr/bin/env python3
"""Prints the bytes of the shipped program by part, from the linker's map file
(-Wl,-Map) and the program's own section table.

    size-report.py PROGRAM.exe PROGRAM.map [--budget BYTES]

Each input section the linker kept is counted for the part it came from: each
of our modules (the static libraries of this build), libcurl, libpng+zlib,
JsonCpp, TinyXML, the C++ runtime (libstdc++, libgcc), the C runtime (mingw's
start-up code and msvcrt glue), the import tables, and the resources. What
the map cannot place (headers, section alignment, base relocations, the
settings area) is listed as such, so the parts add up to the file's size."""
import argparse
import os
import re
import struct
import sys
from collections import defaultdict

# Output sections that take no room in the file.
NO_FILE_BYTES = {".bss"}
# Counted from the section table instead (the map names no input file for it).
FROM_SECTION_TABLE = {".reloc"}
OUTPUT_SECTION = re.compile(r"^(\.[^\s]+)(?:\s+0x[0-9a-f]+\s+0x[0-9a-f]+)?\s*$")
INPUT_LINE = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
ONLY_NAME = re.compile(r"^ (\S+)$")

LIBRARIES = [
    ("libcurl.a", "libcurl"),
    ("libpng16.a", "libpng+zlib"),
    ("libz.a", "libpng+zlib"),
    ("libjsoncpp.a", "JsonCpp"),
    ("libtinyxml.a", "TinyXML"),
    ("libstdc++.a", "C++ runtime"),
    ("libsupc++.a", "C++ runtime"),
    ("libgcc.a", "C++ runtime"),
    ("libgcc_eh.a", "C++ runtime"),
    ("libmingw32.a", "C runtime"),
    ("libmingwex.a", "C runtime"),
    ("libmsvcrt.a", "C runtime"),
    ("libmoldname.a", "C runtime"),
]
C_RUNTIME_OBJECTS = {"crt2.o", "crt2u.o", "crtbegin.o", "crtend.o", "dllcrt2.o"}


def part_of(origin, build):
    """The part an input file belongs to."""
    archive = origin.split("(", 1)[0]
    name = os.path.basename(archive)
    if name.endswith(".res"):
        return "resources"
    for library, part in LIBRARIES:
        if name == library:
            return part
    if name in C_RUNTIME_OBJECTS:
        return "C runtime"
    path = os.path.normpath(os.path.join(build, archive))
    if path.startswith(os.path.normpath(build) + os.sep) and "/deps" not in path:
        if name == "objects.a" or archive.startswith("CMakeFiles"):
            return "ours: app (entry)"
        module = re.sub(r"^lib|\.a$", "", name)
        return f"ours: {module}"
    if name.startswith("lib") and name.endswith(".a"):
        # Windows import libraries: the import directory, name tables and thunks.
        return "import tables"
    return "other (" + name + ")"


def parse_map(path, build):
    parts = defaultdict(int)
    output = None
    pending = None
    in_memory_map = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not in_memory_map:
                in_memory_map = line.startswith("Linker script and memory map")
                continue
            heading = OUTPUT_SECTION.match(line)
            if heading and not line.startswith(" "):
                output = heading.group(1)
                pending = None
                continue
            named = ONLY_NAME.match(line)
            if named:
                pending = named.group(1)
                continue
            entry = INPUT_LINE.match(line)
            if not entry or output is None:
                pending = None
                continue
            section = entry.group(1) or pending
            pending = None
            origin = entry.group(4).strip()
            if not section or section == "*fill*" or output in NO_FILE_BYTES | FROM_SECTION_TABLE:
                continue
            if re.match(r"(BYTE|SHORT|LONG|QUAD) ", origin):
                parts["linker-made data"] += int(entry.group(3), 16)
                continue
            size = int(entry.group(3), 16)
            if size == 0 or int(entry.group(2), 16) == 0:
                continue
            if output == ".rsrc":
                parts["resources"] += size
            elif output == ".brkcfg":
                parts["settings area"] += size
            else:
                parts[part_of(origin, build)] += size
    return parts


def file_layout(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    sections = {}
    for i in range(count):
        name, _, _, raw_size, _ = struct.unpack_from("<8sIIII", data, table + 40 * i)
        sections[name.rstrip(b"\0").decode()] = raw_size
    return len(data), sections


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("map")
    parser.add_argument("--build", default=None, help="build folder (default: the map's folder)")
    parser.add_argument("--budget", type=int, default=None)
    args = parser.parse_args()
    build = args.build or os.path.dirname(os.path.abspath(args.map))
    parts = parse_map(args.map, build)
    total, sections = file_layout(args.program)
    parts["base relocations"] = sections.get(".reloc", 0)
    counted = sum(parts.values())
    parts["headers, alignment"] = total - counted
    print(f"{args.program}: {total:,} bytes")
    print("  sections: " + ", ".join(f"{n} {s:,}" for n, s in sections.items() if s))
    ours = {k: v for k, v in parts.items() if k.startswith("ours: ")}
    rest = {k: v for k, v in parts.items() if not k.startswith("ours: ")}
    width = max(len(k) for k in parts) + 2
    for name, size in sorted(rest.items(), key=lambda kv: -kv[1]):
        print(f"  {name:<{width}}{size:>11,}")
    print(f"  {'our code, all modules':<{width}}{sum(ours.values()):>11,}")
    for name, size in sorted(ours.items(), key=lambda kv: -kv[1]):
        print(f"    {name[6:]:<{width - 2}}{size:>11,}")
    if args.budget is not None:
        left = args.budget - total
        print(f"  budget {args.budget:,} bytes: {'%s bytes left' % format(left, ',') if left >= 0 else 'OVER by %s' % format(-left, ',')}")
        return 0 if left >= 0 else 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
