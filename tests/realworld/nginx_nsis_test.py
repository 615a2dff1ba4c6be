#!/usr/bin/env python3
"""The real world inside the suite: a whole silent run of MiniSetup under Wine
whose manifest and package are served by nginx (Debian's nginx-light, started
here on 127.0.0.1 with its own configuration in the build folder and a rate
limit per connection, so the download runs over several channels), and whose
package is a real installer built by makensis (Debian's nsis) from
brisko_nsis.nsi: it installs its payload into the /D= folder and reports to
the window through the named block (1125 progress, the 2,068-byte result).

  nginx_nsis_test.py --wine-run ... --program MiniSetup.exe --minitool ... --rpdump ... --work DIR

Asserted: ranged requests over several connections, bytes served at most
1.05 times the package size, the payload installed where /D= says, exit code
0, the installer's success reported, nothing left in the work folder. nginx,
the statistics server and every Windows process of the run are stopped
whatever happens."""
import argparse
import hashlib
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, TESTS)
sys.path.insert(0, os.path.join(TESTS, "setupflow"))
from processes import end_process  # noqa: E402
from run_with_server import start_server, stop_server  # noqa: E402
from stamping import stamp_local  # noqa: E402
import program_flow_test as flow  # noqa: E402

PAYLOAD_SIZE = 4 * 1024 * 1024 + 12345
RATE = "300k"          # per connection: one channel alone would take about 14 s
CHANNELS = 4
INSTALLED = "brisko_nsis_installed.txt"
PAYLOAD_NAME = "brisko_payload.bin"
SUCCESS_ITEM = "0x05002341"   # the window took the installer's result "0"


def say(text):
    print(f"nginx_nsis: {text}", flush=True)


def is_pe32_plus(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<H", data, pe + 24)[0] == 0x20B


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """nginx with a configuration of its own in `folder`, serving `root`."""

    def __init__(self, folder, root):
        self.folder = folder
        self.conf = os.path.join(folder, "nginx.conf")
        self.pid_file = os.path.join(folder, "nginx.pid")
        self.log = os.path.join(folder, "access.log")
        for sub in ("client", "proxy", "fastcgi", "uwsgi", "scgi"):
            os.makedirs(os.path.join(folder, "tmp", sub), exist_ok=True)
        self.port = None
        for _attempt in range(5):
            port = free_port()
            self.write_conf(root, port)
            done = subprocess.run(["nginx", "-p", folder, "-c", self.conf, "-e", os.path.join(folder, "error.log")],
                                  capture_output=True, text=True)
            if done.returncode == 0:
                self.port = port
                break
        if self.port is None:
            raise SystemExit(f"FAIL: nginx does not start: {done.stderr.strip()}")
        self.wait_until_listening()

    def write_conf(self, root, port):
        temp = os.path.join(self.folder, "tmp")
        user = "user root;\n" if os.geteuid() == 0 else ""
        with open(self.conf, "w") as f:
            f.write(f"""{user}daemon on;
worker_processes 1;
pid {self.pid_file};
error_log {self.folder}/error.log;
events {{ worker_connections 64; }}
http {{
    default_type application/octet-stream;
    client_body_temp_path {temp}/client;
    proxy_temp_path {temp}/proxy;
    fastcgi_temp_path {temp}/fastcgi;
    uwsgi_temp_path {temp}/uwsgi;
    scgi_temp_path {temp}/scgi;
    log_format ranges '$connection $status $body_bytes_sent "$request_method $uri" "$http_range"';
    access_log {self.log} ranges;
    server {{
        listen 127.0.0.1:{port};
        root {root};
        limit_rate {RATE};
    }}
}}
""")

    def wait_until_listening(self):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.1)
        raise SystemExit("FAIL: nginx does not accept connections")

    def url(self, name):
        return f"http://127.0.0.1:{self.port}/{name}"

    def requests(self, name):
        """(connection, status, bytes sent, method, range) of every request for `name`."""
        found = []
        if not os.path.exists(self.log):
            return found
        for line in open(self.log):
            m = re.fullmatch(r'(\d+) (\d+) (\d+) "(\S+) (\S+)" "(.*)"\n?', line)
            if m and m.group(5) == "/" + name:
                found.append((m.group(1), int(m.group(2)), int(m.group(3)), m.group(4), m.group(6)))
        return found

    def stop(self):
        try:
            pid = int(open(self.pid_file).read().strip())
        except (OSError, ValueError):
            return
        try:
            os.kill(pid, signal.SIGTERM)  # the master ends its workers
        except ProcessLookupError:
            return
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.1)
        os.kill(pid, signal.SIGKILL)


class StatsOnly:
    """The statistics test server in the shape the flow helpers read."""

    def __init__(self):
        self.proc, self.stats = start_server("stats", [])

    def received(self):
        return flow.Servers.received(self)

    def stop(self):
        stop_server(self.proc)


def build_installer(work, root, amd64):
    payload = os.path.join(work, PAYLOAD_NAME)
    with open(payload, "wb") as f:
        f.write(os.urandom(PAYLOAD_SIZE))
    package = os.path.join(root, "BriskoSetup.exe")
    command = ["makensis", "-V2", f"-DOUTFILE={package}", f"-DPAYLOAD={payload}",
               *(["-DAMD64"] if amd64 else []), os.path.join(HERE, "brisko_nsis.nsi")]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"FAIL: makensis: {done.stdout}{done.stderr}")
    return package, payload


def installed_folder(args):
    """Where the payload must land: the /D= folder the program passes, the
    default install folder with the manifest's version subfolder."""
    for marker in flow.install_markers(args):
        folder = os.path.dirname(marker)
        if os.path.exists(os.path.join(folder, INSTALLED)):
            return folder
    return None


def run(args):
    work = os.path.join(os.path.abspath(args.work), "nginx-nsis")
    shutil.rmtree(work, ignore_errors=True)
    root = os.path.join(work, "served")
    os.makedirs(root)
    amd64 = is_pe32_plus(args.program)
    package, payload = build_installer(work, root, amd64)
    size = os.path.getsize(package)
    say(f"{'amd64' if amd64 else 'x86'} NSIS installer of {size} bytes")
    nginx = stats = None
    checks = flow.Checks()
    try:
        nginx = Nginx(os.path.join(work, "nginx"), root)
        stats = StatsOnly()
        fields = {"name": "BriskoSetup", "version": flow.VERSION, "require_admin": "no", "size": str(size),
                  "md5": hashlib.md5(open(package, "rb").read()).hexdigest(), "url": nginx.url("BriskoSetup.exe"),
                  "thread": str(CHANNELS), "path": package}
        flow.write_manifest(args, root, "newver.xml", fields)
        # Named like the flow tests' copies: its report packages are told apart by it.
        copy = stamp_local(args.minitool, args.program, os.path.join(work, flow.RUN_NAME + ".exe"),
                           nginx.url("newver.xml"), stats.stats)
        for folder in (os.path.dirname(m) for m in flow.install_markers(args)):
            shutil.rmtree(folder, ignore_errors=True)
        flow.clear_download_leftovers(args)
        proc = subprocess.Popen([args.wine_run, "--timeout", "240", "--end-all", copy, "/S"])
        try:
            rc = proc.wait(timeout=270)
        except subprocess.TimeoutExpired:
            rc = None
        finally:
            end_process(proc)
        checks.expect(rc == 0, f"exit code {rc}, expected the installer's 0")

        requests = nginx.requests("BriskoSetup.exe")
        ranged = [r for r in requests if r[4].startswith("bytes=")]
        connections = {r[0] for r in ranged if r[2] > 0}
        served = sum(r[2] for r in requests)
        say(f"{len(requests)} package requests, {len(ranged)} ranged, over {len(connections)} connections; "
            f"{served} bytes served for {size}")
        checks.expect(len(connections) >= 2, f"ranged requests over {len(connections)} connection(s), not several")
        checks.expect(served <= 1.05 * size, f"{served} bytes served for a package of {size}")
        checks.expect(nginx.requests("newver.xml"), "the manifest was not fetched from nginx")

        folder = installed_folder(args)
        checks.expect(folder is not None, "the installer put nothing into the /D= folder "
                      f"({' or '.join(os.path.dirname(m) for m in flow.install_markers(args))})")
        if folder:
            copied = os.path.join(folder, PAYLOAD_NAME)
            same = os.path.exists(copied) and open(copied, "rb").read() == open(payload, "rb").read()
            checks.expect(same, f"the payload in {folder} is not the installer's")

        left = flow.download_leftovers(args)
        checks.expect(not left, f"left in the work folder after success: {left}")
        deadline = time.monotonic() + 15
        items = {}
        while time.monotonic() < deadline and SUCCESS_ITEM not in items:
            items = flow.collect_items(args, stats)
            time.sleep(0.5)
        checks.expect(SUCCESS_ITEM in items, "the installer's 2,068-byte success block was not taken")
    finally:
        for part in (stats, nginx):
            if part:
                part.stop()
    return checks.done("nginx and an NSIS installer")


def main():
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "program", "minitool", "rpdump", "work"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()
    for tool in ("nginx", "makensis"):
        if not shutil.which(tool):
            print(f"FAIL: {tool} is not installed (scripts/bootstrap-packages installs it)")
            return 1
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
