#pragma once
// The process exit code, set in this one place from any thread and returned
// by the run when everything it started has ended. It starts at 2; a silent
// start that finds the product's service running ends with 3; the tray menu's
// Exit sets 1; an installer that ran leaves its own exit code, which nothing
// replaces afterwards (an Exit chosen while it runs ends the program only once
// the installer has ended, with the installer's code).
#include <cstdint>

enum class ExitCodeSource : uint8_t { Start, ProductServiceRunning, TrayExit, Installer };

constexpr int kExitCodeAtStart = 2;
constexpr int kExitCodeProductServiceRunning = 3;
constexpr int kExitCodeTrayExit = 1;

// Whether a code from `incoming` replaces the one set by `current`.
bool ExitCodeReplaces(ExitCodeSource current, ExitCodeSource incoming);

// The one writer. Returns false when the code held stays (see above).
bool SetProcessExitCode(ExitCodeSource source, int code);
int ProcessExitCode();
// Back to the start value, for a new run in the same process (tests).
void ResetProcessExitCode();
