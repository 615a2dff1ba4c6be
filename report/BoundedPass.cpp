/*
 * Starts a pass thread that gets only the deadline, then waits on its handle for the budget's
 * remaining time plus the grace period. The handle goes into the caller's holder before the wait,
 * so it outlives a time-out.
 */
#include "report/BoundedPass.h"

#include <process.h>

#include "report/Upload.h"
#include "report/UploadBudget.h"

namespace {
unsigned __stdcall PassThread(void* argument)
{
    // The deadline travels by value: nothing is shared with a caller that
    // may have stopped waiting.
    DWORD deadline = DWORD(reinterpret_cast<UINT_PTR>(argument));
    CUploadBudget budget = CUploadBudget::Until(deadline);
    UploadPass(budget);
    return 0;
}
}  // namespace

DWORD PassWaitMs(DWORD deadline, DWORD now)
{
    CUploadBudget budget = CUploadBudget::Until(deadline);
    return budget.RemainingMs(now) + kPassGraceMs;
}

bool RunPassUntil(DWORD deadline, CScopedHandle& leftBehind)
{
    HANDLE thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, PassThread, reinterpret_cast<void*>(UINT_PTR(deadline)), 0, nullptr));
    if (!thread) return false;
    leftBehind.Reset(thread);
    // On a time-out or a failed wait, the handle stays in leftBehind; otherwise Reset closes it.
    if (WaitForSingleObject(thread, PassWaitMs(deadline, GetTickCount())) != WAIT_OBJECT_0) return false;
    leftBehind.Reset();
    return true;
}
