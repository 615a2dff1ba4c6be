/*
 * Locates the raw data of a PE section named "full" using well-known PE field offsets. After the
 * PE header is found, the section count and optional-header size give the section table, which
 * must fit in the bytes given. The first section whose name folds to "full" decides the result.
 */
#include "setup/EmbeddedPackage.h"

#include "setup/PeHeaders.h"

namespace {

constexpr size_t kSectionCountField = 2;
constexpr size_t kOptionalHeaderSizeField = 16;
constexpr size_t kSectionHeaderBytes = 40;
constexpr size_t kSectionNameBytes = 8;
constexpr size_t kRawSizeField = 16;
constexpr size_t kRawOffsetField = 20;

// All eight name bytes are compared: "full" (ASCII case folded) followed by four NULs. "FULL"
// matches; "fullx" does not.
bool IsFullName(const uint8_t* name)
{
    static const char kName[] = "full";
    for (size_t i = 0; i < kSectionNameBytes; ++i) {
        const char expected = i < 4 ? kName[i] : '\0';
        char c = static_cast<char>(name[i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != expected)
            return false;
    }
    return true;
}

}  // namespace

bool FindFullSection(const uint8_t* image, size_t size, EmbeddedSection* section)
{
    // The buffer is taken as the whole file, so the raw data must lie inside it.
    return FindFullSection(image, size, size, section);
}

bool FindFullSection(const uint8_t* image, size_t size, uint64_t fileSize, EmbeddedSection* section)
{
    // Headers longer than the file they claim to come from are rejected.
    if (size > fileSize)
        return false;
    uint64_t peOffset = 0;
    if (!FindPeHeader(image, size, &peOffset))
        return false;
    const uint8_t* fileHeader = image + peOffset + kPeSignatureBytes;
    const uint64_t sectionCount = ReadLe16(fileHeader + kSectionCountField);
    // The table starts after the signature, the file header and an optional header of the stated
    // length.
    const uint64_t tableOffset =
        peOffset + kPeSignatureBytes + kFileHeaderBytes + ReadLe16(fileHeader + kOptionalHeaderSizeField);
    if (!Inside(tableOffset, sectionCount * kSectionHeaderBytes, size))
        return false;
    for (uint64_t i = 0; i < sectionCount; ++i) {
        const uint8_t* header = image + tableOffset + i * kSectionHeaderBytes;
        if (!IsFullName(header))
            continue;
        const uint64_t rawSize = ReadLe32(header + kRawSizeField);
        const uint64_t rawOffset = ReadLe32(header + kRawOffsetField);
        // The first "full" section with no data, or with data outside fileSize, makes the search
        // fail; later sections are not tried.
        if (rawSize == 0 || !Inside(rawOffset, rawSize, fileSize))
            return false;
        section->offset = static_cast<size_t>(rawOffset);
        section->size = static_cast<size_t>(rawSize);
        return true;
    }
    return false;
}
