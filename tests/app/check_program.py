#!/usr/bin/env python3
"""Checks the shipped file itself: a 32-bit GUI PE of at most 3 MiB whose
manifest asks for administrator rights and common controls 6, with the
settings area as a section of exactly 20,480 bytes holding the default text,
and whose import table names only known DLLs."""
import struct
import sys

# The budget grew with the window toolkit, the PNG decoder and the setup chain
# (2,764,288 bytes when they landed); the stub must stay a small download.
MAX_BYTES = 3 * 1024 * 1024
AREA_BYTES = 20480
# The loader resolves a static import before the program can restrict the DLL
# search, and looks in the program's folder (a download folder) first for any
# DLL that Windows does not protect as a "known DLL". These are known DLLs on
# Windows 7 and later, and on Windows XP known DLLs or dependencies of them;
# every other system DLL is delay-loaded from the system folder.
KNOWN_DLLS = {"advapi32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll",
              "shell32.dll", "shlwapi.dll", "user32.dll"}


def sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("FAIL: no PE signature")
    machine, count, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    subsystem = struct.unpack_from("<H", data, optional + 68)[0]
    table = optional + optional_size
    found = {}
    for i in range(count):
        name, vsize, vaddr, rsize, rptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        found[name.rstrip(b"\0").decode()] = (vsize, rsize, rptr, vaddr)
    return machine, magic, subsystem, found


def file_offset(found, rva):
    for vsize, rsize, rptr, vaddr in found.values():
        if vaddr <= rva < vaddr + max(vsize, rsize):
            return rptr + rva - vaddr
    raise SystemExit(f"FAIL: RVA {rva:#x} lies in no section")


def imported_dlls(data, found):
    """The DLL names of the import directory (data directory 1), lower case."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rva, size = struct.unpack_from("<II", data, directories + 8)
    names = []
    if not rva:
        return names
    entry = file_offset(found, rva)
    while True:
        lookup, _, _, name_rva, thunks = struct.unpack_from("<IIIII", data, entry)
        if not (lookup or name_rva or thunks):
            return names
        start = file_offset(found, name_rva)
        names.append(data[start:data.index(b"\0", start)].decode("ascii").lower())
        entry += 20


def main():
    path = sys.argv[1]
    data = open(path, "rb").read()
    failures = []
    if len(data) > MAX_BYTES:
        failures.append(f"{len(data)} bytes is more than 3 MiB")
    machine, magic, subsystem, found = sections(data)
    if machine != 0x14C or magic != 0x10B:
        failures.append(f"not a PE32 i386 image (machine {machine:#x}, magic {magic:#x})")
    if subsystem != 2:
        failures.append(f"subsystem {subsystem} is not the Windows GUI")
    area = found.get(".brkcfg")
    if not area:
        failures.append("no .brkcfg section")
    else:
        vsize, rsize, rptr, _ = area
        if vsize != AREA_BYTES or rsize < AREA_BYTES:
            failures.append(f".brkcfg holds {vsize} bytes (raw {rsize}), not {AREA_BYTES}")
        text = data[rptr:rptr + AREA_BYTES]
        if text[:2] != b"\xff\xfe" or "[params]\r\n".encode("utf-16-le") not in text:
            failures.append(".brkcfg does not start with the UTF-16LE settings text")
    if b'level="requireAdministrator"' not in data:
        failures.append("the manifest does not ask for requireAdministrator")
    if b"Microsoft.Windows.Common-Controls" not in data:
        failures.append("the manifest does not ask for common controls 6")
    unprotected = sorted(set(imported_dlls(data, found)) - KNOWN_DLLS)
    if unprotected:
        failures.append(f"the import table names DLLs that are not known DLLs: {', '.join(unprotected)}")
    if "Nuvex Brisko".encode("utf-16-le") not in data:
        failures.append("no ProductName in the version information")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{path}: {len(data)} bytes, PE32 GUI, settings area {AREA_BYTES} bytes, requireAdministrator, "
              "imports only known DLLs")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
