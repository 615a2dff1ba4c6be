// The program's message loop: a posted copy of a message Windows only ever
// sends never reaches a window; everything else does.
#include <gtest/gtest.h>

#include <vector>

#include "app/MessageLoop.h"
#include "ui/lessdui/LessDUIDpi.h"
#include "ui/lessdui/LessDUIWindowClass.h"

namespace {

std::vector<UINT> g_received;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER || message == lessdui::kMsgDpiChanged) g_received.push_back(message);
    if (message == WM_USER + 2) PostQuitMessage(0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(MessageLoop, PostedDpiChangeIsDroppedSentOneArrives)
{
    static lessdui::CWindowClass recorderClass(L"MessageLoopTestRecorder");
    ASSERT_TRUE(recorderClass.Register(&RecordingProc));
    HWND window = CreateWindowExW(0, recorderClass.Name(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    g_received.clear();

    CSentOnlyFilter sentOnly({lessdui::kMsgDpiChanged});
    CMessageLoop loop;
    loop.AddMessageFilter(&sentOnly);
    // A pointer from nowhere: the window must never see it.
    PostMessageW(window, lessdui::kMsgDpiChanged, MAKEWPARAM(192, 192), 0x12345);
    PostMessageW(window, WM_USER + 1, 0, 0);
    PostMessageW(window, WM_USER + 2, 0, 0);
    loop.Run();
    EXPECT_EQ((std::vector<UINT>{WM_USER + 1, WM_USER + 2}), g_received);

    RECT suggested = {0, 0, 20, 20};
    SendMessageW(window, lessdui::kMsgDpiChanged, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(lessdui::kMsgDpiChanged, g_received.back());
    DestroyWindow(window);
}

}  // namespace
