/*
 * Applies the start switches to the settings, records the start report items through a sink, and
 * decides whether a silent start ends early because the product's service already runs.
 * IsNxChannel reads the channel name as fields separated by '|'.
 */
#include "app/StartOptions.h"

#include <cwctype>

#include "app/LaunchOrigin.h"
#include "base/ExitCode.h"

void ApplyStartOptions(const CommandLineSwitches& switches, AppSettings& settings)
{
    if (!switches.newVerUrl.empty()) settings.versionInfoUrl = switches.newVerUrl;
    // settings.silent must already hold the command-line value, so the caller applies the silent
    // switch before this.
    if (!settings.silent) settings.passThroughArgs += L"/POP ";
}

int IsNxChannel(const std::wstring& channelName)
{
    size_t first = channelName.find(L'|');
    if (first == std::wstring::npos) return 0;
    size_t second = channelName.find(L'|', first + 1);
    // With fewer than two '|' the result is 0; the third field runs to the next '|' or to the end,
    // so "a|b|xnxy|d" gives "XNXY" and the result 1.
    if (second == std::wstring::npos) return 0;
    size_t third = channelName.find(L'|', second + 1);
    std::wstring field = channelName.substr(second + 1, third == std::wstring::npos ? std::wstring::npos
                                                                                     : third - second - 1);
    for (wchar_t& c : field) c = wchar_t(towupper(c));
    return field.find(L"NX") != std::wstring::npos ? 1 : 0;
}

void RecordStartItems(const AppSettings& settings, const std::wstring& installId, const std::wstring& launchOrigin,
                      IStartItemSink& sink)
{
    sink.SetInt(kItemNxChannel, IsNxChannel(settings.channelName));
    sink.SetInt(kItemSilent, settings.silent);
    sink.SetText(kItemStartMarker, L"A");
    sink.SetText(kItemInstallId, installId);
    sink.SetText(kItemLaunchOrigin, launchOrigin.empty() ? LaunchOriginFallback(settings.channelName) : launchOrigin);
}

bool EndSilentStartOfInstalledProduct(const AppSettings& settings, const std::vector<std::wstring>& args,
                                      const std::function<bool()>& serviceRunning, IStartItemSink& sink)
{
    // The counter is marked and true is returned even when SetProcessExitCode refuses because an
    // installer's code is already held.
    if (!settings.silent || HasUpdateSwitch(args) || !serviceRunning()) return false;
    sink.Mark(kItemServiceRunning);
    SetProcessExitCode(ExitCodeSource::ProductServiceRunning, kExitCodeProductServiceRunning);
    return true;
}
