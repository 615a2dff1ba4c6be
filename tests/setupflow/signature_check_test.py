#!/usr/bin/env python3
"""The program's own Authenticode check on real signed files, one row per case:
what it says about a package, what the system's WinVerifyTrust says, and
whether two signers count as the same publisher.

  signature_check_test.py --wine-run ... --probe setupflow_signature_probe.exe
                          --trust-root setupflow_trust_root.exe --installer DemoInstaller.exe
                          --release-script scripts/release --release-signing DIR --work DIR

The files are DemoInstaller.exe signed with `make release`'s test signer, a
second publisher and a renewed certificate of the first one (both under the
same root), and a signer under a root the prefix does not trust. The release
root is trusted in the prefix only while the script runs."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from program_flow_test import (load_release_script, make_signer, sign_with, trusted_root,  # noqa: E402
                               windows_path)


def flip(path, offset):
    data = bytearray(open(path, "rb").read())
    data[offset] ^= 0xFF
    open(path, "wb").write(bytes(data))


def signature_end(path):
    """Offset of the last byte of the embedded PKCS #7 signature."""
    data = open(path, "rb").read()
    pe = int.from_bytes(data[0x3C:0x40], "little")
    optional = pe + 24
    magic = int.from_bytes(data[optional:optional + 2], "little")
    entry = optional + (96 if magic == 0x10B else 112) + 4 * 8
    table = int.from_bytes(data[entry:entry + 4], "little")
    der = table + 8
    length = data[der + 1]
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[der + 2:der + 2 + count], "big")
        return der + 2 + count + length - 1
    return der + 2 + length - 1


def probe(args, program, package):
    done = subprocess.run([args.wine_run, args.probe, windows_path(program), windows_path(package)],
                          capture_output=True, text=True, timeout=120)
    answers = dict(line.split(": ", 1) for line in done.stdout.splitlines() if ": " in line)
    return done.returncode, answers


def main():
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "probe", "trust-root", "installer", "release-script", "release-signing", "work"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="signature-check-", dir=args.work)
    try:
        release = load_release_script(args.release_script)
        cert, key, root = release.test_signer(args.release_signing)
        root_key = os.path.join(args.release_signing, "root.key")
        publisher = (cert, key)
        other = make_signer(release, work, "other", "/O=Other Vendor/CN=Other Vendor Code Signing", root, root_key)
        renewed = make_signer(release, work, "renewed", "/O=Nuvex/CN=Nuvex Test Code Signing", root, root_key)
        # A root of its own that the prefix never trusts.
        stranger_root, stranger_root_key = (os.path.join(work, n) for n in ("stranger-root.pem", "stranger-root.key"))
        config = os.path.join(work, "stranger.cnf")
        with open(config, "w") as f:
            f.write(release.SIGNING_CONFIG)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", stranger_root_key,
                        "-out", stranger_root, "-days", "2", "-subj", "/O=Nuvex/CN=Nuvex Test Root",
                        "-config", config, "-extensions", "root"], check=True, capture_output=True)
        stranger = make_signer(release, work, "stranger", "/O=Nuvex/CN=Nuvex Test Code Signing", stranger_root,
                               stranger_root_key)

        def signed(name, signer):
            path = os.path.join(work, name)
            sign_with(signer, args.installer, path)
            return path

        program = signed("program.exe", publisher)
        unsigned = os.path.join(work, "unsigned.exe")
        shutil.copyfile(args.installer, unsigned)
        changed = signed("changed.exe", publisher)
        flip(changed, 0x400)
        broken = signed("broken.exe", publisher)
        flip(broken, signature_end(broken))  # inside the signature value
        # (case, package, program verdict, package verdict, same publisher)
        cases = [
            ("unsigned package", unsigned, "valid", "not signed", "no"),
            ("same certificate", signed("same.exe", publisher), "valid", "valid", "yes"),
            ("renewed certificate: same subject and issuer", signed("renewed.exe", renewed), "valid", "valid", "yes"),
            ("second publisher of the same root", signed("other.exe", other), "valid", "valid", "no"),
            ("changed after signing", changed, "valid", "file changed after signing", "no"),
            ("signature value changed", broken, "valid", "signature does not verify", "no"),
            ("same names under an untrusted root", signed("stranger.exe", stranger), "valid", "signer not trusted",
             "no"),
        ]
        failures = []
        with trusted_root(args, root, work):
            for what, package, program_verdict, package_verdict, same in cases:
                rc, answers = probe(args, program, package)
                got = (answers.get("program"), answers.get("package"), answers.get("same publisher"))
                want = (program_verdict, package_verdict, same)
                print(f"signature_check: {what}: {got} (system: {answers.get('system')})", flush=True)
                if rc != 0 or got != want:
                    failures.append(f"{what}: got {got}, expected {want} (exit {rc})")
        # Without the trust in the root, even the program's own signature is not valid.
        rc, answers = probe(args, program, program)
        print(f"signature_check: root not trusted: {answers}", flush=True)
        if answers.get("program") != "signer not trusted":
            failures.append(f"root not trusted: the program's signature reads {answers.get('program')!r}")
        for failure in failures:
            print(f"FAIL: {failure}")
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
