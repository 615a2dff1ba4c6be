// The setup window's pages, its custom panel and what the user's clicks do.
#include "base/AppSettings.h"
#include "base/DebugLog.h"
#include "report/Report.h"
#include "ui/setup/Environment.h"
#include "ui/setup/FrameFocus.h"
#include "ui/setup/MainFrame.h"
#include "ui/setup/MainFrameDisks.h"
#include "ui/setup/WebLinks.h"

namespace {

constexpr int kReportKind = 0;

void Mark(uint32_t item) { ReportMark(item, kReportKind); }

}  // namespace

void CMainFrame::Execute(FrameCommand command)
{
    // This is computed once before the switch. Each command is ignored on pages where its control
    // does not act: Browse and Language need Start with the panel open, and Retry needs the
    // download-failed page.
    const bool onStart = state_.page == FramePage::Start;
    switch (command) {
    case FrameCommand::None:
        break;
    case FrameCommand::Minimise:
        ShowWindow(hwnd_, SW_MINIMIZE);
        break;
    case FrameCommand::Close:
        // Close only hides the window and tells the tray; it does not end the process.
        HideToBackground();
        break;
    case FrameCommand::Install:
        if (onStart && state_.installEnabled) PressInstall();
        break;
    case FrameCommand::HelpUs:
        if (onStart) ToggleHelpUs();
        break;
    case FrameCommand::Browse:
        if (onStart && state_.panelExpanded) BrowseForFolder();
        break;
    case FrameCommand::Language:
        if (onStart && state_.panelExpanded) OpenLanguagePopup();
        break;
    case FrameCommand::Retry:
        if (state_.page != FramePage::DownloadFailed) break;
        Mark(frame_items::kRetry);
        Mark(frame_items::kSequenceStarted);
        StartDownloadSequence();
        break;
    case FrameCommand::CloseButton:
        // The close button ends setup by posting WM_CLOSE, but only on pages other than Start and
        // Progress.
        if (onStart || state_.page == FramePage::Progress) break;
        Mark(frame_items::kFailureClosed);
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        break;
    case FrameCommand::Licence:
        if (!onStart) break;
        Mark(frame_items::kLicence);
        OpenLink(LicenceAddress(texts_.CurrentLangId()));
        break;
    case FrameCommand::Privacy:
        if (onStart) OpenLink(PrivacyAddress(texts_.CurrentLangId()));
        break;
    case FrameCommand::CustomInstall:
        if (!onStart) break;
        Mark(frame_items::kCustomInstall);
        SetPanelExpanded(!state_.panelExpanded);
        break;
    }
}

void CMainFrame::EnterPage(FramePage page)
{
    // Collapsing first restores the window shape while the old page is still set. Focus is then
    // cleared, and Refresh validates it against the new page.
    if (state_.panelExpanded) SetPanelExpanded(false);
    state_.page = page;
    state_.focus = FrameCommand::None;
    // Every return to Start re-enables Install, which a folder without room may have disabled.
    if (page == FramePage::Start) state_.installEnabled = true;
    SyncRepaintTimers();
    Refresh();
}

void CMainFrame::SetPanelExpanded(bool expanded)
{
    state_.panelExpanded = expanded;
    ApplyWindowShape(expanded);
    Refresh();
}

bool CMainFrame::RunSpaceCheck()
{
    // Besides returning the answer, this sets or clears the no-space tip that the view shows.
    const bool room = HasRoomFor(disks_, state_.folder);
    state_.noSpaceTip = !room;
    return room;
}

void CMainFrame::PressInstall()
{
    // A silent run skips the report marks and the panel's space check.
    if (!silent) {
        Mark(frame_items::kInstallPressed);
        if (state_.panelExpanded) {
            // With the panel open, a folder without room keeps the user on the panel with the tip
            // shown, and nothing starts.
            if (!RunSpaceCheck()) {
                Refresh();
                return;
            }
            SetPanelExpanded(false);
        }
    }
    tray_.StartAnimation();
    StartDownloadSequence();
    Mark(frame_items::kSequenceStarted);
}

void CMainFrame::StartDownloadSequence()
{
    // Without room the user goes back to Start with the panel open to pick another folder.
    // EnterPage collapses the panel, so it must come before the expand.
    if (!silent && !RunSpaceCheck()) {
        tray_.StopAnimation();
        EnterPage(FramePage::Start);
        SetPanelExpanded(true);
        return;
    }
    // The count is raised before the attempt and lowered again on failure, so it counts only
    // sequences that began.
    ++startCount_;
    state_.status = texts_.Text(IDS_PreDownloadTip);
    EnterPage(FramePage::Progress);
    SetTrayTip(texts_.Text(IDS_PreDownloadTip));

    // The download control gets the current help-us choice before every start, since the user can
    // toggle it on Start.
    downloadControl.SetHelpUs(state_.helpUs ? 1 : 0);
    if (!downloadControl.BeginDownloads(hwnd_, texts_.CurrentLangId(), state_.folder)) {
        DebugLog(L"downloads not started");
        --startCount_;
        // A silent run tries again shortly; a user gets the failure page
        // back and retries when they like.
        if (silent) {
            SetTimer(hwnd_, kSilentRetryTimer, kSilentRetryDelayMs, nullptr);
            return;
        }
        tray_.StopAnimation();
        SetTrayTip(texts_.Text(IDS_DownloadFail));
        state_.status = texts_.Text(IDS_DownloadFail);
        EnterPage(FramePage::DownloadFailed);
    }
}

void CMainFrame::ToggleHelpUs()
{
    state_.helpUs = !state_.helpUs;
    Mark(state_.helpUs ? frame_items::kHelpUsSet : frame_items::kHelpUsCleared);
    downloadControl.SetHelpUs(state_.helpUs ? 1 : 0);
    Refresh();
}

void CMainFrame::BrowseForFolder()
{
    std::wstring chosen;
    if (!Env().BrowseForFolder(hwnd_, state_.folder, &chosen) || chosen.empty()) return;
    // The destination is a buffer of MAX_PATH characters for the download control.
    if (chosen.size() >= MAX_PATH) return;
    Mark(frame_items::kFolderChosen);
    state_.folder = chosen;
    // A folder without room disables Install; choosing one with room enables it again.
    state_.installEnabled = RunSpaceCheck();
    Refresh();
}

void CMainFrame::OpenLanguagePopup()
{
    languagePopup_.SetDpi(view_.Dpi());
    if (!languagePopup_.Open(hwnd_, texts_.DisplayNames(), this))
        DebugLog(L"language list not opened (%lu)", GetLastError());
}

void CMainFrame::HideToBackground()
{
    ShowWindow(hwnd_, SW_HIDE);
    tray_.NotifyBackground(texts_.Text(IDS_TrayToolTip_Background).c_str());
}

void CMainFrame::Refresh()
{
    if (!hwnd_) return;
    // Refresh does nothing before the window exists. Focus is validated against the new state
    // before the view lays out, so a control that vanished with a page change does not stay
    // focused.
    state_.focus = ValidFocus(state_, state_.focus);
    view_.Arrange(state_);
    UpdateFolderTip();
    accessibility_.Update();
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void CMainFrame::UpdateFolderTip()
{
    // The folder tooltip counts as cut only while the panel is visible on Start.
    const bool panelShown = state_.page == FramePage::Start && state_.panelExpanded;
    const RECT box = view_.FolderBox();
    const bool cut = panelShown && FolderTextIsCut(view_.TextWidth(state_.folder), box);
    folderTip_.Update(hwnd_, box, state_.folder, cut);
}

void CMainFrame::OnTrayExit() { EndSetupFromTray(hwnd_); }

void CMainFrame::OnLanguageSelected(int row) { ChangeLanguage(texts_, row, *this); }

// The view looks its texts up in the table when it arranges and draws, so the
// controls keep no copies of their own.
void CMainFrame::SetControlText(ControlText, const std::wstring&) {}

void CMainFrame::ReloadInstallButtonImages() {}

void CMainFrame::RepaintWindow()
{
    // The state takes the current LANGID and name before the view rearranges.
    state_.langId = texts_.CurrentLangId();
    state_.languageName = texts_.CurrentName();
    Refresh();
}
