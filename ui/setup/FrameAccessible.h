#pragma once
// A custom-drawn window's answer to screen readers: WM_GETOBJECT for the
// client area gets an IAccessible whose children are the elements the window
// describes (the setup window's controls and texts, the language list's
// rows), and changes of them raise the usual accessibility events.
// oleacc.dll is not one of Windows' known DLLs: it is loaded from the system
// folder alone, on first use, so the program still starts where it is missing.
#include <windows.h>

#include <vector>

#include "ui/setup/FrameAccessibility.h"

// What the accessible object asks of the window. Children are numbered from
// 1 in the order of AccessibleItems.
class IFrameAccessibleHost {
public:
    virtual HWND AccessibleWindow() const = 0;
    virtual std::vector<AccessibleItem> AccessibleItems() const = 0;
    // A screen reader's default action on a child that has one: done later,
    // from the window's own message loop, never inside the reader's call.
    virtual void AccessibleDoDefault(LONG child) = 0;
    // A screen reader moves the focus to a focusable child.
    virtual void AccessibleFocus(LONG child) = 0;

protected:
    ~IFrameAccessibleHost() = default;
};

class CFrameAccessibility {
public:
    explicit CFrameAccessibility(IFrameAccessibleHost& host);
    ~CFrameAccessibility();
    CFrameAccessibility(const CFrameAccessibility&) = delete;
    CFrameAccessibility& operator=(const CFrameAccessibility&) = delete;

    // WM_GETOBJECT: true, with the message's result, when the client object
    // was asked for and oleacc could hand it over.
    bool OnGetObject(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // After the window's state changed: raises the events of what changed.
    void Update();
    // The keyboard focus moved to `child` (CHILDID_SELF: the window itself).
    void FocusMoved(LONG child);
    // The window goes: readers still holding the object get errors from now on.
    void Disconnect();

private:
    class CObject;
    void Raise(DWORD event, LONG child) const;

    IFrameAccessibleHost& host_;
    CObject* object_ = nullptr;
    std::vector<AccessibleItem> last_;
};
