/*
 * Keeps the process exit code together with the source that set it, packed into one atomic so that
 * both change at once. Once an installer has set a code, only another installer code replaces it.
 */
#include "base/ExitCode.h"

#include <atomic>

namespace {

// The source in the high half, the code in the low half: both change together.
std::atomic<uint64_t> g_exitCode{uint64_t(uint32_t(kExitCodeAtStart))};

uint64_t Pack(ExitCodeSource source, int code) { return uint64_t(source) << 32 | uint32_t(code); }
ExitCodeSource SourceOf(uint64_t packed) { return ExitCodeSource(packed >> 32); }

}  // namespace

bool ExitCodeReplaces(ExitCodeSource current, ExitCodeSource incoming)
{
    return current != ExitCodeSource::Installer || incoming == ExitCodeSource::Installer;
}

bool SetProcessExitCode(ExitCodeSource source, int code)
{
    uint64_t held = g_exitCode.load();
    do {
        // If another thread changed the value between the load and the exchange, held is refreshed
        // and the rule is checked again.
        if (!ExitCodeReplaces(SourceOf(held), source)) return false;
    } while (!g_exitCode.compare_exchange_weak(held, Pack(source, code)));
    return true;
}

int ProcessExitCode() { return int(uint32_t(g_exitCode.load())); }

void ResetProcessExitCode() { g_exitCode.store(Pack(ExitCodeSource::Start, kExitCodeAtStart)); }
