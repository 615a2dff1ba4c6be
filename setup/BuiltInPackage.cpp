/*
 * Copies a package carried inside the program's own image out to a new .exe file in a work folder.
 * ExtractBuiltInPackage opens the image, and FindInFile hands its first bytes to FindFullSection
 * to learn the package's offset and size. A file name is then reserved in the folder with ".exe"
 * appended, and the bytes are streamed across by CopyRange. False means no package path was
 * produced; once the output file exists, a failed copy deletes it.
 */
#include "setup/BuiltInPackage.h"

#include <windows.h>

#include "base/DebugLog.h"
#include "base/ScopedHandle.h"
#include "setup/EmbeddedPackage.h"

#include <vector>

namespace {

// The headers and the section table of any sane image fit here.
constexpr DWORD kHeaderBytes = 64 * 1024;
// The package is copied through a buffer of this size, never mapped: a large
// package would not fit a 32-bit process's address space next to the program.
constexpr DWORD kCopyChunkBytes = 1024 * 1024;

bool ReadExactly(HANDLE file, uint8_t* data, DWORD size)
{
    // A short read, for example at the end of the file, counts as failure just like an error does.
    DWORD read = 0;
    return ReadFile(file, data, size, &read, nullptr) && read == size;
}

bool WriteExactly(HANDLE file, const uint8_t* data, DWORD size)
{
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size;
}

// Copies `size` bytes from `offset` of `from` to the current position of `to`.
bool CopyRange(HANDLE from, uint64_t offset, uint64_t size, HANDLE to)
{
    LARGE_INTEGER position = {};
    position.QuadPart = LONGLONG(offset);
    // Seeks the source first, because FindInFile has already moved its file pointer past the
    // headers.
    if (!SetFilePointerEx(from, position, nullptr, FILE_BEGIN)) return false;
    std::vector<uint8_t> buffer(kCopyChunkBytes);
    while (size > 0) {
        // For example, 2.5 MiB is copied as 1 MiB, 1 MiB, then 0.5 MiB.
        const DWORD chunk = size > kCopyChunkBytes ? kCopyChunkBytes : DWORD(size);
        if (!ReadExactly(from, buffer.data(), chunk) || !WriteExactly(to, buffer.data(), chunk)) return false;
        size -= chunk;
    }
    return true;
}

bool FindInFile(HANDLE image, EmbeddedSection* section)
{
    LARGE_INTEGER imageSize = {};
    // An empty file is refused before any read.
    if (!GetFileSizeEx(image, &imageSize) || imageSize.QuadPart <= 0) return false;
    const uint64_t fileSize = uint64_t(imageSize.QuadPart);
    // A file smaller than the header limit is read whole. This read starts at offset 0 because the
    // handle has just been opened.
    std::vector<uint8_t> headers(fileSize < kHeaderBytes ? size_t(fileSize) : kHeaderBytes);
    if (!ReadExactly(image, headers.data(), DWORD(headers.size()))) return false;
    return FindFullSection(headers.data(), headers.size(), fileSize, section);
}

}  // namespace

bool ExtractBuiltInPackage(const std::wstring& imagePath, const std::wstring& workFolder, std::wstring* packagePath)
{
    CScopedHandle image(CreateFileW(imagePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!image.Valid()) return false;
    EmbeddedSection section;
    if (!FindInFile(image.Get(), &section)) return false;

    wchar_t tempName[MAX_PATH] = {};
    // With 0 as the unique number, GetTempFileNameW both picks the name and creates the file.
    if (!GetTempFileNameW(workFolder.c_str(), L"BRK", 0, tempName)) {
        DebugLog(L"built-in package: no temporary name in %s (%lu)", workFolder.c_str(), GetLastError());
        return false;
    }
    std::wstring target = std::wstring(tempName) + L".exe";
    CScopedHandle out(
        CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.Valid()) {
        DebugLog(L"built-in package: %s not created (%lu)", target.c_str(), GetLastError());
        return false;
    }
    // Flushed so the bytes are on disk before the path is handed back.
    bool written = CopyRange(image.Get(), section.offset, section.size, out.Get()) && FlushFileBuffers(out.Get());
    // Closed before the delete below, and before any caller opens the file.
    out.Reset();
    if (!written) {
        DebugLog(L"built-in package: %s not written (%lu)", target.c_str(), GetLastError());
        DeleteFileW(target.c_str());
        return false;
    }
    *packagePath = target;
    return true;
}
