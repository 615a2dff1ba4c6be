// The decisions that bound an upload pass, fed with made-up tick counts.
#include <gtest/gtest.h>

#include "report/BoundedPass.h"
#include "report/UploadBudget.h"

namespace {

// Each timeout is the standard one while it fits, otherwise what is left of start + length, and
// never below kShortestRequestMs. For example, 1000 + 60000 = 61000 minus 56000 leaves 5000.
TEST(UploadBudget, RequestTimeoutsNeverReachPastTheDeadline)
{
    struct {
        DWORD start, length, now, expected;
        const char* what;
    } cases[] = {
        {1000, 60000, 1000, kUploadRequestTimeoutMs, "a long pass: the standard time-out"},
        {1000, 60000, 56000, 5000, "near its end: what is left"},
        {1000, 3000, 1000, 3000, "the final passes: their whole budget"},
        {1000, 3000, 3900, kShortestRequestMs, "almost spent: the shortest request"},
        {1000, 3000, 9000, kShortestRequestMs, "spent"},
        {0xFFFFF000u, 10000, 0x00000100u, 10000 - 0x1100, "across the wrap of the tick count"},
    };
    // All four phases of a request get the same bound.
    for (const auto& c : cases) {
        Vardo::CHttpTimeouts timeouts = CUploadBudget(c.start, c.length).RequestTimeouts(c.now);
        EXPECT_EQ(c.expected, timeouts.resolveMs) << c.what;
        EXPECT_EQ(c.expected, timeouts.connectMs) << c.what;
        EXPECT_EQ(c.expected, timeouts.sendMs) << c.what;
        EXPECT_EQ(c.expected, timeouts.receiveMs) << c.what;
    }
}

// The budget runs from 0xFFFFFF00 for 1000 ms and ends at 0x2E8 once the count has wrapped. The
// third check lies within kShortestRequestMs of that end and is expected to count as expired.
TEST(UploadBudget, ExpiryFollowsTheTickCountAcrossItsWrap)
{
    CUploadBudget wrapping(0xFFFFFF00u, 1000);
    EXPECT_FALSE(wrapping.Expired(0xFFFFFF00u));
    EXPECT_FALSE(wrapping.Expired(0x00000100u));
    EXPECT_TRUE(wrapping.Expired(0x000002F0u - kShortestRequestMs + 1));
    EXPECT_TRUE(wrapping.Expired(0x00001000u));
    EXPECT_EQ(0u, wrapping.RemainingMs(0x00001000u));
    EXPECT_EQ(1000u, CUploadBudget::Until(5000).RemainingMs(4000));
}

// A failed connection marks the address's origin (scheme, lower-cased host and port), not the
// whole address, as shown by the cases below.
TEST(UploadBudget, AnAddressThatFailedWaitsForTheNextPassOthersGoOn)
{
    CUploadBudget budget(0, 60000);
    const std::wstring hole = L"http://127.0.0.1:4000/cgi-bin-py/stat.cgi";
    EXPECT_EQ(EntryStep::Try, budget.NextEntry(hole, 10));
    budget.NoteConnectionFailed(hole);
    struct {
        const wchar_t* address;
        EntryStep expected;
    } cases[] = {
        {L"http://127.0.0.1:4000/cgi-bin-py/stat.cgi", EntryStep::WaitForNextPass},
        {L"HTTP://127.0.0.1:4000/other?x=1", EntryStep::WaitForNextPass},  // same server, another path
        {L"http://127.0.0.1:4001/cgi-bin-py/stat.cgi", EntryStep::Try},    // another port
        {L"https://127.0.0.1:4000/cgi-bin-py/stat.cgi", EntryStep::Try},   // another scheme
        {L"http://127.0.0.2:4000/cgi-bin-py/stat.cgi", EntryStep::Try},    // another host
    };
    // Each later address is asked about at tick 20, inside the 60000 ms budget, so only the failed
    // origin is held back.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, budget.NextEntry(c.address, 20)) << std::string(c.address, c.address + wcslen(c.address));
    // Once the time is up nothing more is tried, failed address or not.
    EXPECT_EQ(EntryStep::EndPass, budget.NextEntry(L"http://127.0.0.1:4001/x", 60000));
    EXPECT_EQ(EntryStep::EndPass, budget.NextEntry(hole, 60000));
}

// Host names are lower-cased and default ports filled in. An address that cannot be parsed, or one
// whose port is out of range, is its own origin.
TEST(UploadBudget, OriginsOfAddresses)
{
    struct {
        const wchar_t* address;
        const wchar_t* origin;
    } cases[] = {
        {L"http://Stats.Example:8080/a/b?c", L"http://stats.example:8080"},
        {L"http://stats.example/a", L"http://stats.example:80"},
        {L"https://stats.example", L"https://stats.example:443"},
        {L"not an address", L"not an address"},
        {L"http://host:99999/", L"http://host:99999/"},  // unusable: its own origin
    };
    for (const auto& c : cases) EXPECT_EQ(c.origin, CUploadBudget::UploadOrigin(c.address));
}

// The first call fixes the deadline at its tick plus kFinalPassesMs. Later calls return that same
// deadline whatever tick they pass, so this test depends on being the first caller in the process.
TEST(UploadBudget, TheFinalPassesShareTheDeadlineOfTheFirst)
{
    DWORD first = FinalPassesDeadline(1000);
    EXPECT_EQ(1000 + kFinalPassesMs, first);
    EXPECT_EQ(first, FinalPassesDeadline(2500));
    EXPECT_EQ(first, FinalPassesDeadline(90000));
}

// The wait is the time left to the deadline, or zero once it has passed, plus kPassGraceMs. For
// example, deadline 4000 at tick 1000 gives 3000 + grace.
TEST(BoundedPass, TheCallerWaitsUntilTheDeadlineAndABriefGraceOnly)
{
    EXPECT_EQ(3000 + kPassGraceMs, PassWaitMs(4000, 1000));
    EXPECT_EQ(kPassGraceMs, PassWaitMs(4000, 4000));
    EXPECT_EQ(kPassGraceMs, PassWaitMs(4000, 9000));
    // Across the wrap, 0x100 - 0xFFFFFF00 is 0x200 in unsigned arithmetic.
    EXPECT_EQ(0x200 + kPassGraceMs, PassWaitMs(0x100, 0xFFFFFF00u));
}

}  // namespace
