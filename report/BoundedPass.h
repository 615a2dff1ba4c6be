#pragma once
// Runs an upload pass on a thread of its own and waits for it no longer than
// its deadline. Per-request time-outs bound every wait that makes no progress,
// but a server that sends one byte a second keeps a receive alive for ever:
// such a pass is left behind, its entry stays queued with its file, and the
// process may end under it.
#include <windows.h>

#include "base/ScopedHandle.h"

// How long after the deadline the caller still waits for a pass to wind up.
constexpr DWORD kPassGraceMs = 500;

// Waits for the pass until `deadline` + kPassGraceMs. True when it ended;
// false when it is left behind (its thread then goes to `leftBehind`) or
// could not be started.
bool RunPassUntil(DWORD deadline, CScopedHandle& leftBehind);

// Milliseconds to wait from `now` for a pass due by `deadline`.
DWORD PassWaitMs(DWORD deadline, DWORD now);
