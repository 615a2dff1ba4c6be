#pragma once
// Reading the headers of a PE image held in memory: little-endian fields and
// where the "PE\0\0" header begins.
#include <cstddef>
#include <cstdint>

inline uint32_t ReadLe16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

inline uint32_t ReadLe32(const uint8_t* p)
{
    return ReadLe16(p) | ReadLe16(p + 2) << 16;
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
inline bool Inside(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

// Bytes of the "PE\0\0" signature and of the file header that follows it.
constexpr size_t kPeSignatureBytes = 4;
constexpr size_t kFileHeaderBytes = 20;

// The offset of the "PE\0\0" signature of an image that starts with a DOS
// header ("MZ"), with the signature and the file header inside the buffer;
// false for anything else.
bool FindPeHeader(const uint8_t* image, size_t size, uint64_t* peOffset);
