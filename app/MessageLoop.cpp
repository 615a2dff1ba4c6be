/*
 * Runs a thread's message loop in which registered filters can take a message before it is
 * translated and dispatched, and idle handlers run whenever the queue is empty. The module keeps
 * at most one loop per thread id.
 */
#include "app/MessageLoop.h"

CAppModule g_module;

int CMessageLoop::Run()
{
    MSG msg = {};
    for (;;) {
        // While the queue is empty, each idle handler runs and then the thread blocks; a wake-up
        // that leaves nothing to peek runs the handlers again.
        while (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            for (IIdleHandler* handler : idleHandlers_) handler->OnIdle();
            WaitMessage();
        }
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // 0 means WM_QUIT and -1 an error; both end the loop, and msg.wParam is then the result.
        if (got == 0 || got == -1) break;
        bool handled = false;
        // The first filter that returns true takes the message, so later filters and dispatch
        // never see it.
        for (IMessageFilter* filter : filters_)
            if (filter->PreTranslateMessage(&msg)) {
                handled = true;
                break;
            }
        if (handled) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}

bool CSentOnlyFilter::PreTranslateMessage(MSG* msg)
{
    for (UINT message : messages_)
        if (msg->message == message) return true;
    return false;
}

bool CAppModule::AddMessageLoop(CMessageLoop* loop)
{
    DWORD thread = GetCurrentThreadId();
    // A thread that already has a loop keeps it, and a second registration returns false.
    for (Entry& entry : loops_)
        if (entry.threadId == thread) return false;
    loops_.push_back(Entry{thread, loop});
    return true;
}

void CAppModule::RemoveMessageLoop()
{
    DWORD thread = GetCurrentThreadId();
    for (size_t i = 0; i < loops_.size(); ++i)
        if (loops_[i].threadId == thread) {
            loops_.erase(loops_.begin() + long(i));
            return;
        }
}

CMessageLoop* CAppModule::GetMessageLoop(DWORD threadId) const
{
    for (const Entry& entry : loops_)
        if (entry.threadId == threadId) return entry.loop;
    return nullptr;
}
