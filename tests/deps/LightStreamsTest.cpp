// JsonCpp and TinyXML are built with light streams in place of the standard
// ones (cmake/light-streams.h). What the program and the library ask of those
// streams must still hold: numbers read as a standard stream reads them
// (and refused where it refuses them), assertion messages that say what went
// wrong, documents written through a stream writer, XML parsed.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "json/json.h"
#include "tinyxml/tinyxml.h"

namespace {

bool Parse(const std::string& text, Json::Value* root)
{
    Json::Reader reader(Json::Features::strictMode());
    return reader.parse(text, *root, false);
}

TEST(JsonCppLightStreams, ReadsNumbersAsAStandardStreamDoes)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"[1.5]", 1.5},
        {"[-0.25]", -0.25},
        {"[1e3]", 1000.0},
        {"[2.5E-3]", 0.0025},
        {"[12345678901234567890]", 12345678901234567890.0},  // beyond UInt64: read as a double
        {"[1.7976931348623157e308]", DBL_MAX},
        {"[1e-400]", 0.0},  // underflow is zero, not an error
    };
    for (const Case& c : cases) {
        Json::Value root;
        ASSERT_TRUE(Parse(c.text, &root)) << c.text;
        EXPECT_DOUBLE_EQ(c.value, root[0].asDouble()) << c.text;
    }
}

TEST(JsonCppLightStreams, RefusesANumberTooLargeForADouble)
{
    Json::Value root;
    Json::Reader reader;
    EXPECT_FALSE(reader.parse("[1e999]", root, false));
    EXPECT_NE(std::string::npos, reader.getFormattedErrorMessages().find("is not a number"));
}

TEST(JsonCppLightStreams, IntegersKeepTheirExactValue)
{
    Json::Value root;
    ASSERT_TRUE(Parse("{\"size\":1073741824000,\"neg\":-9223372036854775808}", &root));
    EXPECT_EQ(Json::Int64(1073741824000LL), root["size"].asInt64());
    EXPECT_EQ(INT64_MIN, root["neg"].asInt64());
}

TEST(JsonCppLightStreams, AssertionMessagesSayWhatWentWrong)
{
    try {
        Json::Value("text").asInt();
        FAIL() << "no exception";
    } catch (const Json::LogicError& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("not convertible to Int")) << error.what();
    }
}

TEST(JsonCppLightStreams, StreamWriterWritesTheDocument)
{
    Json::Value root;
    root["name"] = "a.exe";
    root["size"] = 42;
    root["ratio"] = 0.5;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    EXPECT_EQ("{\"name\":\"a.exe\",\"ratio\":0.5,\"size\":42}", Json::writeString(builder, root));
    Json::FastWriter fast;
    EXPECT_EQ("{\"name\":\"a.exe\",\"ratio\":0.5,\"size\":42}\n", fast.write(root));
}

TEST(JsonCppLightStreams, CharReaderReadsNumbersToo)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string text = "{\"x\": 3.25, \"y\": 1e999}";
    Json::Value root;
    std::string errors;
    EXPECT_FALSE(reader->parse(text.data(), text.data() + text.size(), &root, &errors));
    const std::string good = "{\"x\": 3.25}";
    ASSERT_TRUE(reader->parse(good.data(), good.data() + good.size(), &root, &errors)) << errors;
    EXPECT_DOUBLE_EQ(3.25, root["x"].asDouble());
}

TEST(TinyXmlLightStreams, ParsesADocument)
{
    TiXmlDocument document;
    document.Parse("<VersionInfo><ProgramVersion Time=\"2024-05-01 10:00\">4.1.2.3</ProgramVersion></VersionInfo>");
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    const TiXmlElement* version = document.FirstChildElement("VersionInfo")->FirstChildElement("ProgramVersion");
    ASSERT_NE(nullptr, version);
    EXPECT_STREQ("4.1.2.3", version->GetText());
    EXPECT_STREQ("2024-05-01 10:00", version->Attribute("Time"));
    TiXmlPrinter printer;
    document.Accept(&printer);
    EXPECT_NE(std::string::npos, std::string(printer.CStr()).find("<ProgramVersion Time=\"2024-05-01 10:00\">"));
}

}  // namespace
