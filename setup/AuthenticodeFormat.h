#pragma once
// The parts of a signed PE file that the signature check reads itself: where
// the checksum, the certificate-table entry and the table are, which byte
// ranges the image digest covers, and the digest that the signature vouches
// for (SpcIndirectDataContent). Text in, facts out: no system calls.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// How much of the file's start is read to find the headers.
constexpr size_t kPeHeaderReadLimit = 64 * 1024;

struct PeSignatureLayout {
    uint64_t checksumOffset = 0;       // 4 bytes left out of the digest
    uint64_t securityEntryOffset = 0;  // the 8-byte certificate-table entry, left out
    uint64_t tableOffset = 0;          // 0 when the file carries no certificate table
    uint64_t tableSize = 0;
};

// Reads the layout from the file's first bytes (`headers`) and its size.
// False for anything that is not a PE32 or PE32+ image, for entries outside
// the file, and for a certificate table that is not the last thing in the
// file (whatever followed it would not be covered by the signature).
bool ReadPeSignatureLayout(const std::string& headers, uint64_t fileSize, PeSignatureLayout* layout);

// The byte ranges [first, second) of the image digest, in file order.
std::vector<std::pair<uint64_t, uint64_t>> ImageDigestRanges(const PeSignatureLayout& layout, uint64_t fileSize);

// The PKCS #7 signed data of the first WIN_CERTIFICATE in the table (revision
// 2.0, type PKCS_SIGNED_DATA); false when there is none.
bool FirstSignedData(const std::string& table, std::string* signedData);

// What SpcIndirectDataContent says: the digest algorithm and the digest of
// the image, and the bytes its messageDigest attribute is computed over (the
// content without its outer tag and length).
struct IndirectData {
    std::string digestAlgorithmOid;
    std::string imageDigest;
    std::string signedBytes;
};

// Accepts the content as the whole DER SEQUENCE or as its value alone (the
// two forms the message decoders hand out). Only PE image data counts.
bool ParseIndirectData(const std::string& content, IndirectData* out);

// The value of a DER OCTET STRING (the messageDigest attribute's value).
bool ParseOctetString(const std::string& der, std::string* value);
