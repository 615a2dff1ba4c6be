#pragma once
// Numbers read from short texts ("%d:%d", dates) with the system C library's
// swscanf. In C++ the toolchain maps swscanf to its own scanf, whose
// floating-point parsing would add some 30 KB to the program for a few
// integer fields.
#include <wchar.h>

// As swscanf: the number of fields assigned, or EOF.
int ScanText(const wchar_t* text, const wchar_t* format, ...);
