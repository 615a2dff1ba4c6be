// ReaderClient: a screen reader in miniature, in its own process. Finds the
// setup window by its window property, asks it for its accessible object and
//
//   ReaderClient.exe list         prints each child: id, role, state (hex), name, value (tab-separated, UTF-8)
//   ReaderClient.exe press NAME   does the default action of the child named NAME
//
// Exit code 0 on success, 1 when the window, its object or the child is not
// found or the action fails, 2 for bad usage.
#include <windows.h>
#include <oleacc.h>

#include <string>

#include "ui/setup/MainFrame.h"

namespace {

HWND FindSetupWindow()
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, nullptr, nullptr)) != nullptr) {
        if (GetPropW(window, kMainFramePropName) == reinterpret_cast<HANDLE>(1)) return window;
    }
    return nullptr;
}

void Print(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr,
                            nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

VARIANT Child(LONG id)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::wstring Text(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), IAccessible* object, LONG id)
{
    BSTR text = nullptr;
    if (FAILED((object->*get)(Child(id), &text)) || !text) return L"";
    std::wstring out(text, SysStringLen(text));
    SysFreeString(text);
    return out;
}

LONG Number(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*), IAccessible* object, LONG id)
{
    VARIANT out;
    VariantInit(&out);
    if (FAILED((object->*get)(Child(id), &out)) || out.vt != VT_I4) return -1;
    return out.lVal;
}

int Run(int argc, wchar_t** argv)
{
    const bool list = argc == 2 && lstrcmpiW(argv[1], L"list") == 0;
    const bool press = argc == 3 && lstrcmpiW(argv[1], L"press") == 0;
    if (!list && !press) return 2;
    HWND window = FindSetupWindow();
    if (!window) return 1;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&object))) ||
        !object)
        return 1;
    int result = list ? 0 : 1;
    LONG count = 0;
    object->get_accChildCount(&count);
    for (LONG id = 1; id <= count; ++id) {
        const std::wstring name = Text(&IAccessible::get_accName, object, id);
        if (list) {
            wchar_t numbers[64];
            wsprintfW(numbers, L"%ld\t%ld\t0x%lx\t", id, Number(&IAccessible::get_accRole, object, id),
                      Number(&IAccessible::get_accState, object, id));
            Print(numbers + name + L"\t" + Text(&IAccessible::get_accValue, object, id) + L"\n");
        } else if (name == argv[2]) {
            result = SUCCEEDED(object->accDoDefaultAction(Child(id))) ? 0 : 1;
            break;
        }
    }
    object->Release();
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    CoInitialize(nullptr);
    const int code = Run(argc, argv);
    CoUninitialize();
    return code;
}
