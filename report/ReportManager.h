#pragma once
// The process-wide owner of the reports of every kind and of the thread that
// runs background upload passes.
#include <windows.h>

#include <atomic>
#include <map>

#include "base/ScopedHandle.h"
#include "report/BRKParam.h"
#include "report/Filebase.h"
#include "report/TaskMgr.h"

class CReportManager {
public:
    // Created on first use, never destroyed.
    static CReportManager& Instance();

    // Creates the report of a kind once; later calls change nothing.
    void CreateReport(int kind, const CBRKParam& param);
    void SetInt(int kind, uint32_t id, int32_t value);
    void SetText(int kind, uint32_t id, const wchar_t* text);
    // Closes every report, then uploads the queue: mode 0 waits for the pass
    // (all mode-0 passes of the process share one short deadline, so the
    // end of the run is never held up by the server), mode 1 hands it to
    // the manager's thread (at most one pass waits there at a time).
    void Send(int mode);
    // Closes and destroys every report; no upload.
    void Shutdown();
    bool HasReport(int kind);
    // The thread that runs background upload passes.
    CTaskMgrTmpl<CReportManager>& Worker() { return worker_; }

private:
    CReportManager();
    ~CReportManager();
    void RunUploadPass(WPARAM, LPARAM);
    void RunFinalPass();

    CRITICAL_SECTION lock_;
    std::map<int, Filebase*> reports_;
    CTaskMgrTmpl<CReportManager> worker_;
    // A pass is posted to the worker and has not begun yet: a later send
    // needs no pass of its own, the waiting one will see its package.
    std::atomic<bool> passWaiting_{false};
    // A background pass that outlived its deadline (worker thread only).
    CScopedHandle backgroundLeftBehind_;
};

// The report object of a kind, or none for kinds that carry no report.
Filebase* CreateReportObject(int kind);
