#!/usr/bin/env python3
"""DLL planting: the program is usually started, elevated, from a download
folder where any web page can drop files. Probe DLLs named like the system
DLLs that Windows does not protect as "known DLLs" are put beside a copy of
the program, and Wine is told to prefer a DLL found there over its own
(WINEDLLOVERRIDES "name=n,b"), as Windows would. A probe that is loaded
writes its path into a log.

A control program in the same folder, whose import table names the same
known DLLs as the program's, first starts and does nothing: the probes it
loads are pulled in by Wine's own builtin DLLs while the process starts,
before any code of a program runs (Wine's user32 imports version.dll; on
Windows the dependencies of known DLLs come from the system folder). Then it
loads every name through the ordinary search: each probe must show up, or
the set-up proves nothing.

Then the program runs a whole visible setup: its window is shown and
painted, Install is clicked, the manifest and a package are downloaded, the
package fails its MD5 check but carries a valid signature (so the signature
check runs), the installer is started and ends, and the program ends by
itself with the installer's exit code 0. No probe may have been loaded
beyond those of the start-up. The probes export nothing: had the program
called into one of those, it would have been aborted.

  dll_planting_test.py --wine-run ... --program MiniSetup.exe --minitool ... --rpdump ...
      --installer DemoInstaller.exe
      --probe dll_probe.dll --control dll_probe_control.exe [--work DIR]

The script starts the download and statistics test servers itself and stops
them; every program it starts is ended by it, pass or fail."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TESTS, "setupflow"))
sys.path.insert(0, os.path.join(TESTS, "uiwindow"))
import program_flow_test as flow  # noqa: E402
import real_window_test as ui  # noqa: E402
import whole_program_test as whole  # noqa: E402

# Not known DLLs: the program's delay-loaded imports, and DLLs that system
# DLLs load by name on the way (the theme, sockets, security packages, ...).
PLANTED = ["bcrypt", "comctl32", "crypt32", "dnsapi", "dwmapi", "iphlpapi", "msacm32", "msimg32", "netapi32",
           "normaliz", "psapi", "secur32", "userenv", "uxtheme", "version", "winhttp", "winmm", "wintrust",
           "wtsapi32", "ws2_32"]
PROBE_LOG_ENV = "MINISETUP_DLL_PROBE_LOG"
ENDS_WITHIN = 240


def say(text):
    print(f"dll_planting: {text}", flush=True)


def loaded_probes(log):
    if not os.path.exists(log):
        return []
    with open(log, encoding="utf-8", errors="replace") as f:
        return [line.strip() for line in f if line.strip()]


def plant(folder, probe):
    for name in PLANTED:
        shutil.copyfile(probe, os.path.join(folder, name + ".dll"))


def prefer_planted(log):
    """The environment of every later run: planted DLLs first, the probe log named."""
    overrides = os.environ.get("WINEDLLOVERRIDES", "mscoree,mshtml=;winedbg.exe=d;iexplore.exe=d;winebrowser.exe=d")
    os.environ["WINEDLLOVERRIDES"] = f"{overrides};{','.join(PLANTED)}=n,b"
    os.environ[PROBE_LOG_ENV] = flow.windows_path(log)


def probe_names(log):
    return {os.path.basename(line.replace("\\", "/")).lower()[:-len(".dll")] for line in loaded_probes(log)}


def control_runs(args, folder, log, checks):
    """The probes loaded at the start of any process here (Wine's own), after
    checking that each probe is loaded where nothing keeps it out."""
    control = os.path.join(folder, "probe-control.exe")
    shutil.copyfile(args.control, control)
    out = subprocess.run([args.wine_run, control], capture_output=True, timeout=120)
    checks.expect(out.returncode == 0, f"the control starts (exit code {out.returncode})")
    at_start = probe_names(log)
    say(f"probes loaded by Wine's own DLLs at the start of a process: {sorted(at_start) or 'none'}")
    os.remove(log) if os.path.exists(log) else None
    out = subprocess.run([args.wine_run, control, *(name + ".dll" for name in PLANTED)], capture_output=True,
                         timeout=120)
    missing = sorted(set(PLANTED) - probe_names(log))
    checks.expect(out.returncode == 0 and not missing,
                  f"the control loads every planted probe through the ordinary search (exit code "
                  f"{out.returncode}, not loaded: {missing})")
    if os.path.exists(log):
        os.remove(log)
    return at_start


def whole_setup(args, servers, work, root, folder, checks):
    package = os.path.join(root, "package.exe")
    flow.sign_copy(work, args.installer, package)
    fields = flow.package_fields(servers, package, md5="0123456789abcdef0123456789abcdef")
    flow.write_manifest(args, root, "planted.xml", fields)
    copy = flow.stamped_copy(args.minitool, args.program, servers.stats, folder)
    cmdline_file = os.path.join(work, "cmdline.txt")
    os.environ[flow.CMDLINE_ENV] = flow.windows_path(cmdline_file)
    run = whole.VisibleRun(args, copy, [f"/newverurl={servers.files_url('planted.xml')}"])
    try:
        checks.expect(run.wid is not None, "the window appears")
        if run.wid is None:
            return
        time.sleep(1)
        ui.click(run.wid, ui.INSTALL)
        ended = ui.wait_for(lambda: not run.program.running(), ENDS_WITHIN)
        checks.expect(ended, f"the setup ends by itself within {ENDS_WITHIN} s")
        if ended:
            code = run.exit_code()
            checks.expect(code == 0, f"the run ends with the installer's exit code 0 (got {code})")
        checks.expect(os.path.exists(cmdline_file), "the signed package was started as the installer")
    finally:
        run.stop()


def main():
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "program", "minitool", "rpdump", "installer", "probe", "control"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--work", help="folder for the run's files (a new temporary folder by default)")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        say("FAIL: no X display")
        return 1
    work = tempfile.mkdtemp(prefix="dll-planting-", dir=args.work)
    root = os.path.join(work, "served")
    folder = os.path.join(work, "Downloads")
    os.makedirs(root)
    os.makedirs(folder)
    log = os.path.join(work, "probes.log")
    plant(folder, args.probe)
    prefer_planted(log)
    checks = ui.Checks()
    servers = flow.Servers(root)
    try:
        at_start = control_runs(args, folder, log, checks)
        whole_setup(args, servers, work, root, folder, checks)
        loaded = probe_names(log)
        say(f"probes loaded during the setup: {sorted(loaded) or 'none'}")
        checks.expect(loaded <= at_start, "no planted DLL is loaded into the program beyond those of the start; "
                                          f"loaded: {sorted(loaded - at_start)}")
    finally:
        servers.stop()
        shutil.rmtree(work, ignore_errors=True)
    say("passed" if not checks.failures else "FAILED")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
