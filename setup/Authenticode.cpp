/*
 * Checks the Authenticode signature of a PE file opened for reading, and reports in one
 * SignatureVerdict how far it got. VerifyAuthenticode reads the headers to find the signature
 * table and takes its first signed data. VerifySignedData then decodes that as a PKCS #7 message:
 * its content must be indirect data with exactly one signer, the image digest recomputed from the
 * file must equal the signed one, the signer's signature and messageDigest attribute must verify,
 * and the certificate must chain for code signing to a machine-trusted root. Only a kValid verdict
 * leaves the signer's certificate in the CSignerCertificate, which SamePublisher compares with
 * another.
 */
#include "setup/Authenticode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "setup/AuthenticodeFormat.h"

namespace {

// Every decode, store and name comparison uses both the X.509 and the PKCS #7 encoding types.
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr char kIndirectDataOid[] = "1.3.6.1.4.1.311.2.1.4";  // SPC_INDIRECT_DATA_OBJID
constexpr DWORD kReadBlock = 64 * 1024;
// Checked before the table is read, which also keeps its size within the DWORD that ReadAt takes.
constexpr uint64_t kMaxSignatureTable = 1024 * 1024;

bool FileSize(HANDLE file, uint64_t* size)
{
    LARGE_INTEGER value = {};
    // A negative size from the system is treated as unreadable.
    if (!GetFileSizeEx(file, &value) || value.QuadPart < 0) return false;
    *size = uint64_t(value.QuadPart);
    return true;
}

// Reads `length` bytes at `offset` without disturbing anyone's file pointer.
bool ReadAt(HANDLE file, uint64_t offset, DWORD length, std::string* bytes)
{
    // The buffer is sized first so that ReadFile can fill it in place.
    bytes->assign(length, '\0');
    OVERLAPPED at = {};
    // The 64-bit offset is split into the two 32-bit halves of OVERLAPPED; 0x100000010 gives an
    // Offset of 0x10 and an OffsetHigh of 1.
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD read = 0;
    // A zero length succeeds without a read, and any short read counts as a failure, so on success
    // the caller has exactly length bytes.
    return length == 0 || (ReadFile(file, &(*bytes)[0], length, &read, &at) && read == length);
}

class CHash {
public:
    ~CHash()
    {
        if (hash_) CryptDestroyHash(hash_);
        if (provider_) CryptReleaseContext(provider_, 0);
    }
    // SHA-1 and the SHA-2 family; MD5 and anything unknown are refused.
    bool Start(const std::string& algorithmOid)
    {
        // An OID the system does not know maps to no algorithm and is refused below.
        const ALG_ID algorithm = CertOIDToAlgId(algorithmOid.c_str());
        if (algorithm != CALG_SHA1 && algorithm != CALG_SHA_256 && algorithm != CALG_SHA_384 &&
            algorithm != CALG_SHA_512)
            return false;
        // PROV_RSA_AES is the provider type that offers the SHA-2 hashes, and the verify context
        // needs no key container.
        return CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
               CryptCreateHash(provider_, algorithm, 0, 0, &hash_);
    }
    bool Add(const std::string& bytes)
    {
        // Empty input succeeds without touching the hash.
        return bytes.empty() ||
               CryptHashData(hash_, reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()), 0);
    }
    bool Finish(std::string* digest)
    {
        DWORD size = 0, sizeLength = sizeof size;
        // The size is asked for first and capped at 64 bytes, the length of a SHA-512 digest,
        // before the buffer is made.
        if (!CryptGetHashParam(hash_, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0) || size == 0 ||
            size > 64)
            return false;
        digest->assign(size, '\0');
        return CryptGetHashParam(hash_, HP_HASHVAL, reinterpret_cast<BYTE*>(&(*digest)[0]), &size, 0) != FALSE;
    }

private:
    HCRYPTPROV provider_ = 0;
    HCRYPTHASH hash_ = 0;
};

bool DigestOf(const std::string& algorithmOid, const std::string& bytes, std::string* digest)
{
    CHash hash;
    // Each step runs only when the one before it succeeded.
    return hash.Start(algorithmOid) && hash.Add(bytes) && hash.Finish(digest);
}

// The image digest over the ranges the signature covers, read in blocks.
SignatureVerdict ImageDigest(HANDLE file, const PeSignatureLayout& layout, uint64_t fileSize,
                             const std::string& algorithmOid, std::string* digest)
{
    CHash hash;
    // A refused digest algorithm is reported as unsupported, not as a bad signature.
    if (!hash.Start(algorithmOid)) return SignatureVerdict::kUnsupportedDigest;
    std::string block;
    for (const auto& range : ImageDigestRanges(layout, fileSize)) {
        for (uint64_t at = range.first; at < range.second;) {
            // Ranges are read in 64 KiB blocks, so a range from 0 to 150000 takes 65536, 65536 and
            // then 18928 bytes.
            const DWORD length = DWORD(std::min<uint64_t>(kReadBlock, range.second - at));
            if (!ReadAt(file, at, length, &block) || !hash.Add(block)) return SignatureVerdict::kUnreadable;
            at += length;
        }
    }
    return hash.Finish(digest) ? SignatureVerdict::kValid : SignatureVerdict::kUnreadable;
}

// A message parameter as bytes; false when the message does not have it.
bool MessageParam(HCRYPTMSG message, DWORD type, DWORD index, std::vector<BYTE>* value)
{
    DWORD size = 0;
    // A first call with no buffer asks for the size, and a zero size is treated as absent.
    if (!CryptMsgGetParam(message, type, index, nullptr, &size) || size == 0) return false;
    value->assign(size, 0);
    return CryptMsgGetParam(message, type, index, value->data(), &size) != FALSE;
}

struct CMessage {
    HCRYPTMSG handle = nullptr;
    HCERTSTORE certificates = nullptr;
    ~CMessage()
    {
        // The store is opened from the message, so it is closed before the message handle.
        if (certificates) CertCloseStore(certificates, 0);
        if (handle) CryptMsgClose(handle);
    }
};

// The signer's messageDigest attribute equals the digest of the signed content.
bool ContentDigestMatches(HCRYPTMSG message, const IndirectData& indirect)
{
    // Index 0 is the only signer, since VerifySignedData already required exactly one.
    std::vector<BYTE> signerInfo, attributes;
    if (!MessageParam(message, CMSG_SIGNER_INFO_PARAM, 0, &signerInfo) ||
        !MessageParam(message, CMSG_SIGNER_AUTH_ATTR_PARAM, 0, &attributes))
        return false;
    const auto* info = reinterpret_cast<const CMSG_SIGNER_INFO*>(signerInfo.data());
    const auto* list = reinterpret_cast<const CRYPT_ATTRIBUTES*>(attributes.data());
    std::string expected;
    for (DWORD i = 0; i < list->cAttr; ++i) {
        const CRYPT_ATTRIBUTE& attribute = list->rgAttr[i];
        if (!attribute.pszObjId || std::string(attribute.pszObjId) != szOID_PKCS_9_MESSAGE_DIGEST) continue;
        // A messageDigest attribute with other than one value, or a second such attribute after
        // one was read, fails the check.
        if (attribute.cValue != 1 || !expected.empty()) return false;
        const CRYPT_ATTR_BLOB& value = attribute.rgValue[0];
        if (!ParseOctetString(std::string(reinterpret_cast<const char*>(value.pbData), value.cbData), &expected))
            return false;
    }
    std::string actual;
    // The signed bytes of the indirect data are hashed with the signer's own digest algorithm, and
    // the result must equal the attribute.
    return !expected.empty() && info->HashAlgorithm.pszObjId &&
           DigestOf(info->HashAlgorithm.pszObjId, indirect.signedBytes, &actual) && actual == expected;
}

// The signing certificate chains, for code signing, to a root that the
// machine (not just the current user) trusts.
bool ChainsToTrustedRoot(PCCERT_CONTEXT signer, HCERTSTORE extra)
{
    // Only a certificate usable for code signing can form an accepted chain.
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_CODE_SIGNING)};
    CERT_CHAIN_PARA parameters = {};
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // HCCE_LOCAL_MACHINE builds the chain with the machine's trust, and extra lets the
    // certificates carried in the message serve as intermediates.
    if (!CertGetCertificateChain(HCCE_LOCAL_MACHINE, signer, nullptr, extra, &parameters, 0, nullptr, &chain))
        return false;
    // Revocation is not asked for, so "unknown" says nothing against it.
    const DWORD ignored = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    // Any other error bit, such as an expired or untrusted certificate, makes the chain untrusted.
    const bool trusted = (chain->TrustStatus.dwErrorStatus & ~ignored) == 0;
    CertFreeCertificateChain(chain);
    return trusted;
}

SignatureVerdict VerifySignedData(HANDLE file, const PeSignatureLayout& layout, uint64_t fileSize,
                                  const std::string& signedData, CSignerCertificate* signer)
{
    CMessage message;
    // Opened without a message type, so the type is taken from the data; the single update passes
    // the whole blob as final.
    message.handle = CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr);
    if (!message.handle ||
        !CryptMsgUpdate(message.handle, reinterpret_cast<const BYTE*>(signedData.data()), DWORD(signedData.size()),
                        TRUE))
        return SignatureVerdict::kMalformed;

    std::vector<BYTE> value;
    // The content type comes back as a null-terminated OID string and must be kIndirectDataOid.
    if (!MessageParam(message.handle, CMSG_INNER_CONTENT_TYPE_PARAM, 0, &value) ||
        std::string(reinterpret_cast<const char*>(value.data())) != kIndirectDataOid)
        return SignatureVerdict::kMalformed;
    DWORD signers = 0, size = sizeof signers;
    // Exactly one signer is accepted; zero or several signers are reported as malformed.
    if (!CryptMsgGetParam(message.handle, CMSG_SIGNER_COUNT_PARAM, 0, &signers, &size) || signers != 1)
        return SignatureVerdict::kMalformed;
    IndirectData indirect;
    if (!MessageParam(message.handle, CMSG_CONTENT_PARAM, 0, &value) ||
        !ParseIndirectData(std::string(value.begin(), value.end()), &indirect))
        return SignatureVerdict::kMalformed;

    std::string imageDigest;
    // An unsupported or unreadable digest is returned as it is.
    const SignatureVerdict digested = ImageDigest(file, layout, fileSize, indirect.digestAlgorithmOid, &imageDigest);
    if (digested != SignatureVerdict::kValid) return digested;
    // The image digest is compared before any signature work, so a changed file is reported as
    // changed even when its signature would verify.
    if (imageDigest != indirect.imageDigest) return SignatureVerdict::kImageDigestDiffers;

    std::vector<BYTE> signerId;
    if (!MessageParam(message.handle, CMSG_SIGNER_CERT_INFO_PARAM, 0, &signerId)) return SignatureVerdict::kMalformed;
    message.certificates = CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, message.handle);
    if (!message.certificates) return SignatureVerdict::kMalformed;
    // The signer's issuer and serial number pick its certificate out of the certificates carried
    // in the message itself.
    PCCERT_CONTEXT certificate = CertGetSubjectCertificateFromStore(
        message.certificates, kEncoding, reinterpret_cast<PCERT_INFO>(signerId.data()));
    // A signer whose certificate is not in the message cannot be verified.
    if (!certificate) return SignatureVerdict::kBadSignature;
    SignatureVerdict verdict = SignatureVerdict::kValid;
    // The signature over the signed attributes is checked first, then that those attributes bind
    // the indirect data, and only then the chain.
    if (!CryptMsgControl(message.handle, 0, CMSG_CTRL_VERIFY_SIGNATURE, certificate->pCertInfo) ||
        !ContentDigestMatches(message.handle, indirect))
        verdict = SignatureVerdict::kBadSignature;
    else if (!ChainsToTrustedRoot(certificate, message.certificates))
        verdict = SignatureVerdict::kUntrustedChain;
    // Only a fully valid result keeps the certificate, and Reset stores its own duplicate.
    if (verdict == SignatureVerdict::kValid) signer->Reset(certificate);
    // This reference came from the store lookup and is released in every outcome.
    CertFreeCertificateContext(certificate);
    return verdict;
}

}  // namespace

const wchar_t* SignatureVerdictText(SignatureVerdict verdict)
{
    switch (verdict) {
    case SignatureVerdict::kValid: return L"valid";
    case SignatureVerdict::kUnreadable: return L"file unreadable";
    case SignatureVerdict::kUnsigned: return L"not signed";
    case SignatureVerdict::kMalformed: return L"signature malformed";
    case SignatureVerdict::kUnsupportedDigest: return L"digest algorithm not supported";
    case SignatureVerdict::kImageDigestDiffers: return L"file changed after signing";
    case SignatureVerdict::kBadSignature: return L"signature does not verify";
    case SignatureVerdict::kUntrustedChain: return L"signer not trusted";
    }
    // Reached only for a value outside the listed verdicts.
    return L"?";
}

void CSignerCertificate::Reset(PCCERT_CONTEXT context)
{
    if (context_) CertFreeCertificateContext(context_);
    // The duplicate adds a reference, so the caller still frees its own context.
    context_ = context ? CertDuplicateCertificateContext(context) : nullptr;
}

SignatureVerdict VerifyAuthenticode(HANDLE file, CSignerCertificate* signer)
{
    // Cleared first, so every verdict other than kValid leaves no certificate behind.
    signer->Reset();
    uint64_t fileSize = 0;
    std::string headers;
    // At most kPeHeaderReadLimit bytes are read, and a smaller file is read whole.
    if (file == INVALID_HANDLE_VALUE || !FileSize(file, &fileSize) ||
        !ReadAt(file, 0, DWORD(std::min<uint64_t>(fileSize, kPeHeaderReadLimit)), &headers))
        return SignatureVerdict::kUnreadable;
    PeSignatureLayout layout;
    if (!ReadPeSignatureLayout(headers, fileSize, &layout)) return SignatureVerdict::kMalformed;
    // A zero table offset means the file carries no signature.
    if (layout.tableOffset == 0) return SignatureVerdict::kUnsigned;
    // Signature tables take a few KiB; a huge one is refused unread.
    if (layout.tableSize > kMaxSignatureTable) return SignatureVerdict::kMalformed;
    std::string table, signedData;
    // The size check above keeps the DWORD cast exact.
    if (!ReadAt(file, layout.tableOffset, DWORD(layout.tableSize), &table)) return SignatureVerdict::kUnreadable;
    // Only the first signed data in the table is verified.
    if (!FirstSignedData(table, &signedData)) return SignatureVerdict::kMalformed;
    return VerifySignedData(file, layout, fileSize, signedData, signer);
}

bool SamePublisher(const CSignerCertificate& a, const CSignerCertificate& b)
{
    if (!a.Valid() || !b.Valid()) return false;
    const CERT_CONTEXT& x = *a.Get();
    const CERT_CONTEXT& y = *b.Get();
    // Byte-identical certificates count as the same publisher.
    if (x.cbCertEncoded == y.cbCertEncoded && memcmp(x.pbCertEncoded, y.pbCertEncoded, x.cbCertEncoded) == 0)
        return true;
    // Otherwise both the subject and the issuer names must match, so a certificate reissued by the
    // same issuer to the same subject counts as the same publisher.
    return CertCompareCertificateName(kEncoding, &x.pCertInfo->Subject, &y.pCertInfo->Subject) &&
           CertCompareCertificateName(kEncoding, &x.pCertInfo->Issuer, &y.pCertInfo->Issuer);
}
