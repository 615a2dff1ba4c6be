/*
 * Converts the installer's result between the fixed-size InstallerResultBlock carried by a
 * COPYDATASTRUCT and the strings of InstallerResult, and decides whether an installation
 * succeeded. Incoming data needs the expected id and the exact block size; outgoing text is cut to
 * fit and zero-padded.
 */
#include "setup/WindowContract.h"

#include <cstring>
#include <cwchar>

namespace {

// A field ends at its first zero or, lacking one, at the end of the field.
std::wstring FieldText(const wchar_t* field, size_t units)
{
    size_t length = 0;
    // Bounded by the field size, so a field without a zero never reads past the block.
    while (length < units && field[length] != L'\0')
        ++length;
    return std::wstring(field, length);
}

template <size_t N>
void FillField(wchar_t (&field)[N], const std::wstring& text)
{
    // One unit is kept for the terminating zero: with N of 8, a 10-character text keeps its first
    // 7.
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    // The whole field is zeroed first, so nothing after the text is left unset in the block that
    // is sent.
    std::wmemset(field, L'\0', N);
    std::wmemcpy(field, text.data(), length);
}

}  // namespace

bool InstallationSucceeded(const InstallerResult* result, bool installerRan, uint32_t installerExitCode)
{
    // A result sent by the installer decides, whatever the exit code; only without one does exit
    // code 0 count.
    if (result) return result->Succeeded();
    return installerRan && installerExitCode == 0;
}

bool InstallerResult::Succeeded() const
{
    // Only the exact text "0" succeeds; "00" or "0 " do not.
    return resultCode.size() == 1 && resultCode[0] == L'0';
}

bool ParseInstallerResult(ULONG_PTR dwData, DWORD cbData, const void* data, InstallerResult* out)
{
    // The exact block size is required, so a shorter or longer block is refused rather than read
    // partly.
    if (dwData != kInstallerResultDataId || cbData != sizeof(InstallerResultBlock) || data == nullptr)
        return false;
    // The sender's buffer need not be aligned for wchar_t: copy it first.
    InstallerResultBlock block;
    std::memcpy(&block, data, sizeof block);
    out->resultCode = FieldText(block.resultCode, kInstallerResultCodeChars);
    out->message = FieldText(block.message, kInstallerResultMessageChars);
    return true;
}

bool ParseInstallerResult(const COPYDATASTRUCT* copyData, InstallerResult* out)
{
    if (copyData == nullptr)
        return false;
    return ParseInstallerResult(copyData->dwData, copyData->cbData, copyData->lpData, out);
}

InstallerResultBlock MakeInstallerResultBlock(const std::wstring& resultCode, const std::wstring& message)
{
    InstallerResultBlock block;
    FillField(block.resultCode, resultCode);
    FillField(block.message, message);
    return block;
}
