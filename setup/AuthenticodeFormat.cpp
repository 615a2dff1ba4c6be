/*
 * Reads a signed PE file's layout and its Authenticode data from bytes alone.
 * ReadPeSignatureLayout finds the checksum field, the certificate-table directory entry and the
 * table from the headers; ImageDigestRanges turns that layout into the byte ranges the image
 * digest is computed over. FirstSignedData takes the PKCS #7 blob out of the table's first
 * WIN_CERTIFICATE, and once a decoder has pulled out the signed content, ParseIndirectData and
 * ParseOctetString read it. A small DER reader underlies the parsing and checks each element
 * against a limit, so malformed input yields false.
 */
#include "setup/AuthenticodeFormat.h"

#include "setup/PeHeaders.h"

namespace {

constexpr uint16_t kPe32Magic = 0x10b;
constexpr uint16_t kPe32PlusMagic = 0x20b;
// Position of the certificate table among the optional header's data directories.
constexpr uint32_t kSecurityDirectoryIndex = 4;
constexpr uint16_t kWinCertRevision2 = 0x0200;
constexpr uint16_t kWinCertTypePkcsSignedData = 0x0002;
constexpr char kPeImageDataOid[] = "1.3.6.1.4.1.311.2.1.15";

// No bounds check here: the caller must make sure `at + 2` (or `at + 4` for Read32) does not pass
// the end of `bytes`.
uint32_t Read16(const std::string& bytes, uint64_t at)
{
    return ReadLe16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

uint32_t Read32(const std::string& bytes, uint64_t at)
{
    return ReadLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

// One DER element: its tag, where its value starts and how long it is.
struct DerElement {
    uint8_t tag = 0;
    size_t valueAt = 0;
    size_t valueLength = 0;
    size_t End() const { return valueAt + valueLength; }
};

// Reads the element at `at` that must end by `limit`.
bool ReadDer(const std::string& der, size_t at, size_t limit, DerElement* element)
{
    // An element needs at least a tag byte and a length byte before the limit.
    if (limit > der.size() || at + 2 > limit) return false;
    element->tag = uint8_t(der[at]);
    // A low five bits of all ones would start a multi-byte tag number, which this reader does not
    // decode.
    if ((element->tag & 0x1f) == 0x1f) return false;  // high tag numbers are not used here
    size_t length = uint8_t(der[at + 1]);
    size_t next = at + 2;
    // Long form: the low seven bits give the number of length bytes that follow. For example, 0x82
    // 0x01 0x00 gives count 2 and length 256. A count of 0 (indefinite length, not allowed in DER)
    // or more than 4 is refused.
    if (length & 0x80) {
        const size_t count = length & 0x7f;
        if (count == 0 || count > 4 || next + count > limit) return false;
        length = 0;
        for (size_t i = 0; i < count; ++i) length = length << 8 | uint8_t(der[next + i]);
        next += count;
    }
    // Written as a subtraction so that `next + length` cannot overflow; `next <= limit` holds here
    // because of the checks above.
    if (length > limit - next) return false;
    element->valueAt = next;
    element->valueLength = length;
    return true;
}

bool ReadDerTagged(const std::string& der, size_t at, size_t limit, uint8_t tag, DerElement* element)
{
    return ReadDer(der, at, limit, element) && element->tag == tag;
}

constexpr uint8_t kDerSequence = 0x30;
constexpr uint8_t kDerOctetString = 0x04;
constexpr uint8_t kDerOid = 0x06;

// Dotted text of an OBJECT IDENTIFIER's value.
bool OidText(const std::string& der, const DerElement& oid, std::string* text)
{
    if (oid.valueLength == 0) return false;
    text->clear();
    uint64_t arc = 0;
    bool first = true;
    for (size_t i = oid.valueAt; i < oid.End(); ++i) {
        const uint8_t byte = uint8_t(der[i]);
        // Refuses an arc that the next 7-bit shift could overflow.
        if (arc > (UINT64_MAX >> 8)) return false;
        arc = arc << 7 | (byte & 0x7f);
        if (byte & 0x80) continue;
        // The first subidentifier packs the first two arcs as X*40+Y, with X at most 2. For
        // example, 43 gives "1.3", and 100 gives "2.20".
        if (first) {
            const uint64_t top = arc < 40 ? 0 : arc < 80 ? 1 : 2;
            *text = std::to_string(top) + "." + std::to_string(arc - top * 40);
            first = false;
        } else {
            *text += "." + std::to_string(arc);
        }
        arc = 0;
    }
    // At least one arc must have been completed, and the last byte must close its arc, so no
    // continuation bit is left dangling.
    return !first && (uint8_t(der[oid.End() - 1]) & 0x80) == 0;
}

}  // namespace

bool ReadPeSignatureLayout(const std::string& headers, uint64_t fileSize, PeSignatureLayout* layout)
{
    uint64_t peAt = 0;
    if (!FindPeHeader(reinterpret_cast<const uint8_t*>(headers.data()), headers.size(), &peAt)) return false;
    const uint64_t coffAt = peAt + kPeSignatureBytes;
    const uint64_t optionalAt = coffAt + kFileHeaderBytes;
    if (optionalAt + 2 > headers.size()) return false;
    // SizeOfOptionalHeader in the COFF file header, used below to keep the entry inside the
    // declared optional header.
    const uint32_t optionalSize = Read16(headers, coffAt + 16);
    const uint32_t magic = Read16(headers, optionalAt);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) return false;

    // NumberOfRvaAndSizes sits at offset 92 in PE32 and at 108 in PE32+, because of PE32+'s wider
    // ImageBase and stack and heap fields.
    const uint64_t rvaCountAt = optionalAt + (magic == kPe32Magic ? 92 : 108);
    const uint64_t directoriesAt = rvaCountAt + 4;
    const uint64_t securityAt = directoriesAt + 8 * kSecurityDirectoryIndex;
    if (securityAt + 8 > headers.size() || securityAt + 8 > optionalAt + optionalSize) return false;
    // The directory count must reach the certificate-table index, or the entry read above is not
    // part of the image.
    if (Read32(headers, rvaCountAt) <= kSecurityDirectoryIndex) return false;

    // CheckSum is at offset 64 in both optional header formats.
    layout->checksumOffset = optionalAt + 64;
    layout->securityEntryOffset = securityAt;
    layout->tableOffset = Read32(headers, securityAt);
    layout->tableSize = Read32(headers, securityAt + 4);
    // No table at all is a valid layout for an unsigned file.
    if (layout->tableOffset == 0 && layout->tableSize == 0) return true;
    // The table must lie after its own entry, hold at least one 8-byte WIN_CERTIFICATE header, and
    // end exactly at the file's end. Both sizes are 32-bit, so their sum cannot overflow 64 bits.
    return layout->tableOffset >= securityAt + 8 && layout->tableSize >= 8 &&
           layout->tableOffset + layout->tableSize == fileSize;
}

// For example, with the checksum at 0xD8, the entry at 0x118, the table at 0x5000 and a file size
// of 0x5800, the ranges are [0, 0xD8), [0xDC, 0x118) and [0x120, 0x5000). When tableOffset is 0
// the last range runs to the file's end.
std::vector<std::pair<uint64_t, uint64_t>> ImageDigestRanges(const PeSignatureLayout& layout, uint64_t fileSize)
{
    const uint64_t end = layout.tableOffset ? layout.tableOffset : fileSize;
    return {{0, layout.checksumOffset},
            {layout.checksumOffset + 4, layout.securityEntryOffset},
            {layout.securityEntryOffset + 8, end}};
}

bool FirstSignedData(const std::string& table, std::string* signedData)
{
    if (table.size() < 8) return false;
    // dwLength counts the 8-byte header too, so a length of 0x1A08 yields 0x1A00 bytes of signed
    // data starting at offset 8. Entries after the first are not looked at.
    const uint32_t length = Read32(table, 0);
    if (length <= 8 || length > table.size()) return false;
    if (Read16(table, 4) != kWinCertRevision2 || Read16(table, 6) != kWinCertTypePkcsSignedData) return false;
    signedData->assign(table, 8, length - 8);
    return true;
}

bool ParseIndirectData(const std::string& content, IndirectData* out)
{
    // The whole SEQUENCE covers the content exactly; otherwise the content is
    // its value (which itself starts with the data SEQUENCE).
    DerElement outer;
    size_t at = 0, limit = content.size();
    if (ReadDerTagged(content, 0, content.size(), kDerSequence, &outer) && outer.End() == content.size()) {
        at = outer.valueAt;
        limit = outer.End();
    }
    // In both forms, signedBytes is the SEQUENCE's value without its tag and length.
    out->signedBytes = content.substr(at, limit - at);

    DerElement data, dataType, digestInfo, algorithm, algorithmOid, digest;
    // The first element (SpcAttributeTypeAndOptionalValue) must name PE image data. Whatever
    // follows the OID inside it is not examined.
    if (!ReadDerTagged(content, at, limit, kDerSequence, &data)) return false;
    std::string type;
    if (!ReadDerTagged(content, data.valueAt, data.End(), kDerOid, &dataType) || !OidText(content, dataType, &type) ||
        type != kPeImageDataOid)
        return false;
    // The DigestInfo must follow directly and must be the last element of the content.
    if (!ReadDerTagged(content, data.End(), limit, kDerSequence, &digestInfo) || digestInfo.End() != limit)
        return false;
    if (!ReadDerTagged(content, digestInfo.valueAt, digestInfo.End(), kDerSequence, &algorithm)) return false;
    if (!ReadDerTagged(content, algorithm.valueAt, algorithm.End(), kDerOid, &algorithmOid) ||
        !OidText(content, algorithmOid, &out->digestAlgorithmOid))
        return false;
    // The algorithm's parameters stay inside the AlgorithmIdentifier and are skipped. The digest
    // OCTET STRING must close the DigestInfo and must not be empty.
    if (!ReadDerTagged(content, algorithm.End(), digestInfo.End(), kDerOctetString, &digest) ||
        digest.End() != digestInfo.End() || digest.valueLength == 0)
        return false;
    out->imageDigest = content.substr(digest.valueAt, digest.valueLength);
    return true;
}

bool ParseOctetString(const std::string& der, std::string* value)
{
    DerElement element;
    // The input must be exactly one OCTET STRING with nothing trailing.
    if (!ReadDerTagged(der, 0, der.size(), kDerOctetString, &element) || element.End() != der.size()) return false;
    *value = der.substr(element.valueAt, element.valueLength);
    return true;
}
