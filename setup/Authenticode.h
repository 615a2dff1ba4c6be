#pragma once
// The Authenticode check the program makes itself, since not every system's
// WinVerifyTrust does all of it (Wine's checks neither the chain to a trusted
// root): the signature must be intact, vouch for this very image (its digest
// is recomputed), and come from a code-signing certificate that chains to a
// root the machine trusts. All calls into crypt32 are made here.
#include <windows.h>
#include <wincrypt.h>

// Why a file's signature is not valid; kValid when it is.
enum class SignatureVerdict {
    kValid,
    kUnreadable,
    kUnsigned,
    kMalformed,
    kUnsupportedDigest,
    kImageDigestDiffers,
    kBadSignature,
    kUntrustedChain,
};

// A short English text for the report and the debug log.
const wchar_t* SignatureVerdictText(SignatureVerdict verdict);

// The certificate a file was signed with.
class CSignerCertificate {
public:
    CSignerCertificate() = default;
    ~CSignerCertificate() { Reset(); }
    CSignerCertificate(const CSignerCertificate&) = delete;
    CSignerCertificate& operator=(const CSignerCertificate&) = delete;

    PCCERT_CONTEXT Get() const { return context_; }
    bool Valid() const { return context_ != nullptr; }
    // Keeps a duplicate of `context` (null to release).
    void Reset(PCCERT_CONTEXT context = nullptr);

private:
    PCCERT_CONTEXT context_ = nullptr;
};

// Verifies the file open in `file` (read access, kept unchanged by the
// caller). With kValid, `signer` holds the signing certificate.
SignatureVerdict VerifyAuthenticode(HANDLE file, CSignerCertificate* signer);

// The same publisher: the same certificate, or the same subject from the
// same issuer (a renewed certificate).
bool SamePublisher(const CSignerCertificate& a, const CSignerCertificate& b);
