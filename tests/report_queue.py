"""The report queue of a Wine prefix as earlier runs leave it: package files
in the report folder and their entries under the Processing key, each naming
the address to upload to. Whole-program tests and the fault matrix queue
packages with it, read what is still queued and take their entries away."""
import os
import struct
import subprocess
import tempfile

PROCESSING_KEY = r"HKEY_LOCAL_MACHINE\Software\Nuvex_Drp_pos\DRP\Processing"
REPORT_FOLDER_WINDOWS = r"C:\ProgramData\Nuvex Security\RpData"


def registry_view(program):
    """The registry view the program reads: 32-bit for a PE32 file."""
    with open(program, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    return "/reg:64" if struct.unpack_from("<H", head, pe + 24)[0] == 0x20B else "/reg:32"


def report_folder(prefix):
    return os.path.join(prefix, "drive_c", "ProgramData", "Nuvex Security", "RpData")


def _reg_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def _import(wine_run, view, values, env=None):
    """Sets (or, for a value of None, deletes) Processing values in one go."""
    lines = ["Windows Registry Editor Version 5.00", "", f"[{PROCESSING_KEY}]"]
    lines += [f"{_reg_string(name)}={'-' if data is None else _reg_string(data)}" for name, data in values.items()]
    with tempfile.NamedTemporaryFile("wb", suffix=".reg", delete=False) as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-16"))
    try:
        subprocess.run([wine_run, "reg", "import", "Z:" + f.name.replace("/", "\\"), view], env=env,
                       check=True, capture_output=True, timeout=120)
    finally:
        os.remove(f.name)


def queue_packages(wine_run, prefix, view, stem, count, address, env=None):
    """Writes `count` package files named rpFile-<stem>-NN.dat and queues them
    for `address`. Returns their Windows paths."""
    folder = report_folder(prefix)
    os.makedirs(folder, exist_ok=True)
    values = {}
    for index in range(count):
        name = f"rpFile-{stem}-{index:02d}.dat"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(os.urandom(600))
        values[REPORT_FOLDER_WINDOWS + "\\" + name] = address
    _import(wine_run, view, values, env)
    return sorted(values)


def queued(wine_run, view, env=None):
    """Every Processing entry: Windows path -> address."""
    out = subprocess.run([wine_run, "reg", "query", PROCESSING_KEY, view], env=env, capture_output=True,
                         text=True, timeout=120)
    entries = {}
    for line in out.stdout.splitlines():
        name, sep, data = line.strip().partition("    REG_SZ    ")
        if sep:
            entries[name] = data
    return entries


def file_of(prefix, windows_path):
    """The Linux path of a queued package."""
    return os.path.join(report_folder(prefix), windows_path.rsplit("\\", 1)[-1])


def point_to(wine_run, view, entries, address, env=None):
    """Queued entries now name another upload address (None: taken away)."""
    if entries:
        _import(wine_run, view, {name: address for name in entries}, env)
