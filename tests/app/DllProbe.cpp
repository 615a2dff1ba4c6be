// A stand-in for a DLL planted beside the program: copied under the name of a
// system DLL, it appends the path it was loaded from, one line, to the file
// named by MINISETUP_DLL_PROBE_LOG. It exports nothing.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t log[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"MINISETUP_DLL_PROBE_LOG", log, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return TRUE;
    wchar_t path[MAX_PATH] = {};
    DWORD pathLength = GetModuleFileNameW(instance, path, MAX_PATH);
    char line[MAX_PATH * 3 + 2] = {};
    int bytes = WideCharToMultiByte(CP_UTF8, 0, path, int(pathLength), line, MAX_PATH * 3, nullptr, nullptr);
    line[bytes++] = '\n';
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return TRUE;
    DWORD written = 0;
    WriteFile(file, line, DWORD(bytes), &written, nullptr);
    CloseHandle(file);
    return TRUE;
}
