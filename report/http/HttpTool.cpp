/*
 * Wraps each WinHTTP, file and registry call that the HTTP client makes. Arguments are checked
 * first through ThrowArgumentError, and a failing system call becomes ThrowHttpError with its own
 * numeric code. The client calls session, connection and request functions in that order, and the
 * request-level calls take a handle from OpenRequest. The text conversions refuse the UTF-8 and
 * UTF-7 code pages and leave the work to TryWideToCodePage and TryCodePageToWide.
 */
#include "report/http/HttpTool.h"

#include <shlwapi.h>

#include "report/http/HttpErrors.h"
#include "base/TextConvert.h"

namespace Vardo {

HINTERNET CHttpToolW::OpenSession(const wchar_t* agent, DWORD accessType, const wchar_t* proxy,
                                  const wchar_t* bypass, DWORD flags, DWORD connectTimeoutMs)
{
    // Null proxy and bypass arguments map to WinHTTP's no-proxy-name and no-bypass constants, so
    // only the access type decides proxy use.
    HINTERNET session = WinHttpOpen(agent, accessType, proxy ? proxy : WINHTTP_NO_PROXY_NAME,
                                    bypass ? bypass : WINHTTP_NO_PROXY_BYPASS, flags);
    if (!session) ThrowHttpError(402, true);
    // Zero leaves WinHTTP's own connect time-out in place.
    if (connectTimeoutMs) {
        DWORD timeout = connectTimeoutMs;
        if (!WinHttpSetOption(session, WINHTTP_OPTION_CONNECT_TIMEOUT, &timeout, sizeof(timeout))) {
            // The error is saved and restored around closing the session, so the last-error value
            // when the exception is thrown is the one from WinHttpSetOption.
            DWORD error = GetLastError();
            WinHttpCloseHandle(session);
            SetLastError(error);
            ThrowHttpError(402, true);
        }
    }
    return session;
}

void CHttpToolW::SetTimeouts(HINTERNET session, const CHttpTimeouts& timeouts)
{
    if (!session) ThrowArgumentError(L"CHttpToolW::SetTimeouts: hInternet can not be NULL.");
    // The four values apply to every request later opened on the session, in the order resolve,
    // connect, send, receive.
    if (!WinHttpSetTimeouts(session, int(timeouts.resolveMs), int(timeouts.connectMs), int(timeouts.sendMs),
                            int(timeouts.receiveMs)))
        ThrowHttpError(410, true);
}

HINTERNET CHttpToolW::OpenConnection(HINTERNET session, const wchar_t* host, INTERNET_PORT port)
{
    if (!session) ThrowArgumentError(L"CHttpToolW::OpenConnection: hInternet can not be NULL.");
    if (!host) ThrowArgumentError(L"CHttpToolW::OpenConnection: szServerAddr can not be NULL.");
    // An empty host is refused here instead of being passed to WinHttpConnect.
    if (!*host) ThrowArgumentError(L"CHttpToolW::OpenConnection: szServerAddr can not be an empty string.");
    HINTERNET connection = WinHttpConnect(session, host, port, 0);
    if (!connection) ThrowHttpError(403, true);
    return connection;
}

HINTERNET CHttpToolW::OpenRequest(HINTERNET connection, const wchar_t* verb, const wchar_t* objectName, DWORD flags,
                                  UINT codePage)
{
    if (!connection) ThrowArgumentError(L"CHttpToolW::OpenRequest: hConnection can not be NULL.");
    if (!objectName) ThrowArgumentError(L"CHttpToolW::OpenRequest: szObjectName can not be NULL.");
    if (!*objectName) ThrowArgumentError(L"CHttpToolW::OpenRequest: szObjectName can not be an empty string.");
    if (codePage == CP_UTF8 || codePage == CP_UTF7)
        ThrowArgumentError(L"CHttpToolW::OpenRequest: CP_UTF8 and CP_UTF7 can not be used for the CodePage parameter.");
    // WinHttpOpenRequest reads accept types up to a null entry; this list accepts any type.
    const wchar_t* acceptTypes[] = {L"*/*", nullptr};
    // A null handle comes back on failure, and OpenRequestHandles checks for it.
    return WinHttpOpenRequest(connection, verb, objectName, L"HTTP/1.1", WINHTTP_NO_REFERER, acceptTypes, flags);
}

void CHttpToolW::AddHeader(HINTERNET request, const wchar_t* name, const wchar_t* value)
{
    if (!request) ThrowArgumentError(L"CHttpToolW::AddHeader: hRequest can not be NULL.");
    if (!name) ThrowArgumentError(L"CHttpToolW::AddHeader: szName can not be NULL.");
    // A name of X-Id with a value of 7 gives X-Id: 7\r\n; a null value gives an empty header
    // value.
    std::wstring line = std::wstring(name) + L": " + (value ? value : L"") + L"\r\n";
    // Add together with replace: an existing header of the same name is replaced, otherwise the
    // line is added.
    if (!WinHttpAddRequestHeaders(request, line.c_str(), DWORD(line.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
        ThrowHttpError(405, true);
}

// Certificate failures are final: the request is never repeated with the
// checks switched off.
void CHttpToolW::SendRequest(HINTERNET request, const void* body, DWORD size)
{
    if (!request) ThrowArgumentError(L"CHttpToolW::SendRequest: hRequest can not be NULL.");
    // The whole body goes out with the send, so its size is both the optional data length and the
    // total length.
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, const_cast<void*>(body), size, size, 0))
        ThrowHttpError(406, true);
}

void CHttpToolW::SendRequestEx(HINTERNET request, DWORD totalSize)
{
    if (!request) ThrowArgumentError(L"CHttpToolW::SendRequestEx: hRequest can not be NULL.");
    // Only the total length is declared here; the bytes follow through InternetWriteFile and must
    // add up to totalSize.
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, totalSize, 0))
        ThrowHttpError(407, true);
}

void CHttpToolW::InternetWriteFile(HINTERNET request, const void* bytes, DWORD size)
{
    if (!request) ThrowArgumentError(L"CHttpToolW::InternetWriteFile: hRequest can not be NULL.");
    if (!bytes) ThrowArgumentError(L"CHttpToolW::InternetWriteFile: pbyBuff can not be NULL.");
    if (!size) ThrowArgumentError(L"CHttpToolW::InternetWriteFile: cbyBuff can not be zero.");
    const BYTE* next = static_cast<const BYTE*>(bytes);
    while (size) {
        DWORD written = 0;
        // WinHttpWriteData may take fewer bytes than offered, so the loop resumes at the first
        // unwritten byte; a call that writes nothing counts as a failure, which keeps the loop
        // from spinning.
        if (!WinHttpWriteData(request, next, size, &written) || written == 0) ThrowHttpError(408, true);
        next += written;
        size -= written;
    }
}

void CHttpToolW::EndRequest(HINTERNET request)
{
    if (!request) ThrowArgumentError(L"CHttpToolW::EndRequest: hRequest can not be NULL.");
    WinHttpReceiveResponse(request, nullptr);  // a missing response shows when the status is asked for
}

void CHttpToolW::SetProxyCredentials(HINTERNET request, const wchar_t* user, const wchar_t* password)
{
    if (!WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, user, password,
                               nullptr))
        ThrowHttpError(410, true);
}

void CHttpToolW::CloseInternetHandle(HINTERNET handle)
{
    // Null handles are skipped, so a partly opened set can be closed member by member.
    if (handle) WinHttpCloseHandle(handle);
}

HANDLE CHttpToolW::OpenFile(const wchar_t* path)
{
    if (!path) ThrowArgumentError(L"CHttpToolW::OpenFile: szFilePath can not be NULL.");
    // Read sharing lets other processes read the file during the upload but not open it for
    // writing; the sequential-scan flag matches the front-to-back reads of an upload.
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
}

uint64_t CHttpToolW::GetFileSize(HANDLE file, const wchar_t* path)
{
    // Both a null handle and INVALID_HANDLE_VALUE are refused.
    if (!file || file == INVALID_HANDLE_VALUE) ThrowArgumentError(L"CHttpToolW::GetFileSize: hFile can not be NULL.");
    if (!path) ThrowArgumentError(L"CHttpToolW::GetFileSize: szFilePath can not be NULL.");
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size)) ThrowHttpError(605, true, path);
    return uint64_t(size.QuadPart);
}

std::string CHttpToolW::GetMimeType(const wchar_t* path)
{
    const char* fallback = "application/octet-stream";
    // PathFindExtensionW points at the terminating null when there is no extension, and the next
    // line sends that case to the fallback.
    const wchar_t* extension = path ? PathFindExtensionW(path) : L"";
    if (!extension || !*extension) return fallback;
    char value[256] = {};
    DWORD type = 0;
    // One byte is held back so the zeroed buffer always ends in a null, even when the value fills
    // it.
    DWORD size = sizeof(value) - 1;
    // The extension, dot included, names a key under HKEY_CLASSES_ROOT whose Content Type value
    // holds the MIME type; a missing, non-string or empty value gives the fallback.
    if (SHGetValueA(HKEY_CLASSES_ROOT, Unicode2Ansi(extension, CP_ACP).c_str(), "Content Type", &type, value,
                    &size) != ERROR_SUCCESS ||
        type != REG_SZ || !value[0])
        return fallback;
    return value;
}

std::string CHttpToolW::Unicode2Ansi(const std::wstring& text, UINT codePage)
{
    // The code page is checked here as in OpenRequest; the conversion itself is left to
    // TryWideToCodePage.
    if (codePage == CP_UTF8 || codePage == CP_UTF7) ThrowArgumentError(L"CHttpToolW::Unicode2Ansi: CP_UTF8 and CP_UTF7 can not be used for the CodePage parameter.");
    std::string narrow;
    if (!TryWideToCodePage(text, codePage, &narrow)) ThrowHttpError(600, true);
    return narrow;
}

std::wstring CHttpToolW::Ansi2Unicode(const std::string& text, UINT codePage)
{
    // The reverse conversion, with the same code-page rule, through TryCodePageToWide.
    if (codePage == CP_UTF8 || codePage == CP_UTF7) ThrowArgumentError(L"CHttpToolW::Ansi2Unicode: CP_UTF8 and CP_UTF7 can not be used for the CodePage parameter.");
    std::wstring wide;
    if (!TryCodePageToWide(text, codePage, &wide)) ThrowHttpError(601, true);
    return wide;
}

}  // namespace Vardo
