#pragma once
// How far one upload pass may go: an overall deadline, per-request time-outs
// that never reach past it, and the addresses whose connection already failed
// in this pass (their remaining entries wait for the next pass). Decisions
// only: the caller feeds in the tick count.
#include <windows.h>

#include <set>
#include <string>

#include "report/http/HttpTool.h"

// Every request of a pass: resolve, connect, send and receive each at most this.
constexpr DWORD kUploadRequestTimeoutMs = 10000;
// A background pass on the report manager's thread ends by this much after it began.
constexpr DWORD kBackgroundPassMs = 60000;
// All synchronous passes at the end of the run together: the program must be
// gone within a few seconds of its window, whatever the server does.
constexpr DWORD kFinalPassesMs = 3000;
// A request never gets less than this, so a nearly spent budget is not
// wasted on a request that cannot possibly complete.
constexpr DWORD kShortestRequestMs = 250;

enum class EntryStep { Try, WaitForNextPass, EndPass };

class CUploadBudget {
public:
    CUploadBudget(DWORD now, DWORD lengthMs) : deadline_(now + lengthMs) {}
    static CUploadBudget Until(DWORD deadline) { return CUploadBudget(deadline, 0); }

    bool Expired(DWORD now) const { return RemainingMs(now) < kShortestRequestMs; }
    // Wrap-safe: tick counts wrap after 49.7 days.
    DWORD RemainingMs(DWORD now) const { return LONG(deadline_ - now) > 0 ? deadline_ - now : 0; }
    DWORD Deadline() const { return deadline_; }

    // Each time-out is the standard one, cut to what is left of the pass.
    Vardo::CHttpTimeouts RequestTimeouts(DWORD now) const;

    void NoteConnectionFailed(const std::wstring& address) { failedOrigins_.insert(UploadOrigin(address)); }
    bool ConnectionFailed(const std::wstring& address) const { return failedOrigins_.count(UploadOrigin(address)) != 0; }

    // What to do with the next entry of the pass, sent to this address.
    EntryStep NextEntry(const std::wstring& address, DWORD now) const;

    // Scheme, host and port of an address, lower case: entries of one server
    // share it. An address that cannot be analysed is its own origin.
    static std::wstring UploadOrigin(const std::wstring& address);

private:
    DWORD deadline_;
    std::set<std::wstring> failedOrigins_;
};

// The deadline shared by every synchronous pass of the end of the run: fixed
// by the first one that asks, at `now` plus kFinalPassesMs.
DWORD FinalPassesDeadline(DWORD now);
