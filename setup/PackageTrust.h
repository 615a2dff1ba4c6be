#pragma once
// Whether a downloaded package may be started. When the program itself
// carries a valid signature, its publisher is pinned: only a package validly
// signed by the same publisher is started, whatever its digest says. An
// unsigned program (development and test builds) takes a package whose
// digest matches the manifest, or else any validly signed one.
#include <string>

#include "setup/Authenticode.h"

struct PackageFacts {
    bool digestMatches = false;     // the package's MD5 equals the manifest's
    bool programSigned = false;     // the program's own signature is valid
    SignatureVerdict packageSignature = SignatureVerdict::kUnsigned;  // asked when programSigned
    bool samePublisher = false;     // asked when both signatures are valid
    bool anyValidSignature = false; // the system's test, asked when neither of the above decides
};

struct PackageDecision {
    int code = 0;                   // 10010, 10015 or 10014
    bool signatureAccepted = false; // the digest differed and the signature let it pass
    std::wstring refusal;           // why a pinned check refused the package (empty otherwise)
};

PackageDecision DecidePackage(const PackageFacts& facts);
