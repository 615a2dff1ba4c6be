// The signed-file layout the program reads itself (PE headers, the
// certificate table, SpcIndirectDataContent) and the decision which packages
// are started.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "setup/AuthenticodeFormat.h"
#include "setup/PackageTrust.h"
#include "setup/WindowContract.h"

namespace {

// Writes the low 16 bits of value little-endian at bytes[at]; higher bits are dropped, and at + 1
// must already lie inside the string.
void Put16(std::string& bytes, size_t at, uint32_t value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8 & 0xff);
}

// Writes a 32-bit value little-endian as two Put16 halves, low half first, so bytes at through at
// + 3 must exist.
void Put32(std::string& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, value & 0xffff);
    Put16(bytes, at + 2, value >> 16);
}

// The PE signature sits at 0x40. The optional header follows the 4-byte signature and the 20-byte
// file header, at 0x40 + 24 = 0x58.
constexpr size_t kPeAt = 0x40;
constexpr size_t kOptionalAt = kPeAt + 24;

// The first 0x400 bytes of a PE32 (or PE32+) image with a certificate-table
// entry; the file is `fileSize` bytes long.
std::string PeHeaders(bool plus, uint32_t tableOffset, uint32_t tableSize, uint32_t rvaCount = 16)
{
    // Only the 0x400 header bytes are built. The file size is handed to ReadPeSignatureLayout
    // separately, so a certificate table can lie beyond these bytes.
    std::string bytes(0x400, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put32(bytes, 0x3c, kPeAt);
    bytes.replace(kPeAt, 4, std::string("PE\0\0", 4));
    // The optional-header size goes at offset 16 of the file header: 224 for PE32 and 240 for
    // PE32+. The magic written at the optional header's start, 0x10b or 0x20b, picks the format.
    Put16(bytes, kPeAt + 4 + 16, plus ? 240 : 224);  // size of the optional header
    Put16(bytes, kOptionalAt, plus ? 0x20b : 0x10b);
    // The data-directory count lies 92 bytes into a PE32 optional header and 108 into PE32+. The
    // 8-byte entries start 4 bytes later, so the security entry (index 4) has its offset at +32
    // and its size at +36.
    const size_t rvaCountAt = kOptionalAt + (plus ? 108 : 92);
    // rvaCount defaults to 16; a count of 4 leaves no security entry, which the "no security
    // directory" case relies on.
    Put32(bytes, rvaCountAt, rvaCount);
    Put32(bytes, rvaCountAt + 4 + 32, tableOffset);
    Put32(bytes, rvaCountAt + 4 + 36, tableSize);
    return bytes;
}

TEST(SignedFileLayout, HeadersTable)
{
    struct Case {
        const char* what;
        std::string headers;
        uint64_t fileSize;
        bool ok;
        uint64_t securityEntry;
    };
    // The directory array starts 96 (PE32) or 112 (PE32+) bytes into the optional header, and the
    // security entry is 32 bytes further. For PE32 that is 0x58 + 128 = 0xD8.
    const uint64_t pe32Entry = kOptionalAt + 96 + 32, pe32PlusEntry = kOptionalAt + 112 + 32;
    std::string notMz = PeHeaders(false, 0, 0);
    notMz[0] = 'X';
    std::string farPe = PeHeaders(false, 0, 0);
    // With e_lfanew at 0x3f0, the 0x400 bytes read leave no room for the PE and optional headers,
    // so this is refused even though the file is 5000 bytes.
    Put32(farPe, 0x3c, 0x3f0);
    // A table must end exactly at the file size: 4096 + 904 = 5000 passes, 4096 + 800 leaves
    // trailing bytes and 4096 + 1000 overruns. A table at 0x80 overlaps the headers, and 4 bytes
    // at 4996 are too few for the 8-byte certificate header. Offset and size zero mean unsigned
    // and are accepted.
    const Case cases[] = {
        {"unsigned PE32", PeHeaders(false, 0, 0), 5000, true, pe32Entry},
        {"signed PE32, table at the end", PeHeaders(false, 4096, 904), 5000, true, pe32Entry},
        {"signed PE32+", PeHeaders(true, 4096, 904), 5000, true, pe32PlusEntry},
        {"bytes after the table", PeHeaders(false, 4096, 800), 5000, false, 0},
        {"table beyond the end", PeHeaders(false, 4096, 1000), 5000, false, 0},
        {"table inside the headers", PeHeaders(false, 0x80, 5000 - 0x80), 5000, false, 0},
        {"table too small for an entry", PeHeaders(false, 4996, 4), 5000, false, 0},
        {"no security directory", PeHeaders(false, 0, 0, 4), 5000, false, 0},
        {"no MZ", notMz, 5000, false, 0},
        {"PE header outside what was read", farPe, 5000, false, 0},
        {"too short", std::string("MZ"), 2, false, 0},
    };
    for (const Case& c : cases) {
        PeSignatureLayout layout;
        // ASSERT stops at the first wrong acceptance, so a wrongly accepted case never goes on to
        // compare layout fields. The checksum is 64 bytes into the optional header in both
        // formats.
        ASSERT_EQ(c.ok, ReadPeSignatureLayout(c.headers, c.fileSize, &layout)) << c.what;
        if (c.ok) {
            EXPECT_EQ(kOptionalAt + 64, layout.checksumOffset) << c.what;
            EXPECT_EQ(c.securityEntry, layout.securityEntryOffset) << c.what;
        }
    }
}

TEST(SignedFileLayout, DigestLeavesOutChecksumEntryAndTable)
{
    PeSignatureLayout layout;
    ASSERT_TRUE(ReadPeSignatureLayout(PeHeaders(false, 4096, 904), 5000, &layout));
    // checksum is a 4-byte field and entry is the 8-byte PE32 security entry; these are the two
    // gaps left between the digest ranges.
    const uint64_t checksum = kOptionalAt + 64, entry = kOptionalAt + 128;
    using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
    // The ranges are half-open [begin, end) pairs. With a table at 4096 the last range stops where
    // the table begins, so the certificate data is never hashed.
    EXPECT_EQ((Ranges{{0, checksum}, {checksum + 4, entry}, {entry + 8, 4096}}), ImageDigestRanges(layout, 5000));

    ASSERT_TRUE(ReadPeSignatureLayout(PeHeaders(false, 0, 0), 5000, &layout));
    // An unsigned image has no table, so the last range runs to the file size.
    EXPECT_EQ((Ranges{{0, checksum}, {checksum + 4, entry}, {entry + 8, 5000}}), ImageDigestRanges(layout, 5000));
}

// Builds the 8-byte header (length, revision, type, all little-endian) followed by the body. The
// length is written as given rather than computed, so a test can make it disagree with the body.
std::string WinCertificate(uint32_t length, uint16_t revision, uint16_t type, const std::string& body)
{
    std::string bytes(8, '\0');
    Put32(bytes, 0, length);
    Put16(bytes, 4, revision);
    Put16(bytes, 6, type);
    return bytes + body;
}

TEST(SignedFileLayout, CertificateTableEntry)
{
    const std::string body = "0123456789";
    std::string signedData;
    // Length 18 is the 8-byte header plus the 10 body bytes. The six zero bytes after it are table
    // padding and are accepted; only the body comes back.
    EXPECT_TRUE(FirstSignedData(WinCertificate(18, 0x200, 2, body) + std::string(6, '\0'), &signedData));
    EXPECT_EQ(body, signedData);
    EXPECT_FALSE(FirstSignedData(WinCertificate(18, 0x100, 2, body), &signedData)) << "revision 1.0";
    EXPECT_FALSE(FirstSignedData(WinCertificate(18, 0x200, 1, body), &signedData)) << "an X.509 entry";
    // 19 claims one byte more than the 18 present.
    EXPECT_FALSE(FirstSignedData(WinCertificate(19, 0x200, 2, body), &signedData)) << "longer than the table";
    // A length of 8 covers only the header, leaving no signed data.
    EXPECT_FALSE(FirstSignedData(WinCertificate(8, 0x200, 2, body), &signedData)) << "empty";
    EXPECT_FALSE(FirstSignedData("short", &signedData));
}

// Encodes a DER tag-length-value. A length below 0x80 takes one byte; a longer one takes 0x80|n
// followed by n big-endian bytes, each new low byte prepended. For example, 300 bytes gives 82 01
// 2C.
std::string Tlv(uint8_t tag, const std::string& value)
{
    std::string length;
    if (value.size() < 0x80) {
        length = std::string(1, char(value.size()));
    } else {
        for (size_t n = value.size(); n; n >>= 8) length.insert(length.begin(), char(n & 0xff));
        length.insert(length.begin(), char(0x80 | length.size()));
    }
    return std::string(1, char(tag)) + length + value;
}

const std::string kPeImageDataOid("\x2b\x06\x01\x04\x01\x82\x37\x02\x01\x0f", 10);
const std::string kCabDataOid("\x2b\x06\x01\x04\x01\x82\x37\x02\x01\x19", 10);
const std::string kSha256Oid("\x60\x86\x48\x01\x65\x03\x04\x02\x01", 9);

std::string IndirectDataValue(const std::string& typeOid, const std::string& digest, const std::string& padding = "")
{
    // A SEQUENCE of the type OID and a SEQUENCE holding padding; the padding only lengthens the
    // value.
    const std::string data = Tlv(0x30, Tlv(0x06, typeOid) + Tlv(0x30, padding));
    // A SEQUENCE of the digest OID and a DER NULL (05 00). The digest itself follows as an OCTET
    // STRING (tag 0x04), and both sit inside a second SEQUENCE.
    const std::string algorithm = Tlv(0x30, Tlv(0x06, kSha256Oid) + std::string("\x05\x00", 2));
    // Returns the bare contents of the outer SEQUENCE; callers wrap it with Tlv(0x30, ...) when
    // they want the tagged form.
    return data + Tlv(0x30, algorithm + Tlv(0x04, digest));
}

TEST(SignedFileLayout, IndirectDataBothFormsAndRefusals)
{
    const std::string digest(32, '\x5a');
    // A long value, so that the outer length takes the long form.
    const std::string value = IndirectDataValue(kPeImageDataOid, digest, std::string(200, '\x01'));
    // Both the tagged SEQUENCE and its bare contents must parse, and in each case signedBytes is
    // the contents without the outer tag and length.
    for (const std::string& content : {Tlv(0x30, value), value}) {
        IndirectData parsed;
        ASSERT_TRUE(ParseIndirectData(content, &parsed));
        EXPECT_EQ("2.16.840.1.101.3.4.2.1", parsed.digestAlgorithmOid);
        EXPECT_EQ(digest, parsed.imageDigest);
        EXPECT_EQ(value, parsed.signedBytes) << "the signed bytes leave out the outer tag and length";
    }
    IndirectData parsed;
    EXPECT_FALSE(ParseIndirectData(Tlv(0x30, IndirectDataValue(kCabDataOid, digest)), &parsed)) << "not a PE image";
    EXPECT_FALSE(ParseIndirectData(Tlv(0x30, IndirectDataValue(kPeImageDataOid, "")), &parsed)) << "no digest";
    const std::string whole = Tlv(0x30, IndirectDataValue(kPeImageDataOid, digest));
    EXPECT_FALSE(ParseIndirectData(whole.substr(0, whole.size() - 1), &parsed)) << "cut short";
    EXPECT_FALSE(ParseIndirectData(whole + "x", &parsed)) << "trailing bytes";
    EXPECT_FALSE(ParseIndirectData("", &parsed));
    std::string hugeLength = whole;
    // Without padding the outer length fits in one byte, so byte 1 is that length; 0x84 turns it
    // into a four-byte long form.
    hugeLength[1] = char(0x84);  // claims four length bytes that run past the end
    EXPECT_FALSE(ParseIndirectData(hugeLength, &parsed));
}

TEST(SignedFileLayout, MessageDigestAttributeValue)
{
    std::string value;
    // The input must be exactly one OCTET STRING. "abc" encodes to 04 03 61 62 63, so a four-byte
    // prefix cuts the value short.
    EXPECT_TRUE(ParseOctetString(Tlv(0x04, "abc"), &value));
    EXPECT_EQ("abc", value);
    EXPECT_FALSE(ParseOctetString(Tlv(0x03, "abc"), &value)) << "a BIT STRING";
    EXPECT_FALSE(ParseOctetString(Tlv(0x04, "abc") + "x", &value));
    EXPECT_FALSE(ParseOctetString(Tlv(0x04, "abc").substr(0, 4), &value));
}

// One row of the trust table: the facts given to DecidePackage, the expected code, whether the
// package signature is accepted, and whether a refusal text is given.
struct TrustCase {
    const char* what;
    PackageFacts facts;
    int code;
    bool accepted;
    bool refusalGiven;
};

TEST(PackageTrust, DecisionTable)
{
    // Builds PackageFacts in this order: digest matches, program signed, package verdict, same
    // publisher, any valid signature.
    auto facts = [](bool digest, bool programSigned, SignatureVerdict package, bool same, bool any) {
        PackageFacts f;
        f.digestMatches = digest;
        f.programSigned = programSigned;
        f.packageSignature = package;
        f.samePublisher = same;
        f.anyValidSignature = any;
        return f;
    };
    const auto valid = SignatureVerdict::kValid;
    // An unsigned program accepts a matching digest, and otherwise any valid signature. A signed
    // program needs a valid package signature from the same publisher even when the digest
    // matches. Only refusals under a signed program carry a text. kResultPackageSigned marks the
    // rows where the signature, not the digest, carried the decision.
    const TrustCase cases[] = {
        {"unsigned program, digest matches", facts(true, false, SignatureVerdict::kUnsigned, false, false),
         kResultPackageReady, false, false},
        {"unsigned program, any valid signature", facts(false, false, SignatureVerdict::kUnsigned, false, true),
         kResultPackageSigned, true, false},
        {"unsigned program, neither", facts(false, false, SignatureVerdict::kUnsigned, false, false),
         kResultPackageRejected, false, false},
        {"signed program, same publisher, digest matches", facts(true, true, valid, true, false), kResultPackageReady,
         false, false},
        {"signed program, same publisher, digest differs", facts(false, true, valid, true, false),
         kResultPackageSigned, true, false},
        {"signed program, digest matches but package unsigned",
         facts(true, true, SignatureVerdict::kUnsigned, false, false), kResultPackageRejected, false, true},
        {"signed program, digest matches but another publisher", facts(true, true, valid, false, true),
         kResultPackageRejected, false, true},
        {"signed program, package changed after signing",
         facts(true, true, SignatureVerdict::kImageDigestDiffers, true, true), kResultPackageRejected, false, true},
        {"signed program, package under an untrusted root",
         facts(true, true, SignatureVerdict::kUntrustedChain, true, true), kResultPackageRejected, false, true},
    };
    for (const TrustCase& c : cases) {
        const PackageDecision decision = DecidePackage(c.facts);
        EXPECT_EQ(c.code, decision.code) << c.what;
        EXPECT_EQ(c.accepted, decision.signatureAccepted) << c.what;
        EXPECT_EQ(c.refusalGiven, !decision.refusal.empty()) << c.what;
    }
    // Two of the refusal texts are checked word for word.
    EXPECT_EQ(L"package signed by another publisher", DecidePackage(facts(true, true, valid, false, true)).refusal);
    EXPECT_EQ(L"package signature: file changed after signing",
              DecidePackage(facts(true, true, SignatureVerdict::kImageDigestDiffers, true, true)).refusal);
}

}  // namespace
