/*
 * Locates the "PE\0\0" signature through the DOS header's pointer and bounds-checks it before any
 * byte past the DOS header is read.
 */
#include "setup/PeHeaders.h"

namespace {

constexpr size_t kDosHeaderBytes = 64;
constexpr size_t kNewHeaderOffsetField = 0x3C;

}  // namespace

bool FindPeHeader(const uint8_t* image, size_t size, uint64_t* peOffset)
{
    if (image == nullptr || size < kDosHeaderBytes || image[0] != 'M' || image[1] != 'Z') return false;
    // The pointer field lies within the 64 bytes checked above. A value of 0x80 in a 0x200-byte
    // buffer needs [0x80, 0x98) inside, which holds.
    const uint64_t offset = ReadLe32(image + kNewHeaderOffsetField);
    if (!Inside(offset, kPeSignatureBytes + kFileHeaderBytes, size)) return false;
    const uint8_t* pe = image + offset;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return false;
    *peOffset = offset;
    return true;
}
