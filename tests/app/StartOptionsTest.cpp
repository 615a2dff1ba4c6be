// The start options after the settings are loaded: manifest override, the
// installer's "/POP ", the start items and the silent exit for an installed
// product, checked through a recording item sink.
#include <gtest/gtest.h>

#include "base/ExitCode.h"
#include "app/StartOptions.h"

namespace {

// One recorded sink call: kind tells which of the three sink methods made it, and value holds
// SetInt's number as decimal text (empty for Mark), so whole recordings compare with a single ==.
struct Item {
    char kind;  // 'i' integer, 't' text, 'm' mark
    uint32_t id;
    std::wstring value;
    bool operator==(const Item& other) const { return kind == other.kind && id == other.id && value == other.value; }
};

// Lets gtest print Items in failure messages; each wchar_t is narrowed to char, which reads
// correctly only for ASCII values like the ones used here.
std::ostream& operator<<(std::ostream& out, const Item& item)
{
    return out << item.kind << " 0x" << std::hex << item.id << " " << std::string(item.value.begin(), item.value.end());
}

// Appends every call in arrival order, so a test checks both the values and the order the code
// under test sent them in.
class RecordedItems : public IStartItemSink {
public:
    void SetInt(uint32_t id, int value) override { items.push_back({'i', id, std::to_wstring(value)}); }
    void SetText(uint32_t id, const std::wstring& text) override { items.push_back({'t', id, text}); }
    void Mark(uint32_t id) override { items.push_back({'m', id, L""}); }
    std::vector<Item> items;
};

// One row: the silent flag, the newVerUrl switch and the stored pass-through arguments go in; the
// expected manifest address and pass-through arguments come out, and name becomes the gtest case
// name.
struct OptionCase {
    const char* name;
    int silent;
    std::wstring newVerUrl;
    std::wstring passedThrough;
    std::wstring expectUrl;
    std::wstring expectArgs;
};

class StartOptionTable : public ::testing::TestWithParam<OptionCase> {};

// Every row starts from the same default manifest address; as the rows show, a non-empty newVerUrl
// replaces it whether silent or not, and a visible start appends "/POP " after any existing
// arguments, e.g. "\"/D=C:\\a b\" " becomes "\"/D=C:\\a b\" /POP ", while a silent start leaves
// them untouched.
TEST_P(StartOptionTable, ManifestAddressAndInstallerArguments)
{
    const OptionCase& c = GetParam();
    AppSettings settings;
    settings.silent = c.silent;
    settings.versionInfoUrl = L"http://dl.settings.example/newver_GL.xml";
    settings.passThroughArgs = c.passedThrough;
    CommandLineSwitches switches;
    switches.newVerUrl = c.newVerUrl;
    ApplyStartOptions(switches, settings);
    EXPECT_EQ(c.expectUrl, settings.versionInfoUrl);
    EXPECT_EQ(c.expectArgs, settings.passThroughArgs);
}

// The last argument names each instance after the row's name, so the names must stay unique and
// made of identifier characters.
INSTANTIATE_TEST_SUITE_P(
    Options, StartOptionTable,
    ::testing::Values(
        OptionCase{"visible_gets_pop", 0, L"", L"", L"http://dl.settings.example/newver_GL.xml", L"/POP "},
        OptionCase{"silent_never_pops", 1, L"", L"", L"http://dl.settings.example/newver_GL.xml", L""},
        OptionCase{"pop_after_quoted_args", 0, L"", L"\"/D=C:\\a b\" ", L"http://dl.settings.example/newver_GL.xml",
                   L"\"/D=C:\\a b\" /POP "},
        OptionCase{"silent_keeps_args", 1, L"", L"\"x\" ", L"http://dl.settings.example/newver_GL.xml", L"\"x\" "},
        OptionCase{"override_replaces", 1, L"http://127.0.0.1:8080/n.xml", L"", L"http://127.0.0.1:8080/n.xml", L""},
        OptionCase{"override_visible", 0, L"http://127.0.0.1:8080/n.xml", L"", L"http://127.0.0.1:8080/n.xml",
                   L"/POP "}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST(StartItems, RecordedInOrderWithTheirValues)
{
    const struct {
        int silent;
        std::wstring channel;
        std::wstring origin;
        // nx is the expected decimal text of the first integer item, expectOrigin the origin text
        // expected after filling.
        std::wstring nx, expectOrigin;
    } cases[] = {
        {1, L"web|gl|official|direct", L"web|gl|official|direct|explorer.exe|a|b|c|d|e|1KB|f", L"0",
         L"web|gl|official|direct|explorer.exe|a|b|c|d|e|1KB|f"},
        {0, L"web|gl|partnerNx|direct", L"", L"1", L"web|gl|partnerNx|direct|null|null|null|null|null|null|null"},
        {0, L"", L"", L"0", L"null|null|null|null|null|null|null|null"},
    };
    // As the rows show, a non-empty origin is recorded unchanged, while an empty one is built from
    // the channel: a four-field channel gets seven "null" fields added, and an empty channel gives
    // eight "null" fields.
    for (const auto& c : cases) {
        AppSettings settings;
        settings.silent = c.silent;
        settings.channelName = c.channel;
        RecordedItems sink;
        RecordStartItems(settings, L"id-text", c.origin, sink);
        // The expected order is two integer items, then three text items; the second integer
        // follows silent as "1" or "0", and the "A" text is the same in every row.
        std::vector<Item> expected = {
            {'i', 0x04001B5C, c.nx},
            {'i', 0x04001B5A, c.silent ? L"1" : L"0"},
            {'t', 0x0200000B, L"A"},
            {'t', 0x04001B70, L"id-text"},
            {'t', 0x04001B63, c.expectOrigin},
        };
        // The channel is streamed into the failure message so a failing row inside the loop can be
        // told apart.
        EXPECT_EQ(expected, sink.items) << std::string(c.channel.begin(), c.channel.end());
    }
}

// Only the third '|' field counts, in any case: "nx|b|c|NX" has "nx" in its first and fourth
// fields and still gives 0, and "NX|NX" has no third field at all.
TEST(StartItems, NxChannelIsTheThirdField)
{
    EXPECT_EQ(0, IsNxChannel(L"web|gl|official|direct"));
    EXPECT_EQ(1, IsNxChannel(L"web|gl|partnernx|direct"));
    EXPECT_EQ(1, IsNxChannel(L"a|b|NX"));
    EXPECT_EQ(0, IsNxChannel(L"NX|NX"));
    EXPECT_EQ(0, IsNxChannel(L"nx|b|c|NX"));
    EXPECT_EQ(0, IsNxChannel(L""));
}

// serviceRunning is what the injected query answers, ends the expected return value, and
// asksService whether the query may be called at all.
struct ServiceCase {
    const char* name;
    int silent;
    std::vector<std::wstring> args;
    bool serviceRunning;
    bool ends;
    bool asksService;
};

class SilentExitTable : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(SilentExitTable, EndsWithThreeAndMarksTheCounter)
{
    const ServiceCase& c = GetParam();
    AppSettings settings;
    settings.silent = c.silent;
    RecordedItems sink;
    bool asked = false;
    // The exit code is process-wide state, so it is reset before each row; rows then expect 3 when
    // the start ends and 2 when it goes on.
    ResetProcessExitCode();
    // The lambda notes that it was asked; per the rows it is consulted only for a silent start
    // without "/Update" or "/newupdate" (any case) as a whole argument, so "/Updates" still asks.
    bool ends = EndSilentStartOfInstalledProduct(
        settings, c.args, [&] { asked = true; return c.serviceRunning; }, sink);
    EXPECT_EQ(c.ends, ends);
    EXPECT_EQ(c.asksService, asked);
    EXPECT_EQ(c.ends ? 3 : 2, ProcessExitCode());
    std::vector<Item> marks;
    // When the start ends, a single mark with this id is the only item recorded; otherwise the
    // sink stays empty.
    if (c.ends) marks.push_back({'m', 0x05002332, L""});
    EXPECT_EQ(marks, sink.items);
}

INSTANTIATE_TEST_SUITE_P(
    Service, SilentExitTable,
    ::testing::Values(ServiceCase{"silent_service_running", 1, {L"/S"}, true, true, true},
                      ServiceCase{"silent_no_service", 1, {L"/S"}, false, false, true},
                      ServiceCase{"visible_never_asks", 0, {}, true, false, false},
                      ServiceCase{"update_switch", 1, {L"/S", L"/Update"}, true, false, false},
                      ServiceCase{"newupdate_any_case", 1, {L"/newupdate", L"/S"}, true, false, false},
                      ServiceCase{"update_prefix_is_no_switch", 1, {L"/S", L"/Updates"}, true, true, true}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return std::string(info.param.name); });

}  // namespace
