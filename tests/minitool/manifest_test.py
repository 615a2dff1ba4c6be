#!/usr/bin/env python3
"""`minitool manifest`: the update manifest for a package, with the self-check
digest made by the program's own check-copy code, and `--check` verdicts on
manifests changed the ways a hand edit or a broken upload would change them.
(The whole-program tests serve manifests made this way: the program itself
accepts them there.)

  manifest_test.py --minitool build/host/bin/minitool"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
GOOD = ["--name", "BriskoSetup", "--version", "3.6.9.9", "--url", "http://dl.example/files/BriskoSetup.exe?a=1&b=<2>",
        "--thread", "4", "--require-admin", "yes"]


def minitool(*args):
    return subprocess.run([ARGS.minitool, *args], capture_output=True, text=True)


class ManifestTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="manifest-test-")
        self.package = os.path.join(self.folder, "package.exe")
        with open(self.package, "wb") as f:
            f.write(os.urandom(70000))
        self.out = os.path.join(self.folder, "config.xml")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, *options):
        return minitool("manifest", self.package, self.out, *options)

    def check(self, text=None):
        if text is not None:
            with open(self.out, "w", encoding="utf-8", newline="") as f:
                f.write(text)
        return minitool("manifest", "--check", self.out)

    def test_written_manifest_names_the_package_and_holds(self):
        done = self.write(*GOOD)
        self.assertEqual(0, done.returncode, done.stderr)
        verdict = self.check()
        self.assertEqual(0, verdict.returncode, verdict.stdout)
        self.assertRegex(verdict.stdout, r"Self-check: holds \([0-9a-f]{32}\)")
        with open(self.package, "rb") as f:
            data = f.read()
        named = dict(re.findall(r"^  (\w+)=(.*)$", verdict.stdout, re.M))
        self.assertEqual({"name": "BriskoSetup", "version": "3.6.9.9", "size": str(len(data)),
                          "md5": hashlib.md5(data).hexdigest(), "thread": "4", "require_admin": "yes",
                          "url": "http://dl.example/files/BriskoSetup.exe?a=1&b=<2>"}, named)

    def test_refused_fields_write_nothing(self):
        cases = [("--name", "a\\b", "--name"), ("--name", "..x", "--name"), ("--name", "", "--name"),
                 ("--version", "3.6.9", "--version"), ("--version", "3.6.9.x", "--version"),
                 ("--url", "ftp://dl.example/a.exe", "--url"), ("--url", "http://", "--url"),
                 ("--url", "http://dl.example/a b.exe", "--url"), ("--thread", "0", "--thread"),
                 ("--thread", "four", "--thread"), ("--require-admin", "maybe", "--require-admin")]
        for option, value, word in cases:
            with self.subTest(option=option, value=value):
                options = list(GOOD)
                options[options.index(option) + 1] = value
                done = self.write(*options)
                self.assertEqual(1, done.returncode, done.stderr)
                self.assertIn(word, done.stderr)
                self.assertFalse(os.path.exists(self.out))

    def test_require_admin_in_any_case_is_written_as_given(self):
        options = list(GOOD)
        options[options.index("--require-admin") + 1] = "YES"
        self.assertEqual(0, self.write(*options).returncode)
        self.assertIn("  require_admin=YES", self.check().stdout.splitlines())

    def test_missing_options_and_empty_package_are_refused(self):
        self.assertEqual(2, self.write("--name", "BriskoSetup", "--version", "3.6.9.9").returncode)
        open(self.package, "wb").close()
        done = self.write(*GOOD)
        self.assertEqual(1, done.returncode)
        self.assertIn("empty", done.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_check_verdicts_follow_the_programs_rules(self):
        self.assertEqual(0, self.write(*GOOD).returncode)
        with open(self.out, encoding="utf-8", newline="") as f:
            sound = f.read()
        listed = re.search(r'<update_info md5="([0-9a-f]{32})"', sound).group(1)
        holds, fails, unreadable = "holds", "fails", "unreadable"
        cases = [
            ("as written", sound, holds),
            ("listed digest in capitals", sound.replace(listed, listed.upper()), holds),
            ("re-indented, other line ends", sound.replace("\r\n", "\n").replace("<item", "\n    <item"), holds),
            ("an attribute added to update_info", sound.replace('<update_info md5="' + listed + '">',
                                                             '<update_info md5="' + listed + '" product="b">'), fails),
            ("package address changed", sound.replace("dl.example", "evil.example"), fails),
            ("package digest changed", re.sub(r'(<item[^>]* md5=")[0-9a-f]', r"\g<1>0", sound), fails),
            ("listed digest damaged", sound.replace(listed, listed[:-1] + ("0" if listed[-1] != "0" else "1")), fails),
            ("no listed digest", sound.replace(f' md5="{listed}"', ""), fails),
            ("cut short", sound[:len(sound) // 2], unreadable),
            ("no item", re.sub(r"<item[^>]*/>", "", sound), unreadable),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                verdict = self.check(text)
                self.assertIn(f"Self-check: {expected}", verdict.stdout)
                self.assertEqual(0 if expected == holds else 1, verdict.returncode)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--minitool", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
