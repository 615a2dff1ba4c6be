// Prints what the program's own signature check and the system's say about
// two files:
//   setupflow_signature_probe PROGRAM PACKAGE
// prints "program: <verdict>", "package: <verdict>", "system: yes|no" (the
// system's test of the package) and "same publisher: yes|no".
#include <windows.h>

#include <cstdio>

#include "setup/Authenticode.h"
#include "setup/PackageCheck.h"

namespace {

SignatureVerdict Check(const wchar_t* path, CSignerCertificate* signer)
{
    CPackageFile file;
    file.Open(path);
    return VerifyAuthenticode(file.Handle(), signer);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: setupflow_signature_probe PROGRAM PACKAGE\n");
        return 2;
    }
    CSignerCertificate program, package;
    std::printf("program: %ls\n", SignatureVerdictText(Check(argv[1], &program)));
    std::printf("package: %ls\n", SignatureVerdictText(Check(argv[2], &package)));
    std::printf("system: %s\n", HasValidSignature(argv[2]) ? "yes" : "no");
    std::printf("same publisher: %s\n", SamePublisher(program, package) ? "yes" : "no");
    return 0;
}
