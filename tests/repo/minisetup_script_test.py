#!/usr/bin/env python3
"""The repository's two-command entry point (./minisetup) on a machine without
make: run as root it installs make with apt-get and hands the verb to it; as
another user it stops with a clear message; an unknown verb runs nothing.
apt-get, make and id are stand-ins that record their calls. And the test
runner (scripts/run-tests) says which build the suite ran on, with a stand-in
ctest and Wine loader.

    minisetup_script_test.py --script ./minisetup --run-tests scripts/run-tests"""
import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None
RUN_TESTS = None

FAKE_APT = """#!/bin/sh
echo "apt-get $*" >> "$CALLS"
case "$*" in
*install*make*) printf '#!/bin/sh\\necho "make $*" >> "$CALLS"\\nexit 7\\n' > "$FAKEBIN/make"; chmod +x "$FAKEBIN/make" ;;
esac
"""
FAKE_ID = """#!/bin/sh
echo "$FAKE_UID"
"""


class MinisetupScript(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="minisetup-script-")
        self.fakebin = os.path.join(self.folder, "bin")
        os.mkdir(self.fakebin)
        # Only what the script needs from the system, so that make is missing.
        for tool in ("dirname", "sh", "chmod"):
            os.symlink(shutil.which(tool), os.path.join(self.fakebin, tool))
        self.write_tool("apt-get", FAKE_APT)
        self.write_tool("id", FAKE_ID)
        self.calls = os.path.join(self.folder, "calls.txt")
        self.script = os.path.join(self.folder, "minisetup")
        shutil.copy(SCRIPT, self.script)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write_tool(self, name, text):
        path = os.path.join(self.fakebin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, stat.S_IRWXU)

    def run_script(self, *args, uid="0"):
        env = {"PATH": self.fakebin, "CALLS": self.calls, "FAKEBIN": self.fakebin, "FAKE_UID": uid}
        proc = subprocess.run([os.path.join(self.fakebin, "sh"), self.script, *args], env=env,
                              capture_output=True, text=True, timeout=60)
        calls = open(self.calls).read().splitlines() if os.path.exists(self.calls) else []
        return proc, calls

    def test_as_root_installs_make_then_runs_the_verb(self):
        for verb in ("test", "demo"):
            with self.subTest(verb=verb):
                if os.path.exists(self.calls):
                    os.remove(self.calls)
                make = os.path.join(self.fakebin, "make")
                if os.path.exists(make):
                    os.remove(make)
                proc, calls = self.run_script(verb)
                self.assertEqual(calls[0], "apt-get update -q")
                self.assertIn("install", calls[1])
                self.assertTrue(calls[1].endswith(" make"), calls[1])
                self.assertEqual(calls[2], f"make {verb}")
                # make's own exit code is the script's.
                self.assertEqual(proc.returncode, 7, proc.stderr)

    def test_make_present_is_not_installed_again(self):
        self.write_tool("make", '#!/bin/sh\necho "make $*" >> "$CALLS"\n')
        proc, calls = self.run_script("test", "BUILD=elsewhere")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(calls, ["make test BUILD=elsewhere"])

    def test_not_root_without_make_stops_with_a_message(self):
        proc, calls = self.run_script("test", uid="1000")
        self.assertEqual(proc.returncode, 1)
        self.assertIn("run as root", proc.stderr)
        self.assertEqual(calls, [])

    def test_unknown_or_missing_verb_runs_nothing(self):
        for args in ((), ("install",), ("--help",)):
            with self.subTest(args=args):
                proc, calls = self.run_script(*args)
                self.assertEqual(proc.returncode, 2)
                self.assertIn("usage: ./minisetup demo|test", proc.stderr)
                self.assertEqual(calls, [])


class RunTestsNamesTheBuild(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="run-tests-")
        self.fakebin = os.path.join(self.folder, "bin")
        os.mkdir(self.fakebin)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def tool(self, name, exit_code):
        path = os.path.join(self.fakebin, name)
        with open(path, "w") as f:
            f.write(f'#!/bin/sh\necho "{name} $*" >> "{self.folder}/calls.txt"\nexit {exit_code}\n')
        os.chmod(path, stat.S_IRWXU)
        return path

    def test_the_first_and_last_lines_name_the_shipped_32_bit_build(self):
        for ctest_code, verdict in ((0, "passed"), (8, "FAILED")):
            with self.subTest(ctest=ctest_code):
                self.tool("ctest", ctest_code)
                loader = self.tool("wine32", 0)
                env = dict(os.environ, PATH=self.fakebin + os.pathsep + os.environ["PATH"],
                           MINISETUP_WINE32_LOADER=loader)
                proc = subprocess.run([RUN_TESTS, "somebuild"], env=env, capture_output=True, text=True,
                                      timeout=60)
                lines = proc.stdout.strip().splitlines()
                self.assertEqual(proc.returncode, ctest_code)
                wanted = "the shipped 32-bit file somebuild/bin/MiniSetup.exe (i686 build somebuild"
                self.assertIn("the suite runs on " + wanted, lines[0])
                self.assertIn("the suite ran on " + wanted, lines[-1])
                self.assertTrue(lines[-1].endswith(verdict), lines[-1])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--run-tests", required=True)
    args, rest = parser.parse_known_args()
    SCRIPT = os.path.abspath(args.script)
    RUN_TESTS = os.path.abspath(args.run_tests)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
