#include "report/UploadBudget.h"

#include <algorithm>
#include <atomic>
#include <cwctype>

#include "report/http/HttpErrors.h"
#include "report/http/HttpUrl.h"

Vardo::CHttpTimeouts CUploadBudget::RequestTimeouts(DWORD now) const
{
    // Each timeout is the remaining time, capped at kUploadRequestTimeoutMs but never below
    // kShortestRequestMs, so even an expired budget yields a usable limit.
    DWORD each = std::max(kShortestRequestMs, std::min(kUploadRequestTimeoutMs, RemainingMs(now)));
    return Vardo::CHttpTimeouts{each, each, each, each};
}

EntryStep CUploadBudget::NextEntry(const std::wstring& address, DWORD now) const
{
    if (Expired(now)) return EntryStep::EndPass;
    if (ConnectionFailed(address)) return EntryStep::WaitForNextPass;
    return EntryStep::Try;
}

std::wstring CUploadBudget::UploadOrigin(const std::wstring& address)
{
    std::wstring origin;
    try {
        Vardo::HttpAddress parts = Vardo::CHttpUrlAnalyzerT::Analyze(address);
        origin = parts.scheme + L"://" + parts.host + L":" + std::to_wstring(parts.port);
    } catch (const Vardo::httpclientexceptionW&) {
        // An address that cannot be parsed becomes its own origin, lowercased.
        origin = address;
    }
    std::transform(origin.begin(), origin.end(), origin.begin(), [](wchar_t c) { return wchar_t(towlower(c)); });
    return origin;
}

DWORD FinalPassesDeadline(DWORD now)
{
    // 0 means "not fixed yet"; a real deadline of 0 is moved by one tick.
    static std::atomic<DWORD> deadline{0};
    DWORD wanted = now + kFinalPassesMs;
    if (wanted == 0) wanted = 1;
    DWORD expected = 0;
    // Only the first caller stores its deadline; a failed exchange loads the stored value into
    // expected, so every later caller gets that same deadline.
    if (deadline.compare_exchange_strong(expected, wanted)) return wanted;
    return expected;
}
