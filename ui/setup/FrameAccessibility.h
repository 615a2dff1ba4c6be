#pragma once
// What the setup window tells screen readers: its visible controls and texts
// as simple accessible elements (name, role, state, place, value, default
// action), and which accessibility events a change of them raises. Plain
// functions of the window's state; FrameAccessible serves them over COM.
#include <windows.h>

#include <string>
#include <vector>

#include "ui/setup/FrameView.h"
#include "ui/setup/TextTable.h"

// The names of the image buttons, which show no text of their own.
constexpr wchar_t kAccessibleMinimise[] = L"Minimise";
constexpr wchar_t kAccessibleClose[] = L"Close";
constexpr wchar_t kAccessibleBrowse[] = L"Browse";
constexpr wchar_t kAccessibleLanguage[] = L"Language";

struct AccessibleItem {
    FrameCommand control = FrameCommand::None;  // None: a text
    std::wstring name;
    LONG role = 0;    // ROLE_SYSTEM_*
    LONG state = 0;   // STATE_SYSTEM_*
    RECT box = {};    // client coordinates
    std::wstring value;
    std::wstring defaultAction;
};

// The window's elements in reading order. `shown`: the window is visible and
// not minimised (otherwise every element is invisible).
std::vector<AccessibleItem> DescribeFrame(const FrameState& state, const CTextTable& texts, const CFrameView& view,
                                          bool shown);

// Child ids are positions in the description, from 1; 0 is none.
LONG AccessibleChildOf(const std::vector<AccessibleItem>& items, FrameCommand control);

// An event to raise for the window's client object.
struct AccessibleEvent {
    DWORD event;  // EVENT_OBJECT_*
    LONG child;   // CHILDID_SELF: the client itself
    bool operator==(const AccessibleEvent& other) const { return event == other.event && child == other.child; }
};
// A different set of elements reorders the client; the same set raises a
// state, value or name change per element that changed (focus moves are
// raised on their own).
std::vector<AccessibleEvent> AccessibleChanges(const std::vector<AccessibleItem>& before,
                                               const std::vector<AccessibleItem>& after);
