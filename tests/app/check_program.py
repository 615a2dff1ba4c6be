#!/usr/bin/env python3
"""Checks the shipped file itself: a 32-bit GUI PE of at most 1.25 MiB (the
stub is the first download, and it is not packed: packed stubs trip virus
scanners) that Windows XP SP2 accepts (subsystem and OS version at most 5.01),
large-address aware, whose manifest asks for administrator rights and common
controls 6, with the settings area as a section of exactly 20,480 bytes holding
the default text, and whose import table names only known DLLs."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from pe_image import Image  # noqa: E402

# `make size` shows where the bytes go.
MAX_BYTES = 1310720
XP_VERSION = (5, 1)
LARGE_ADDRESS_AWARE = 0x20
AREA_BYTES = 20480
# The loader resolves a static import before the program can restrict the DLL
# search, and looks in the program's folder (a download folder) first for any
# DLL that Windows does not protect as a "known DLL". These are known DLLs on
# Windows 7 and later, and on Windows XP known DLLs or dependencies of them;
# every other system DLL is delay-loaded from the system folder.
KNOWN_DLLS = {"advapi32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll",
              "shell32.dll", "shlwapi.dll", "user32.dll"}


def main():
    path = sys.argv[1]
    data = open(path, "rb").read()
    failures = []
    if len(data) > MAX_BYTES:
        failures.append(f"{len(data):,} bytes is more than the budget of {MAX_BYTES:,} (see make size)")
    image = Image(data)
    machine, magic, subsystem, found = image.machine, image.magic, image.subsystem, image.named_sections
    for name, version in (("subsystem", image.subsystem_version), ("OS", image.os_version)):
        if tuple(version) > XP_VERSION:
            failures.append(f"{name} version {version[0]}.{version[1]:02d} is above XP's 5.01")
    if not image.characteristics & LARGE_ADDRESS_AWARE:
        failures.append("not large-address aware")
    if machine != 0x14C or magic != 0x10B:
        failures.append(f"not a PE32 i386 image (machine {machine:#x}, magic {magic:#x})")
    if subsystem != 2:
        failures.append(f"subsystem {subsystem} is not the Windows GUI")
    area = found.get(".brkcfg")
    if not area:
        failures.append("no .brkcfg section")
    else:
        vsize, rsize, rptr = area
        if vsize != AREA_BYTES or rsize < AREA_BYTES:
            failures.append(f".brkcfg holds {vsize} bytes (raw {rsize}), not {AREA_BYTES}")
        text = data[rptr:rptr + AREA_BYTES]
        if text[:2] != b"\xff\xfe" or "[params]\r\n".encode("utf-16-le") not in text:
            failures.append(".brkcfg does not start with the UTF-16LE settings text")
    if b'level="requireAdministrator"' not in data:
        failures.append("the manifest does not ask for requireAdministrator")
    if b"Microsoft.Windows.Common-Controls" not in data:
        failures.append("the manifest does not ask for common controls 6")
    unprotected = sorted(set(image.imports()) - KNOWN_DLLS)
    if unprotected:
        failures.append(f"the import table names DLLs that are not known DLLs: {', '.join(unprotected)}")
    if "Nuvex Brisko".encode("utf-16-le") not in data:
        failures.append("no ProductName in the version information")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{path}: {len(data):,} bytes (budget {MAX_BYTES:,}), PE32 GUI for XP and later, large-address aware, "
              f"settings area {AREA_BYTES} bytes, requireAdministrator, imports only known DLLs")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
