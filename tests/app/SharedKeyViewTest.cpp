// The HKLM keys the product's other programs share are read and written in
// the 32-bit registry view, whatever the build: each case puts one answer in
// the 32-bit view and a different one in the 64-bit view, and the reader must
// give the 32-bit one. A 64-bit build that opened the keys in its own view
// would see the 64-bit answer (under WoW64 both views differ; a 32-bit build
// on 32-bit Windows has only one view and the case is skipped).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/ProductState.h"
#include "base/DebugLog.h"
#include "base/RegKey.h"
#include "report/ReportQueue.h"

namespace {

const std::wstring kTestKey = L"SOFTWARE\\MiniSetupTests\\SharedView";

bool MachineHasTwoViews()
{
    if (sizeof(void*) == 8) return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The test key in one view, removed from both views when the case ends.
class ViewKey {
public:
    ViewKey(REGSAM view) : view_(view)
    {
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTestKey.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS | view, nullptr, key_.Receive(), nullptr));
    }
    ~ViewKey() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kTestKey.c_str(), view_, 0); }
    void SetDword(const wchar_t* name, DWORD value)
    {
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key_.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
    }
    void SetText(const wchar_t* name, const std::wstring& text)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                                DWORD((text.size() + 1) * sizeof(wchar_t))));
    }
    std::wstring Text(const wchar_t* name)
    {
        wchar_t data[128] = {};
        DWORD size = sizeof(data) - sizeof(wchar_t), type = 0;
        if (RegQueryValueExW(key_.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
            return L"<missing>";
        return data;
    }

private:
    REGSAM view_;
    CRegKey key_;
};

class SharedKeyView : public testing::Test {
protected:
    void SetUp() override
    {
        if (!MachineHasTwoViews()) GTEST_SKIP() << "one registry view only (32-bit Windows)";
    }
};

TEST_F(SharedKeyView, PrintLogIsReadFromThe32BitView)
{
    ViewKey view32(KEY_WOW64_32KEY), view64(KEY_WOW64_64KEY);
    view32.SetDword(L"PrintLog", 1);
    view64.SetDword(L"PrintLog", 0);
    EXPECT_TRUE(PrintLogSwitchOn(HKEY_LOCAL_MACHINE, kTestKey.c_str()));
    view32.SetDword(L"PrintLog", 0);
    view64.SetDword(L"PrintLog", 1);
    EXPECT_FALSE(PrintLogSwitchOn(HKEY_LOCAL_MACHINE, kTestKey.c_str()));
}

TEST_F(SharedKeyView, InstallChannelIsReadFromThe32BitView)
{
    ViewKey view32(KEY_WOW64_32KEY), view64(KEY_WOW64_64KEY);
    view32.SetText(L"InstallChannel", L"view32");
    view64.SetText(L"InstallChannel", L"view64");
    EXPECT_EQ(L"view32", ReadInstallChannelFrom(HKEY_LOCAL_MACHINE, kTestKey));
}

TEST_F(SharedKeyView, ReportQueueIsWrittenReadAndDeletedInThe32BitView)
{
    // The queue functions work below the report root, HKLM by default.
    ViewKey view32(KEY_WOW64_32KEY), view64(KEY_WOW64_64KEY);
    view64.SetText(L"entry", L"view64");
    ASSERT_TRUE(WriteQueueValue(kTestKey, L"entry", L"queued"));
    EXPECT_EQ(L"queued", view32.Text(L"entry"));
    EXPECT_EQ(L"view64", view64.Text(L"entry"));
    EXPECT_EQ(L"queued", ReadQueueValue(kTestKey, L"entry", 256));
    EXPECT_EQ(1u, ListQueueValues(kTestKey, 64, 256).size());
    EXPECT_EQ(1u, CountQueueValues(kTestKey));
    EXPECT_TRUE(DeleteQueueValue(kTestKey, L"entry"));
    EXPECT_EQ(L"<missing>", view32.Text(L"entry"));
    EXPECT_EQ(L"view64", view64.Text(L"entry"));
}

}  // namespace
