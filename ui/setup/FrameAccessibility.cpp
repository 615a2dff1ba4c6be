/*
 * Turns the setup window's FrameState into a flat list of AccessibleItem values in reading order,
 * and compares two such lists to decide which WinEvents to raise. CDescription collects the items.
 * Controls take their boxes from the CFrameView and are dropped when the view has no box for them.
 * Texts take boxes from the fixed layout scaled to the window's DPI, or from the view.
 * DescribeFrame first offers the minimise and close buttons, then the start, progress or failure
 * page. Elsewhere, child ids are positions in this list plus one.
 */
#include "ui/setup/FrameAccessibility.h"

#include <oleacc.h>

#include <cwchar>

#include "ui/setup/FrameLayout.h"

namespace {

constexpr wchar_t kPress[] = L"Press";
constexpr wchar_t kJump[] = L"Jump";
constexpr wchar_t kCheck[] = L"Check";
constexpr wchar_t kUncheck[] = L"Uncheck";

class CDescription {
public:
    // hidden_ is OR-ed into each item's state, so a window that is not shown marks every described
    // item invisible in one place.
    CDescription(const FrameState& state, const CFrameView& view, bool shown)
        : state_(state), view_(view), scale_(view.Dpi()), hidden_(shown ? 0 : STATE_SYSTEM_INVISIBLE) {}

    // A box of the 96-DPI layout where the window is drawn now.
    RECT Fixed(const RECT& box) const { return scale_.Box(box); }
    const lessdui::CScale& Scale() const { return scale_; }

    void Control(FrameCommand control, const std::wstring& name, LONG role, const wchar_t* action,
                 LONG extraState = 0, const std::wstring& value = std::wstring())
    {
        AccessibleItem item;
        // A control the view gives no box for is left out, which shifts the child ids of every
        // item after it.
        if (!view_.ControlBox(control, &item.box)) return;
        item.control = control;
        item.name = name;
        item.role = role;
        item.state = STATE_SYSTEM_FOCUSABLE | extraState | hidden_;
        // Only a control matching state_.focus gets the focused flag.
        if (state_.focus == control) item.state |= STATE_SYSTEM_FOCUSED;
        item.defaultAction = action;
        item.value = value;
        items_.push_back(item);
    }

    void Text(const std::wstring& name, const RECT& box, LONG role = ROLE_SYSTEM_STATICTEXT,
              const std::wstring& value = std::wstring())
    {
        AccessibleItem item;
        item.name = name;
        item.role = role;
        item.state = STATE_SYSTEM_READONLY | hidden_;
        item.box = box;
        item.value = value;
        items_.push_back(item);
    }

    std::vector<AccessibleItem> Take() { return std::move(items_); }

private:
    const FrameState& state_;
    const CFrameView& view_;
    lessdui::CScale scale_;
    LONG hidden_;
    std::vector<AccessibleItem> items_;
};

void DescribeStart(CDescription& d, const FrameState& state, const CTextTable& texts, const CFrameView& view)
{
    d.Text(texts.Text(IDS_PreInstallStatement), d.Fixed(frame::kStatementBox));
    d.Control(FrameCommand::Install, texts.Text(IDS_ButtonInstall), ROLE_SYSTEM_PUSHBUTTON, kPress,
              state.installEnabled ? 0 : STATE_SYSTEM_UNAVAILABLE);
    // The checkbox's default action names what pressing it would do: Uncheck while it is checked,
    // Check otherwise.
    d.Control(FrameCommand::HelpUs, texts.Text(IDS_IHaveRead), ROLE_SYSTEM_CHECKBUTTON,
              state.helpUs ? kUncheck : kCheck, state.helpUs ? STATE_SYSTEM_CHECKED : 0);
    d.Control(FrameCommand::Privacy, texts.Text(IDS_ViewPrivacyPolicy), ROLE_SYSTEM_LINK, kJump, STATE_SYSTEM_LINKED);
    d.Control(FrameCommand::Licence, texts.Text(IDS_Licence), ROLE_SYSTEM_LINK, kJump, STATE_SYSTEM_LINKED);
    // The link reports whether the panel is expanded or collapsed, and the panel's own items below
    // are added only while it is expanded.
    d.Control(FrameCommand::CustomInstall, texts.Text(IDS_CustomInstall), ROLE_SYSTEM_LINK, kJump,
              STATE_SYSTEM_LINKED | (state.panelExpanded ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED));
    if (!state.panelExpanded) return;
    d.Text(texts.Text(IDS_Folder), view.FolderBox(), ROLE_SYSTEM_STATICTEXT, state.folder);
    // The folder appears twice: as the value of the folder text and as the value of the browse
    // button.
    d.Control(FrameCommand::Browse, kAccessibleBrowse, ROLE_SYSTEM_PUSHBUTTON, kPress, 0, state.folder);
    // An empty languageName falls back to the text table's current language name.
    d.Control(FrameCommand::Language, kAccessibleLanguage, ROLE_SYSTEM_PUSHBUTTON, kPress, STATE_SYSTEM_HASPOPUP,
              state.languageName.empty() ? texts.CurrentName() : state.languageName);
    if (state.noSpaceTip) d.Text(texts.Text(IDS_ErrorNoSpace), d.Fixed(frame::kTipBox));
}

void DescribeProgress(CDescription& d, const FrameState& state)
{
    wchar_t percent[16];
    // Formats, for example, a progress of 42 as L"42%"; the doubled percent sign writes a literal
    // percent.
    swprintf(percent, sizeof(percent) / sizeof(percent[0]), L"%d%%", state.progress);
    d.Text(state.status, d.Fixed(frame::kStatusBox));
    // The status text and the progress bar both carry the status as their name; the bar's value is
    // the percentage.
    d.Text(state.status, d.Fixed(frame::kProgressBox), ROLE_SYSTEM_PROGRESSBAR, percent);
}

void DescribeFailure(CDescription& d, const FrameState& state, const CTextTable& texts)
{
    frame::FailureLayout layout;
    // A page with no failure layout adds nothing beyond the title-bar buttons.
    if (!frame::ArrangeFailure(state.page, state.langId, &layout, d.Scale())) return;
    d.Text(texts.Text(layout.title), layout.titleBox);
    if (layout.hasDetail) {
        // A download failure gets the network hint. Any other failure gets the installer's
        // message, or the no-space text when that message is empty.
        const std::wstring& detail = state.page == FramePage::DownloadFailed ? texts.Text(IDS_PlsCheckNetwork)
                                     : state.installerMessage.empty()         ? texts.Text(IDS_ErrorNoSpace)
                                                                              : state.installerMessage;
        d.Text(detail, layout.detailBox);
    }
    d.Control(FrameCommand::CloseButton, texts.Text(IDS_ButtonClose), ROLE_SYSTEM_PUSHBUTTON, kPress);
    if (layout.hasRetry) d.Control(FrameCommand::Retry, texts.Text(IDS_ButtonRetry), ROLE_SYSTEM_PUSHBUTTON, kPress);
}

}  // namespace

std::vector<AccessibleItem> DescribeFrame(const FrameState& state, const CTextTable& texts, const CFrameView& view,
                                          bool shown)
{
    CDescription d(state, view, shown);
    d.Control(FrameCommand::Minimise, kAccessibleMinimise, ROLE_SYSTEM_PUSHBUTTON, kPress);
    d.Control(FrameCommand::Close, kAccessibleClose, ROLE_SYSTEM_PUSHBUTTON, kPress);
    switch (state.page) {
    case FramePage::Start:
        DescribeStart(d, state, texts, view);
        break;
    case FramePage::Progress:
        DescribeProgress(d, state);
        break;
    default:
        DescribeFailure(d, state, texts);
        break;
    }
    return d.Take();
}

LONG AccessibleChildOf(const std::vector<AccessibleItem>& items, FrameCommand control)
{
    // None is refused up front because every text item carries None and would otherwise match.
    if (control == FrameCommand::None) return 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].control == control) return static_cast<LONG>(i + 1);
    return 0;
}

std::vector<AccessibleEvent> AccessibleChanges(const std::vector<AccessibleItem>& before,
                                               const std::vector<AccessibleItem>& after)
{
    // Any difference in length, or in the control or role at any position, is reported as a single
    // reorder of the client instead of per-item events. Expanding the custom panel, which adds
    // items, is one such case.
    bool sameSet = before.size() == after.size();
    for (size_t i = 0; sameSet && i < after.size(); ++i)
        sameSet = before[i].control == after[i].control && before[i].role == after[i].role;
    if (!sameSet) return {{EVENT_OBJECT_REORDER, CHILDID_SELF}};

    std::vector<AccessibleEvent> events;
    for (size_t i = 0; i < after.size(); ++i) {
        const LONG child = static_cast<LONG>(i + 1);
        // The focus flag is masked out because focus moves are raised separately, so a focus
        // change alone produces no state event here.
        if ((before[i].state & ~STATE_SYSTEM_FOCUSED) != (after[i].state & ~STATE_SYSTEM_FOCUSED))
            events.push_back({EVENT_OBJECT_STATECHANGE, child});
        if (before[i].value != after[i].value) events.push_back({EVENT_OBJECT_VALUECHANGE, child});
        if (before[i].name != after[i].name) events.push_back({EVENT_OBJECT_NAMECHANGE, child});
    }
    return events;
}
