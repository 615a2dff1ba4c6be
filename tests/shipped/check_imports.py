#!/usr/bin/env python3
"""Checks that a Windows program loads on 32-bit Windows XP SP2: every function
its import table names must be exported by that DLL on XP (xp-exports.txt), and
so must every function of its delay-import table, which the program resolves on
first call. An import from a DLL the list does not cover fails, as does an
import by ordinal, which the list cannot confirm.

    check_imports.py PROGRAM.exe EXPORTS.txt [--map PROGRAM.map] [--expect-missing NAME ...]

GNU dlltool's delay-import descriptors are not listed in the PE header's
delay-import directory; with --map, the linker's map says where they are.

Prints one line per import that XP lacks and exits 1 if there is any. With
--expect-missing (the checker's own test on a probe built to fail), it exits 0
only when exactly those DLL!function names are reported."""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from pe_image import Image, PeError  # noqa: E402

def read_exports(path):
    exports = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            dll, _, names = line.partition(":")
            exports[dll.strip().lower()] = set(names.split())
    return exports


def missing(tables, exports):
    """Sorted "dll!function" texts that XP does not provide."""
    result = set()
    for table in tables:
        for dll, names in table.items():
            if dll not in exports:
                result.update(f"{dll}!{name} (DLL not in the XP list)" for name in names)
                continue
            for name in names:
                if name.startswith("#"):
                    result.add(f"{dll}!{name} (import by ordinal)")
                elif name not in exports[dll]:
                    result.add(f"{dll}!{name}")
    return sorted(result)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("exports")
    parser.add_argument("--map", help="the linker's map of the program, for dlltool's delay imports")
    parser.add_argument("--expect-missing", nargs="+", default=None)
    args = parser.parse_args()
    try:
        image = Image(open(args.program, "rb").read())
        static, delayed = image.imports(), image.delay_imports()
        if args.map:
            with open(args.map, encoding="utf-8", errors="replace") as f:
                for dll, names in image.delay_descriptors_in_map(f.read()).items():
                    delayed.setdefault(dll, []).extend(names)
    except (PeError, struct.error, ValueError, UnicodeDecodeError) as error:
        print(f"FAIL: {args.program}: unreadable import table: {error}")
        return 1
    exports = read_exports(args.exports)
    absent = missing([static, delayed], exports)
    count = sum(len(v) for v in static.values())
    delayed_count = sum(len(v) for v in delayed.values())
    if args.expect_missing is not None:
        wanted = sorted(args.expect_missing)
        reported = sorted(a.split(" ")[0] for a in absent)
        if reported != wanted:
            print(f"FAIL: expected exactly {wanted} to be reported, got {reported}")
            return 1
        print(f"{args.program}: reported as expected: {', '.join(reported)}")
        return 0
    for entry in absent:
        print(f"FAIL: not on Windows XP SP2: {entry}")
    if absent:
        print(f"{len(absent)} of {count} imports and {delayed_count} delay imports are missing on XP SP2")
        return 1
    print(f"{args.program}: all {count} imports from {len(static)} DLLs and {delayed_count} delay imports "
          f"from {len(delayed)} DLLs exist on Windows XP SP2")
    return 0


if __name__ == "__main__":
    sys.exit(main())
