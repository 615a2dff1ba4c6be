// A program built to fail the XP import check: it calls functions that
// Windows XP does not export (kernel32 and ws2_32 names of Vista, bcrypt.dll
// which XP does not have, and dwmapi.dll which the XP list does not cover),
// each through the static import table.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <bcrypt.h>
#include <dwmapi.h>

int main()
{
    wchar_t path[MAX_PATH];
    GetFinalPathNameByHandleW(GetCurrentProcess(), path, MAX_PATH, 0);
    in_addr address = {};
    inet_pton(AF_INET, "127.0.0.1", &address);
    unsigned char random[4];
    BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    BOOL composition = FALSE;
    DwmIsCompositionEnabled(&composition);
    return 0;
}
