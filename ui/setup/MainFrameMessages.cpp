// The setup window following the download control (2024 to 2028) and the
// installer (1125 and its WM_COPYDATA result block).
#include "base/AppSettings.h"
#include "base/DebugLog.h"
#include "report/Report.h"
#include "setup/SetupReport.h"
#include "ui/setup/MainFrame.h"
#include "ui/setup/WebLinks.h"

namespace {

// Every report call in this file uses this kind.
constexpr int kReportKind = 0;

// Both a ready package and a signed package count as a finished download.
bool IsSuccessCode(LPARAM code) { return code == kResultPackageReady || code == kResultPackageSigned; }

// Clamps into 0 to 100; the wide parameter lets values from WPARAM and LPARAM be clamped without
// first being cut to int.
int ClampPercent(long long value) { return value < 0 ? 0 : value > 100 ? 100 : static_cast<int>(value); }

}  // namespace

void CMainFrame::SetTrayTip(const std::wstring& text) { tray_.SetStatus(text.c_str()); }

void CMainFrame::SetProgress(int percent)
{
    state_.progress = ClampPercent(percent);
    Refresh();
}

void CMainFrame::OnDownloadStarted()
{
    // Only the first start of the download is reported; later retries send no new report.
    if (!downloadStartSeen_) {
        downloadStartSeen_ = true;
        ReportMark(frame_items::kDownloadStarted, kReportKind);
        SendSetupReport();
    }
    SetTrayTip(texts_.Text(IDS_StartToDownload));
    tray_.StartAnimation();
}

void CMainFrame::OnDownloadProgress(LPARAM hundredths)
{
    // Progress arrives in hundredths of a percent, so 4567 gives 45; negative values give 0 and
    // anything from 10000 up gives 100.
    downloadPercent_ = ClampPercent(static_cast<long long>(hundredths) / 100);
    const std::wstring text = texts_.Format(IDS_DownloadProgress, downloadPercent_);
    SetTrayTip(text);
    state_.status = text;
    SetProgress(downloadPercent_);
}

void CMainFrame::OnDownloadOver(WPARAM averageSpeed, LPARAM code)
{
    if (IsSuccessCode(code)) {
        downloadPercent_ = 100;
        SetTrayTip(texts_.Format(IDS_DownloadProgress, 100));
        SetProgress(100);
        ReportMark(frame_items::kDownloadSucceeded, kReportKind);
        ReportSetInt(frame_items::kStartCount, startCount_, kReportKind);
        // The average speed is cut to 32 bits for the report.
        ReportSetInt(frame_items::kAverageSpeed, static_cast<int32_t>(averageSpeed), kReportKind);
        SendSetupReport();
        downloadUnfinished_ = false;
    } else {
        downloadUnfinished_ = true;
        DebugLog(L"download sequence failed with %ld", static_cast<long>(code));
        if (silent) {
            // A silent run tries again after the retry delay and returns early, leaving the tray
            // animation running and the page unchanged.
            SetTimer(hwnd_, kSilentRetryTimer, kSilentRetryDelayMs, nullptr);
            return;
        }
        SetTrayTip(texts_.Text(IDS_DownloadFail));
        downloadPercent_ = 0;
        state_.progress = 0;
        state_.status = texts_.Text(IDS_DownloadFail);
        EnterPage(FramePage::DownloadFailed);
    }
    tray_.StopAnimation();
    Refresh();
}

void CMainFrame::OnInstallerStarting()
{
    installing_ = true;
    installPercent_ = 0;
    state_.status = texts_.Text(IDS_InstallTip);
    SetTrayTip(state_.status);
    SetProgress(0);
}

void CMainFrame::OnInstallProgress(WPARAM percent)
{
    // Progress is ignored until the installer's start has been seen.
    if (!installing_) return;
    installPercent_ = ClampPercent(static_cast<long long>(percent));
    const std::wstring text = texts_.Format(IDS_InstallProgress, installPercent_);
    SetTrayTip(text);
    state_.status = text;
    SetProgress(installPercent_);
}

void CMainFrame::OnInstallerResult(const COPYDATASTRUCT* copyData)
{
    InstallerResult result;
    // A refused block changes nothing, so a later end message goes on as if no result had arrived.
    if (!ParseInstallerResult(copyData, &result)) {
        DebugLog(L"installer result refused");
        return;
    }
    installerResult_ = result;
    haveInstallerResult_ = true;
    if (result.Succeeded()) {
        ReportMark(frame_items::kInstallerSucceeded, kReportKind);
        SetProgress(100);
        installDone_ = true;
        installSucceeded_ = true;
    } else if (silent) {
        installDone_ = true;
    } else {
        state_.installerMessage = result.message;
        EnterPage(FramePage::InstallFailed);
    }
}

void CMainFrame::OnInstallerEnded(bool notStarted)
{
    // A visible run keeps the installer's failure on screen.
    if (haveInstallerResult_ && !installDone_) return;
    installing_ = false;
    // Finished downloads are removed only when InstallationSucceeded judges the run a success from
    // the result block, or from the installer's run and exit code when there is no block.
    if (InstallationSucceeded(haveInstallerResult_ ? &installerResult_ : nullptr, downloadControl.InstallerRan(),
                              downloadControl.InstallerExitCode()))
        downloadControl.RemoveFinishedDownloads();
    // In a visible run, an installer that never started leaves the window open on the failure
    // page.
    if (notStarted && !silent) {
        state_.installerMessage = texts_.Text(IDS_InstallerNotStarted);
        EnterPage(FramePage::InstallFailed);
        return;
    }
    ShowWindow(hwnd_, SW_HIDE);
    // The window is hidden first, so the user does not see it while the posted close is handled.
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    // The thank-you page opens only after a result block has reported success.
    if (installSucceeded_) OpenThankPage(skipThankPage_, GetAppSettings().channelName);
}
