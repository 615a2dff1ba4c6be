// A DLL that exports nothing, planted beside the program under the name of a
// system DLL: a program that loaded it instead of the system's would find
// none of the functions it needs.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
