#include "base/TextScan.h"

#include <stdarg.h>

// The system library's vswscanf, by way of the toolchain's small forwarder;
// its header declares it only where swscanf does not mean the toolchain's own.
extern "C" int __cdecl __ms_vswscanf(const wchar_t* text, const wchar_t* format, va_list arguments);

int ScanText(const wchar_t* text, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int assigned = __ms_vswscanf(text, format, arguments);
    va_end(arguments);
    return assigned;
}
