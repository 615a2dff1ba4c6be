/*
 * Runs setup's download chain on a worker thread. If the program's image carries a built-in
 * package, that package is extracted and launched. Otherwise the manifest (config.xml) is
 * downloaded, read and checked, and the package it names is downloaded, checked against the
 * manifest's digest and the signatures, then launched. CDownloadControl wraps a shared
 * CDownloadChain, and the worker holds its own reference so the chain outlives a control that
 * stops waiting. Engine callbacks are routed by cookie to the manifest or package slot, and
 * outcomes reach the window as posted messages and the setup report.
 */
#include "setup/DownloadControl.h"

#include <winsock2.h>

#include <atomic>
#include <cwchar>

#include "base/AppSettings.h"
#include "base/DebugLog.h"
#include "base/TextConvert.h"
#include "identity/HardwareId.h"
#include "report/Report.h"
#include "setup/BuiltInPackage.h"
#include "setup/DownloadFolder.h"
#include "setup/EngineFactory.h"
#include "setup/InstallerLaunch.h"
#include "setup/PackageCheck.h"
#include "setup/PackageTrust.h"
#include "setup/SetupReport.h"
#include "setup/SetupRequest.h"
#include "setup/WindowContract.h"
#include "setup/WorkFolder.h"

namespace {

constexpr int kReportKind = 0;
// How long the control's destructor waits for the worker: five minutes.
constexpr DWORD kWorkerExitWaitMs = 300000;
constexpr int kEngineMaxRetry = 40;
constexpr int64_t kPackageBlockSize = 1048576;
// Present on a test machine: the package comes over ten channels without a speed limit.
constexpr wchar_t kFastDownloadMarker[] = L"C:\\{5B1E7C94-2F3A-4D6B-9E08-7A4C3D2F1E65}.brk";

// A manifest comes from the network: its `thread` must not start thousands of
// channel threads. 0 (and below) is passed on as given; the engine refuses it.
constexpr int kMaxPackageChannels = 16;

// For example, a manifest value of 64 gives 16, 4 stays 4, and 0 stays 0.
int PackageChannelCount(int manifestThread)
{
    return manifestThread > kMaxPackageChannels ? kMaxPackageChannels : manifestThread;
}

bool IsEngineSuccess(int result) { return result == gnet::kDownRetSuccess || result == 30001; }

// Only the no-network result gets its own code; every other failure maps to the generic download
// failure.
int FailureCode(int result) { return result == gnet::kDownRetNoNetwork ? kResultNoNetwork : kResultDownloadFailed; }

std::wstring OwnModulePath()
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was truncated, so the result is empty, as it is when the
    // call fails.
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

CVersionSubfolder& ProcessVersionSubfolder()
{
    // A function-local static: one object per process, created on first use.
    static CVersionSubfolder subfolder;
    return subfolder;
}

// The package host is reported once per process; only a successful lookup counts.
std::atomic<bool> g_packageHostReported{false};

std::wstring HostOfUrl(const std::wstring& url)
{
    size_t scheme = url.find(L"://");
    if (scheme == std::wstring::npos) return std::wstring();
    size_t start = scheme + 3;
    size_t end = url.find(L'/', start);
    std::wstring host = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // An address may name a port or a user; the lookup wants the bare host.
    size_t at = host.rfind(L'@');
    if (at != std::wstring::npos) host.erase(0, at + 1);
    size_t colon = host.find(L':');
    if (colon != std::wstring::npos) host.erase(colon);
    return host;
}

void ReportPackageHostOnce(const std::wstring& url)
{
    // A fast exit only; two threads may both pass it, and the exchange below lets only one of them
    // write the report.
    if (g_packageHostReported.load()) return;
    std::string host = WideToAnsi(HostOfUrl(url));
    if (host.empty()) return;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return;
    // Only an IPv4 answer is reported. A failed lookup leaves the flag clear, so a later package
    // download tries again.
    const hostent* entry = gethostbyname(host.c_str());
    if (entry && entry->h_addrtype == AF_INET && entry->h_addr_list && entry->h_addr_list[0]) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(entry->h_addr_list[0]);
        wchar_t dotted[16];
        // Sixteen characters hold the longest dotted address and its terminator.
        swprintf(dotted, 16, L"%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
        if (!g_packageHostReported.exchange(true)) ReportSetText(setup_items::kPackageHost, dotted, kReportKind);
    }
    WSACleanup();
}

}  // namespace

// One download: its addresses, the engine that runs it and, for the package,
// where the installer goes.
struct DownloadSlot {
    std::wstring url;
    std::wstring path;
    std::wstring finalPath;
    HWND window = nullptr;
    gnet::IDownloadFile* engine = nullptr;
    // ManifestOver and PackageOver set this to 0, so a repeated DownloadOver for the same engine
    // is ignored. ResetSlot and ReplaceEngine set it back to 1.
    uint16_t flag = 1;  // 1 until the download's end has been handled
    WORD langId = 0;
    std::wstring installFolder;
};

// The state of the control, shared with its worker thread so that a worker
// that outlives the control's wait never sees it freed.
class CDownloadChain : public gnet::IDownloadFileCallback {
public:
    explicit CDownloadChain(const DownloadControlSeams& seams);
    ~CDownloadChain() override;

    void SetClientInfo(const std::wstring& channelName, const std::wstring& exeVersion);
    bool BeginDownloads(const std::shared_ptr<CDownloadChain>& self, HWND window, WORD langId,
                        const std::wstring& installFolder);
    bool WorkerRunning() const;
    bool WaitForWorker(DWORD milliseconds) const;
    void CloseWorker();
    void ResetSlots();

    void DownloadStart(int cookie) override;
    void DownloadOver(int cookie) override;
    void DownloadBits(int cookie) override;

    std::wstring channelName;
    std::wstring exeVersion;
    CDownloadFolder downloads;  // in the work folder; checked before each use
    UpdateManifest manifest;
    // These atomics are written by the worker or engine threads and read by the control's getters.
    std::atomic<uint32_t> installerExitCode{0};
    std::atomic<bool> installerRan{false};
    std::atomic<int> helpUs{0};
    DownloadSlot packageSlot;
    DownloadSlot manifestSlot;
    DownloadSlot spareSlot;

private:
    static DWORD WINAPI WorkerMain(void* parameter);
    void RunWorker();
    bool InstallBuiltInPackage();
    void DownloadConfigXML();
    void DownloadInstallFile();
    void ManifestOver();
    void PackageOver();
    void PostToWindow(UINT message, WPARAM wParam, LPARAM lParam);
    void FailStep(int recordedResult, int code);
    void BuildRequestTexts();
    void ResetSlot(DownloadSlot& slot);
    void ReplaceEngine(DownloadSlot& slot);
    void Launch(const std::wstring& packagePath, const std::wstring& elevationRequest);
    bool InDownloadFolder(const std::wstring& path);
    int CheckPackage(CPackageFile& package);
    const CSignerCertificate& ProgramPublisher();

    IDownloadEngineFactory& engines_;
    IInstallerRunner& runner_;
    CVersionSubfolder& subfolder_;
    std::wstring ownImagePath_;
    std::wstring hardwareId_;
    std::wstring queryString_;
    std::wstring headerJson_;
    std::wstring userAgentValue_;
    // Filled once, by ProgramPublisher; CheckPackage uses Valid() to tell whether the program
    // itself is signed.
    CSignerCertificate publisher_;  // the program's own signer, when its signature is valid
    // Set even when the verification fails, so the own image is checked at most once per chain.
    bool publisherChecked_ = false;
    HANDLE worker_ = nullptr;
};

// Each seam falls back to a default when unset; an empty image path means this process's module
// file.
CDownloadChain::CDownloadChain(const DownloadControlSeams& seams)
    : engines_(seams.engines ? *seams.engines : GnetEngineFactory()),
      runner_(seams.runner ? *seams.runner : ShellInstallerRunner()),
      subfolder_(seams.subfolder ? *seams.subfolder : ProcessVersionSubfolder()),
      ownImagePath_(seams.ownImagePath.empty() ? OwnModulePath() : seams.ownImagePath),
      hardwareId_(seams.hardwareId)
{
}

// Engines are released before the thread handle is closed.
CDownloadChain::~CDownloadChain()
{
    ResetSlots();
    CloseWorker();
}

void CDownloadChain::SetClientInfo(const std::wstring& channel, const std::wstring& version)
{
    channelName = channel;
    exeVersion = version;
    // The factory is told the client name, version and channel before any engine is created.
    engines_.Init(L"MiniSetup", version.c_str(), channel.c_str());
}

void CDownloadChain::ResetSlot(DownloadSlot& slot)
{
    // The engine goes first: releasing it joins its threads, which may still
    // be reading the texts below from a callback.
    engines_.Release(slot.engine);
    slot.engine = nullptr;
    slot.window = nullptr;
    slot.url.clear();
    slot.path.clear();
    slot.finalPath.clear();
    // langId and installFolder are kept; BeginDownloads sets them anew.
    slot.flag = 1;
}

void CDownloadChain::ResetSlots()
{
    ResetSlot(manifestSlot);
    ResetSlot(packageSlot);
    ResetSlot(spareSlot);
}

void CDownloadChain::ReplaceEngine(DownloadSlot& slot)
{
    // The old engine goes before the new one is made. Create may return null, which
    // DownloadConfigXML and DownloadInstallFile check for.
    engines_.Release(slot.engine);
    slot.engine = engines_.Create(this);
    slot.flag = 1;
}

bool CDownloadChain::WorkerRunning() const
{
    // True only while the thread exists and has not ended. Each call may take up to 10 ms.
    return worker_ && WaitForSingleObject(worker_, 10) == WAIT_TIMEOUT;
}

bool CDownloadChain::WaitForWorker(DWORD milliseconds) const
{
    // No thread counts as finished, and so does any wait result other than a timeout.
    return !worker_ || WaitForSingleObject(worker_, milliseconds) != WAIT_TIMEOUT;
}

void CDownloadChain::CloseWorker()
{
    if (worker_) CloseHandle(worker_);
    worker_ = nullptr;
}

bool CDownloadChain::BeginDownloads(const std::shared_ptr<CDownloadChain>& self, HWND window, WORD langId,
                                    const std::wstring& installFolder)
{
    // A worker still running owns the slots: the new start is refused before
    // anything is reset under it.
    if (WorkerRunning()) {
        DebugLog(L"CDownloadControl::BeginDownloads refused: the previous start still runs");
        return false;
    }
    // Only a finished thread reaches this point, so its handle can be closed.
    CloseWorker();
    ResetSlots();
    // Cleared so that InstallerRan does not report a previous start.
    installerRan = false;
    packageSlot.window = window;
    packageSlot.langId = langId;
    packageSlot.installFolder = installFolder;

    // The worker's own reference travels through a heap copy, which WorkerMain takes ownership of.
    // It is deleted here only when no thread received it.
    auto* reference = new std::shared_ptr<CDownloadChain>(self);
    worker_ = CreateThread(nullptr, 0, &CDownloadChain::WorkerMain, reference, 0, nullptr);
    if (!worker_) {
        delete reference;
        DebugLog(L"CDownloadControl::BeginDownloads: worker thread not started (%lu)", GetLastError());
        // The window still gets kMsgDownloadOver, so it learns of the failure.
        FailStep(gnet::kDownRetThreadStartFail, kResultDownloadFailed);
        return false;
    }
    return true;
}

DWORD WINAPI CDownloadChain::WorkerMain(void* parameter)
{
    // Releasing this reference when the worker returns may destroy the chain, if the control has
    // already let go of it.
    std::unique_ptr<std::shared_ptr<CDownloadChain>> reference(static_cast<std::shared_ptr<CDownloadChain>*>(parameter));
    (*reference)->RunWorker();
    return 0;
}

void CDownloadChain::RunWorker()
{
    // A built-in package takes precedence. The download chain starts only when there is none or
    // its extraction fails. DownloadConfigXML only starts the manifest download; the rest runs
    // from DownloadOver.
    if (InstallBuiltInPackage()) return;
    DownloadConfigXML();
}

void CDownloadChain::PostToWindow(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = packageSlot.window;
    // Posted rather than sent, so the calling thread never waits on the window. With no live
    // window the message is dropped.
    if (window && IsWindow(window)) PostMessageW(window, message, wParam, lParam);
}

void CDownloadChain::FailStep(int recordedResult, int code)
{
    // The result goes to the report; the window gets `code` in lParam and 0 in wParam.
    ReportSetInt(setup_items::kFailure, recordedResult, kReportKind);
    SendSetupReport();
    PostToWindow(kMsgDownloadOver, 0, code);
}

void CDownloadChain::BuildRequestTexts()
{
    if (userAgentValue_.empty()) userAgentValue_ = BuildUserAgentValue(ownImagePath_, exeVersion);
    // Each text is built once per chain and reused for both requests, so both carry the same
    // query, including its random part. The hardware id is fetched only when no seam supplied it.
    if (queryString_.empty()) {
        if (hardwareId_.empty()) hardwareId_ = AnsiToWide(GetHardwareId());
        queryString_ = BuildQueryString(hardwareId_, MakeQueryRand());
    }
    if (headerJson_.empty()) headerJson_ = BuildHeaderJson(userAgentValue_);
}

bool CDownloadChain::InstallBuiltInPackage()
{
    std::wstring packagePath;
    const std::wstring folder = downloads.Acquire();
    // False sends RunWorker on to the download chain.
    if (folder.empty() || !ExtractBuiltInPackage(ownImagePath_, folder, &packagePath)) return false;
    DebugLog(L"built-in package %s", packagePath.c_str());
    // A built-in package is started with the elevation request "yes", where a downloaded one uses
    // the manifest's requireAdmin.
    Launch(packagePath, L"yes");
    return true;
}

void CDownloadChain::DownloadConfigXML()
{
    DebugLog(L"CDownloadControl::DownloadConfigXML");
    ReplaceEngine(manifestSlot);
    BuildRequestTexts();

    // The URL without the query: the engine gets the query as a separate argument, and the two are
    // joined only for the report.
    const std::wstring& url = GetAppSettings().versionInfoUrl;
    manifestSlot.url = url;
    const std::wstring folder = downloads.Acquire();
    if (folder.empty()) {
        FailStep(kResultDownloadNotPrepared, kResultDownloadFailed);
        return;
    }
    manifestSlot.path = folder + L"config.xml";
    // A fresh manifest each time: no stale copy can pass the check, and the
    // engine never has to pick "config(1).xml" and onwards.
    DeleteManifestFiles(manifestSlot.path);

    std::wstring requested = url + queryString_;
    ReportSetText(setup_items::kManifestUrl, requested.c_str(), kReportKind);

    gnet::IDownloadFile* engine = manifestSlot.engine;
    if (!engine) {
        DebugLog(L"CDownloadControl::DownloadConfigXML: no engine");
        FailStep(gnet::kDownRetUnfinished, kResultDownloadFailed);
        return;
    }
    engine->SetMaxRetry(kEngineMaxRetry);
    engine->SetChannelCount(1);
    // No reuse for the manifest, to go with the deletion above; the package download turns it on.
    engine->SetReuseSameFile(0);
    engine->SetHttpHeader(headerJson_.c_str());
    // kXMLCookie routes this engine's callbacks to ManifestOver.
    if (!engine->DownloadFile(kXMLCookie, url.c_str(), manifestSlot.path.c_str(), queryString_.c_str())) {
        DebugLog(L"CDownloadControl::DownloadConfigXML: download refused");
        FailStep(engine->GetDownloadRet(), kResultDownloadFailed);
        return;
    }
    DebugLog(L"下载XML: %s 保存为 %s", url.c_str(), manifestSlot.path.c_str());
}

void CDownloadChain::DownloadStart(int cookie)
{
    DebugLog(L"CDownloadControl::DownloadStart =>nCookie=%d", cookie);
    // Unknown cookies are ignored.
    DownloadSlot* slot = cookie == kInstallPackageCookie ? &packageSlot
                         : cookie == kXMLCookie          ? &manifestSlot
                                                         : nullptr;
    if (!slot || !slot->engine) return;
    // The engine may save under a name other than `path`, so the name it reports is kept.
    slot->finalPath = slot->engine->GetFinalDestPath();
    if (cookie == kInstallPackageCookie) PostToWindow(kMsgDownloadStarted, 0, 0);
}

void CDownloadChain::DownloadBits(int cookie)
{
    // Only the package's progress reaches the window, as a percentage in lParam.
    if (cookie != kInstallPackageCookie || !packageSlot.engine) return;
    int percent = packageSlot.engine->GetPercent();
    DebugLog(L"CDownloadControl::DownloadBits =>nCookie=%d,nPercent=%d", cookie, percent);
    PostToWindow(kMsgDownloadProgress, 0, percent);
}

void CDownloadChain::DownloadOver(int cookie)
{
    if (cookie == kXMLCookie) ManifestOver();
    else if (cookie == kInstallPackageCookie) PackageOver();
}

void CDownloadChain::ManifestOver()
{
    gnet::IDownloadFile* engine = manifestSlot.engine;
    // The flag makes sure this runs once per engine.
    if (!engine || manifestSlot.flag == 0) return;
    manifestSlot.flag = 0;
    int result = engine->GetDownloadRet();
    DebugLog(L"CDownloadControl::DownloadOver =>kXMLCookie. eDownRet=%d", result);
    HWND window = packageSlot.window;
    // Without a live window the chain stops here: no failure report, and no package download.
    if (!window || !IsWindow(window)) return;
    if (!IsEngineSuccess(result)) {
        FailStep(result, FailureCode(result));
        return;
    }
    // DownloadStart may not have recorded the path, so the engine is asked here.
    if (manifestSlot.finalPath.empty()) manifestSlot.finalPath = engine->GetFinalDestPath();

    // The manifest is read into a copy, so a manifest that cannot be read leaves the stored one
    // untouched.
    UpdateManifest read = manifest;
    if (!ReadUpdateManifest(manifestSlot.finalPath, &read)) {
        FailStep(kResultManifestUnreadable, kResultManifestUnreadable);
        return;
    }
    manifest = read;
    if (!CheckUpdateManifest(manifestSlot.finalPath, manifest)) {
        FailStep(kResultManifestCorrupt, kResultManifestCorrupt);
        return;
    }

    packageSlot.url = manifest.url;
    if (VersionSubfolder(manifest.version).empty())
        DebugLog(L"manifest version \"%s\" is not four numbers: no version subfolder", manifest.version.c_str());
    packageSlot.installFolder = subfolder_.Apply(packageSlot.installFolder, manifest.version);

    ReportSetText(setup_items::kManifestVersion, manifest.version.c_str(), kReportKind);
    ReportSetText(setup_items::kManifestListMd5, manifest.listMd5.c_str(), kReportKind);
    ReportSetText(setup_items::kManifestPackageMd5, manifest.md5.c_str(), kReportKind);
    ReportSetText(setup_items::kManifestPackageSize, manifest.size.c_str(), kReportKind);
    // The host lookup blocks this thread before the package download starts.
    ReportPackageHostOnce(packageSlot.url);
    DownloadInstallFile();
}

void CDownloadChain::DownloadInstallFile()
{
    DebugLog(L"CDownloadControl::DownloadInstallFile");
    ReplaceEngine(packageSlot);
    // Cleared so that a path from the previous engine is never checked or launched.
    packageSlot.finalPath.clear();
    const std::wstring folder = downloads.Acquire();
    if (folder.empty()) {
        FailStep(kResultDownloadNotPrepared, kResultDownloadFailed);
        return;
    }
    packageSlot.path = folder + manifest.name + L".exe";

    std::wstring requested = packageSlot.url + queryString_;
    gnet::IDownloadFile* engine = packageSlot.engine;
    // The report texts are recorded even without an engine, so the failure report carries them.
    if (!engine) {
        ReportSetText(setup_items::kUserAgent, userAgentValue_.c_str(), kReportKind);
        ReportSetText(setup_items::kPackageUrl, requested.c_str(), kReportKind);
        DebugLog(L"CDownloadControl::DownloadInstallFile: no engine");
        FailStep(gnet::kDownRetUnfinished, kResultDownloadFailed);
        return;
    }
    engine->SetMaxRetry(kEngineMaxRetry);
    // When the marker file exists, the download gets ten channels and no speed limit. Otherwise it
    // gets the manifest's channel count, capped at 16.
    if (GetFileAttributesW(kFastDownloadMarker) != INVALID_FILE_ATTRIBUTES) {
        engine->SetNoSpeedLimit(1);
        engine->SetChannelCount(10);
    } else {
        engine->SetChannelCount(PackageChannelCount(manifest.thread));
    }
    engine->SetBlockSize(kPackageBlockSize);
    engine->SetReuseSameFile(1);
    engine->SetHttpHeader(headerJson_.c_str());
    ReportSetText(setup_items::kUserAgent, userAgentValue_.c_str(), kReportKind);
    ReportSetText(setup_items::kPackageUrl, requested.c_str(), kReportKind);
    if (!engine->DownloadFile(kInstallPackageCookie, packageSlot.url.c_str(), packageSlot.path.c_str(),
                              queryString_.c_str())) {
        DebugLog(L"CDownloadControl::DownloadInstallFile: download refused");
        FailStep(engine->GetDownloadRet(), kResultDownloadFailed);
        return;
    }
    DebugLog(L"下载完整包: %s 保存为 %s", packageSlot.url.c_str(), packageSlot.path.c_str());
}

void CDownloadChain::PackageOver()
{
    gnet::IDownloadFile* engine = packageSlot.engine;
    if (!engine || packageSlot.flag == 0) return;
    packageSlot.flag = 0;
    // Taken before the result, so the path is known on every outcome.
    if (packageSlot.finalPath.empty()) packageSlot.finalPath = engine->GetFinalDestPath();
    int result = engine->GetDownloadRet();
    DebugLog(L"CDownloadControl::DownloadOver =>kInstallPackageCookie. eDownRet=%d", result);
    HWND window = packageSlot.window;
    // Without a live window nothing is reported or launched.
    if (!window || !IsWindow(window)) return;

    int code = kResultDownloadFailed;
    // Held from the digest to the launch so that nobody replaces the file in between.
    CPackageFile package;
    // Acquire checks the download folder again, so a folder that has stopped passing its check
    // refuses even a complete download.
    if (IsEngineSuccess(result) && !InDownloadFolder(packageSlot.finalPath)) {
        // The folder no longer passes its check: what lies there is not started.
        ReportSetInt(setup_items::kFailure, kResultPackageRejected, kReportKind);
        code = kResultPackageRejected;
    } else if (IsEngineSuccess(result)) {
        package.Open(packageSlot.finalPath);
        std::string digest = package.DigestHex();
        std::wstring size = std::to_wstring(engine->GetFileSize());
        ReportSetText(setup_items::kPackageDigest, AnsiToWide(digest).c_str(), kReportKind);
        ReportSetText(setup_items::kPackageSize, size.c_str(), kReportKind);
        code = CheckPackage(package);
        // The held handle is closed first, then the engine deletes the rejected file.
        if (code == kResultPackageRejected) {
            package.Close();
            engine->DeleteDownFile();
        }
    } else {
        ReportSetInt(setup_items::kFailure, result, kReportKind);
        code = FailureCode(result);
    }
    // These statistics are recorded for every outcome, before the report is sent.
    ReportSetInt(setup_items::kMaxChannels, engine->GetMaxChannels(), kReportKind);
    ReportSetInt(setup_items::kCostSeconds, int(engine->GetCostTime()), kReportKind);
    SendSetupReport();
    // The average speed is shifted right by 10 bits (divided by 1024) into wParam, and the result
    // code goes into lParam.
    PostToWindow(kMsgDownloadOver, WPARAM(engine->GetAvgSpeed() >> 10), code);
    // Only a ready or signed package is launched, while `package` still holds it open.
    if (code == kResultPackageReady || code == kResultPackageSigned) Launch(packageSlot.finalPath, manifest.requireAdmin);
}

const CSignerCertificate& CDownloadChain::ProgramPublisher()
{
    if (!publisherChecked_) {
        publisherChecked_ = true;
        CPackageFile image;
        image.Open(ownImagePath_);
        // Valid() on publisher_ then tells whether the program's own signature could be used.
        const SignatureVerdict verdict = VerifyAuthenticode(image.Handle(), &publisher_);
        DebugLog(L"own signature: %s", SignatureVerdictText(verdict));
    }
    return publisher_;
}

// The package, held open, against the manifest's digest and the signatures.
int CDownloadChain::CheckPackage(CPackageFile& package)
{
    PackageFacts facts;
    // A digest mismatch is recorded at once; a refusal below may overwrite that failure code.
    facts.digestMatches = package.MatchesDigest(WideToAnsi(manifest.md5));
    if (!facts.digestMatches) ReportSetInt(setup_items::kFailure, kResultPackageMismatch, kReportKind);
    const CSignerCertificate& publisher = ProgramPublisher();
    facts.programSigned = publisher.Valid();
    // When the program is signed, the package's signature is verified and its publisher compared
    // with the program's. When the program is unsigned and the digest does not match, any valid
    // signature on the package is looked for. When the program is unsigned and the digest matches,
    // no signature facts are gathered.
    if (facts.programSigned) {
        CSignerCertificate signer;
        facts.packageSignature = VerifyAuthenticode(package.Handle(), &signer);
        facts.samePublisher = SamePublisher(publisher, signer);
    } else if (!facts.digestMatches) {
        facts.anyValidSignature = package.IsOpen() && HasValidSignature(packageSlot.finalPath);
    }
    const PackageDecision decision = DecidePackage(facts);
    if (decision.signatureAccepted) ReportMark(setup_items::kSignatureAccepted, kReportKind);
    if (!decision.refusal.empty()) {
        DebugLog(L"package refused: %s", decision.refusal.c_str());
        ReportSetInt(setup_items::kFailure, decision.code, kReportKind);
        ReportSetText(setup_items::kPackageRefusal, decision.refusal.c_str(), kReportKind);
    }
    return decision.code;
}

bool CDownloadChain::InDownloadFolder(const std::wstring& path)
{
    // The folder is asked for again, so its check runs once more.
    const std::wstring folder = downloads.Acquire();
    const size_t slash = path.find_last_of(L'\\');
    // The package's directory, up to and including its last backslash, must equal the download
    // folder, compared case-insensitively; the folder text therefore ends with a backslash, as the
    // paths built above assume.
    return !folder.empty() && slash != std::wstring::npos &&
           _wcsicmp(path.substr(0, slash + 1).c_str(), folder.c_str()) == 0;
}

void CDownloadChain::Launch(const std::wstring& packagePath, const std::wstring& elevationRequest)
{
    InstallerLaunch launch;
    launch.window = packageSlot.window;
    launch.langId = packageSlot.langId;
    launch.helpUs = helpUs.load();
    launch.passThroughArgs = GetAppSettings().passThroughArgs;
    launch.installFolder = packageSlot.installFolder;
    launch.packagePath = packagePath;
    launch.elevationRequest = elevationRequest;
    uint32_t exitCode = 0;
    // The exit code is stored before installerRan is set, so a reader that sees the flag also sees
    // the code.
    if (StartInstaller(launch, runner_, &exitCode)) {
        installerExitCode = exitCode;
        installerRan = true;
    }
}

CDownloadControl::CDownloadControl() : CDownloadControl(DownloadControlSeams()) {}

CDownloadControl::CDownloadControl(const DownloadControlSeams& seams)
    : chain_(std::make_shared<CDownloadChain>(seams))
{
}

CDownloadControl::~CDownloadControl()
{
    // A worker still running after the wait keeps its own reference, so the slots are left alone.
    // The chain's destructor then releases them once the worker ends.
    if (!chain_->WaitForWorker(kWorkerExitWaitMs)) {
        // The worker keeps its own reference: the chain stays until it ends.
        DebugLog(L"CDownloadControl: the worker thread still runs; left to end on its own");
        return;
    }
    chain_->CloseWorker();
    chain_->ResetSlots();
}

void CDownloadControl::SetClientInfo(const std::wstring& channelName, const std::wstring& exeVersion)
{
    chain_->SetClientInfo(channelName, exeVersion);
}

const std::wstring& CDownloadControl::ChannelName() const { return chain_->channelName; }
const std::wstring& CDownloadControl::ExeVersion() const { return chain_->exeVersion; }

bool CDownloadControl::InitWorkFolder()
{
    std::wstring folder;
    bool ok = ::InitWorkFolder(&folder);
    // The folder is set even when the initialization fails.
    chain_->downloads.SetWorkFolder(folder);
    return ok;
}

void CDownloadControl::SetWorkFolder(const std::wstring& folder) { chain_->downloads.SetWorkFolder(folder); }
std::wstring CDownloadControl::WorkFolder() const { return chain_->downloads.WorkFolder(); }
std::wstring CDownloadControl::DownloadFolder() const { return chain_->downloads.Path(); }
// Any nonzero value is stored as 1.
void CDownloadControl::SetHelpUs(int helpUs) { chain_->helpUs = helpUs ? 1 : 0; }

bool CDownloadControl::BeginDownloads(HWND window, WORD langId, const std::wstring& installFolder)
{
    // The chain is passed its own shared pointer, so the worker can hold a reference.
    return chain_->BeginDownloads(chain_, window, langId, installFolder);
}

UpdateManifest CDownloadControl::Manifest() const { return chain_->manifest; }
std::wstring CDownloadControl::PackageInstallFolder() const { return chain_->packageSlot.installFolder; }
std::wstring CDownloadControl::PackagePath() const { return chain_->packageSlot.finalPath; }
uint32_t CDownloadControl::InstallerExitCode() const { return chain_->installerExitCode.load(); }
bool CDownloadControl::InstallerRan() const { return chain_->installerRan.load(); }
bool CDownloadControl::WorkerRunning() const { return chain_->WorkerRunning(); }

void CDownloadControl::RemoveFinishedDownloads()
{
    // Each engine deletes the file it downloaded. The manifest files are also removed by path.
    for (DownloadSlot* slot : {&chain_->packageSlot, &chain_->manifestSlot})
        if (slot->engine) slot->engine->DeleteDownFile();
    if (!chain_->manifestSlot.path.empty()) DeleteManifestFiles(chain_->manifestSlot.path);
}
bool CDownloadControl::WaitForWorker(DWORD milliseconds) const { return chain_->WaitForWorker(milliseconds); }
