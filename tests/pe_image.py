"""Reading a PE32 or PE32+ file far enough for the checks of the shipped
program: its headers, its sections and its import and delay-import tables."""
import re
import struct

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
        self.machine = struct.unpack_from("<H", data, pe + 4)[0]
        self.magic = magic
        self.characteristics = struct.unpack_from("<H", data, pe + 22)[0]
        self.os_version = struct.unpack_from("<HH", data, optional + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        self.sections = []
        self.named_sections = {}
        table = optional + optional_size
        for i in range(count):
            name, vsize, vaddr, rsize, rptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((vaddr, max(vsize, rsize), rptr, rsize))
            self.named_sections.setdefault(name.rstrip(b"\0").decode("ascii", "replace"), (vsize, rsize, rptr))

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
            if not self.delay_descriptor(rva, found):
                break
            rva += 32
        return found

    def delay_descriptor(self, rva, found):
        """Adds the DLL and functions of the delay-import descriptor at `rva` to
        `found`; False for the empty descriptor that ends a table. GNU dlltool's
        descriptors are not listed in the directory: their places come from the
        linker's map (see delay_descriptors_in_map)."""
        attributes, name, _, _, names, _, _, _ = struct.unpack_from("<8I", self.data, self.offset(rva))
        if name == 0:
            return False
        # Old linkers wrote virtual addresses instead of RVAs (attribute bit 0 clear).
        base = 0 if attributes & 1 else self.image_base
        dll = self.text(name - base).lower()
        found.setdefault(dll, []).extend(self.thunk_names(names - base, base))
        return True

    def delay_descriptors_in_map(self, map_text):
        """{dll: [function, ...]} of every delay-import descriptor a GNU ld map
        places in this image (the symbols dlltool names _DELAY_IMPORT_DESCRIPTOR_...)."""
        found = {}
        for match in re.finditer(r"^\s+0x([0-9a-fA-F]+)\s+_+DELAY_IMPORT_DESCRIPTOR_\S*$", map_text, re.M):
            self.delay_descriptor(int(match.group(1), 16) - self.image_base, found)
        return found
