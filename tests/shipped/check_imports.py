#!/usr/bin/env python3
"""Checks that a Windows program loads on 32-bit Windows XP SP2: every function
its import table names must be exported by that DLL on XP (xp-exports.txt), and
so must every function of its delay-import table, which the program resolves on
first call. An import from a DLL the list does not cover fails, as does an
import by ordinal, which the list cannot confirm.

    check_imports.py PROGRAM.exe EXPORTS.txt [--expect-missing NAME ...]

Prints one line per import that XP lacks and exits 1 if there is any. With
--expect-missing (the checker's own test on a probe built to fail), it exits 0
only when exactly those DLL!function names are reported."""
import argparse
import struct
import sys

IMPORT_DIRECTORY = 1
DELAY_IMPORT_DIRECTORY = 13


class PeError(Exception):
    pass


class Image:
    """A PE32 or PE32+ file, read far enough to walk its import tables."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise PeError("not an MZ image")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        _, count, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        if magic == 0x10B:
            self.pe32_plus = False
            self.image_base = struct.unpack_from("<I", data, optional + 28)[0]
            directories = optional + 96
        elif magic == 0x20B:
            self.pe32_plus = True
            self.image_base = struct.unpack_from("<Q", data, optional + 24)[0]
            directories = optional + 112
        else:
            raise PeError(f"unknown optional header magic {magic:#x}")
        self.directories = directories
        self.sections = []
        table = optional + optional_size
        for i in range(count):
            _, vsize, vaddr, rsize, rptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((vaddr, max(vsize, rsize), rptr, rsize))

    def directory(self, index):
        return struct.unpack_from("<II", self.data, self.directories + 8 * index)

    def offset(self, rva):
        for vaddr, vsize, rptr, rsize in self.sections:
            if vaddr <= rva < vaddr + vsize:
                if rva - vaddr >= rsize:
                    raise PeError(f"RVA {rva:#x} lies in uninitialised data")
                return rptr + rva - vaddr
        raise PeError(f"RVA {rva:#x} is outside every section")

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def text(self, rva):
        start = self.offset(rva)
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("ascii")

    def thunk_names(self, rva, base=0):
        """The names of a null-terminated lookup table; "#N" for an ordinal.
        base is subtracted from name addresses (virtual-address tables)."""
        size, ordinal_flag = (8, 1 << 63) if self.pe32_plus else (4, 1 << 31)
        names = []
        while True:
            (entry,) = struct.unpack_from("<Q" if self.pe32_plus else "<I", self.data, self.offset(rva))
            if entry == 0:
                return names
            if entry & ordinal_flag:
                names.append(f"#{entry & 0xFFFF}")
            else:
                names.append(self.text((entry & 0x7FFFFFFF) - base + 2))
            rva += size

    def imports(self):
        """{dll (lower case): [function, ...]} of the import table."""
        found = {}
        rva, size = self.directory(IMPORT_DIRECTORY)
        while rva and size:
            lookup, _, _, name, address_table = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if name == 0:
                break
            found.setdefault(self.text(name).lower(), []).extend(self.thunk_names(lookup or address_table))
            rva += 20
        return found

    def delay_imports(self):
        """{dll (lower case): [function, ...]} of the delay-import table."""
        found = {}
        rva, size = self.directory(DELAY_IMPORT_DIRECTORY)
        while rva and size:
            attributes, name, _, _, names, _, _, _ = struct.unpack_from("<8I", self.data, self.offset(rva))
            if name == 0:
                break
            # Old linkers wrote virtual addresses instead of RVAs (attribute bit 0 clear).
            base = 0 if attributes & 1 else self.image_base
            dll = self.text(name - base).lower()
            found.setdefault(dll, []).extend(self.thunk_names(names - base, base))
            rva += 32
        return found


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
    parser.add_argument("--expect-missing", nargs="+", default=None)
    args = parser.parse_args()
    try:
        image = Image(open(args.program, "rb").read())
        static, delayed = image.imports(), image.delay_imports()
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
