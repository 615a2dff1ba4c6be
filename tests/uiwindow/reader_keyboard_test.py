#!/usr/bin/env python3
"""The setup window without a mouse, on the test run's X display.

A copy of MiniSetup.exe whose manifest address is on the download test server
(MINISETUP_DOWNLOAD_SERVER) is started. ReaderClient.exe, a screen reader in
miniature running as its own Windows process, lists the window's accessible
children: the image buttons by their names, Install, the check box and the
links with their roles. Real key presses (xdotool) then move the focus to the
check box and tick it, which the reader sees in the states; the reader's
default action on Install starts the download (the server is asked for the
manifest) and the progress bar appears. The program is ended by the test
whatever happens.

With --planted-dll, a DLL that exports nothing lies beside the program as
oleacc.dll and Wine is told to prefer it, as Windows would prefer a DLL in
the program's folder: the reader still finds everything only if the program
took oleacc from the system folder.

  reader_keyboard_test.py --wine-run ... --program MiniSetup.exe --minitool ... --reader ReaderClient.exe
      [--planted-dll EMPTY.dll] [--shots DIR]"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from real_window_test import (Checks, Program, find_window, geometry, say, server_requests, stamp,  # noqa: E402
                              wait_for, xdotool)

ROLE_PUSHBUTTON, ROLE_CHECKBUTTON, ROLE_LINK, ROLE_PROGRESSBAR = 43, 44, 30, 48
STATE_FOCUSED, STATE_CHECKED = 0x4, 0x10


def read_children(wine_run, reader):
    """{name: (role, state, value)} as the reader sees the window; None when it cannot."""
    out = subprocess.run([wine_run, "--timeout", "60", reader, "list"], capture_output=True, timeout=120)
    if out.returncode != 0:
        return None
    children = {}
    for line in out.stdout.decode("utf-8", "replace").splitlines():
        fields = line.split("\t")
        if len(fields) == 5:
            children[(fields[3], int(fields[1]))] = (int(fields[2], 16), fields[4])
    return children


def screenshot(wid, path):
    x, y, width, height = geometry(wid)
    subprocess.run(f"xwd -root -silent | convert xwd:- -crop {width}x{height}+{x}+{y} +repage {path}",
                   shell=True, timeout=60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--minitool", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--planted-dll")
    parser.add_argument("--shots")
    args = parser.parse_args()
    server = os.environ.get("MINISETUP_DOWNLOAD_SERVER")
    if not server or not os.environ.get("DISPLAY"):
        say("FAIL: needs the download test server and an X display")
        return 1

    checks = Checks()
    work = tempfile.mkdtemp(prefix="uireader-")
    copy = stamp(args.minitool, args.program, os.path.join(work, "MiniSetupReader.exe"),
                 f"http://{server}/files/%snewver%s.xml")
    env = None
    if args.planted_dll:
        shutil.copyfile(args.planted_dll, os.path.join(work, "oleacc.dll"))
        env = dict(os.environ, WINEDLLOVERRIDES="oleacc=n,b")
    before = server_requests(server)
    program = Program(args.wine_run, copy, env=env)
    try:
        wid = find_window()
        checks.expect(wid is not None, "the setup window appears")
        if wid is None:
            return 1
        children = read_children(args.wine_run, args.reader)
        checks.expect(children is not None, "the reader gets the window's accessible object")
        if children is None:
            return 1
        for name, role in (("Minimise", ROLE_PUSHBUTTON), ("Close", ROLE_PUSHBUTTON), ("Install", ROLE_PUSHBUTTON),
                           ("Join customer experience improvement program", ROLE_CHECKBUTTON),
                           ("View privacy policy", ROLE_LINK), ("View license agreement", ROLE_LINK),
                           ("Custom installation", ROLE_LINK)):
            checks.expect((name, role) in children, f'the reader finds "{name}" with role {role}')
        box = ("Join customer experience improvement program", ROLE_CHECKBUTTON)
        checks.expect(children.get(box, (0, ""))[0] & (STATE_FOCUSED | STATE_CHECKED) == 0,
                      "the check box is neither focused nor checked at first")

        xdotool("windowfocus", "--sync", wid)
        time.sleep(0.5)
        for key in ("Tab", "Tab", "space"):
            xdotool("key", key)
            time.sleep(0.3)
        children = read_children(args.wine_run, args.reader) or {}
        state = children.get(box, (0, ""))[0]
        checks.expect(state & STATE_FOCUSED and state & STATE_CHECKED,
                      f"Tab, Tab, Space focus and tick the check box (state 0x{state:x})")
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
            screenshot(wid, os.path.join(args.shots, "focus-cue.png"))

        pressed = subprocess.run([args.wine_run, "--timeout", "60", args.reader, "press", "Install"],
                                 capture_output=True, timeout=120)
        checks.expect(pressed.returncode == 0, "the reader's default action on Install is taken")
        checks.expect(wait_for(lambda: server_requests(server) > before, 30),
                      "the default action on Install asks the download server for the manifest")
        children = read_children(args.wine_run, args.reader) or {}
        checks.expect(any(role == ROLE_PROGRESSBAR for _, role in children), "the progress bar is a child now")
        checks.expect(program.running(), "the program keeps running after the download started")
    finally:
        code = program.stop()
        say(f"program ended ({code})")
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        os.rmdir(work)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
