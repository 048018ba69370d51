#include "datastructs/Json.h"
#include "datastructs/KeyValueEntry.h"

#include "JsonCompare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace Common::DataStructs;

namespace {

// A small record that uses every kind of field, so the conventions are checked once here.
struct Sample {
    std::string Text;
    std::int32_t Signed = 0;
    std::uint32_t Unsigned = 0;
    std::uint64_t Big = 0;
    double Real = 0.0;
    bool Flag = false;
    std::vector<std::uint64_t> Numbers;
    std::shared_ptr<KeyValueEntry> Entry;

    template <class W>
    void Write(W& writer) const
    {
        writer.StartObject();
        Json::Field(writer, "Text", Text);
        Json::Field(writer, "Signed", Signed);
        Json::Field(writer, "Unsigned", Unsigned);
        Json::Field(writer, "Big", Big);
        Json::Field(writer, "Real", Real);
        Json::Field(writer, "Flag", Flag);
        Json::Field(writer, "Numbers", Numbers);
        Json::Field(writer, "Entry", Entry);
        writer.EndObject();
    }
    void WriteJson(ReportWriter& writer) const { Write(writer); }
    void WriteJson(MessageWriter& writer) const { Write(writer); }
};

std::string TextOf(const std::string& value)
{
    Sample s;
    s.Text = value;
    const auto json = Json::ToMessageText(s);
    const auto start = json.find(":") + 1;
    return json.substr(start, json.find(",\"Signed\"") - start);
}

} // namespace

TEST(JsonTest, TextsAreEscapedByteForByte)
{
    struct Case {
        std::string value;
        std::string written;
    };
    const Case cases[] = {
        { "a\tb\"c", R"("a\tb\"c")" },
        { std::string("\x01", 1), R"("\u0001")" },
        { "a/b", R"("a/b")" },
        { "back\\slash", R"("back\\slash")" },
        { "\b\f\n\r", R"("\b\f\n\r")" },
        { std::string("\x1f\x7f", 2), "\"\\u001F\x7f\"" },
        { std::string("a\0b", 3), R"("a\u0000b")" },
        { "\xc3\xa4\xff", "\"\xc3\xa4\xff\"" },
        { "", R"("")" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextOf(c.value), c.written);
    }
}

TEST(JsonTest, NumbersBooleansListsAndNull)
{
    struct Case {
        double real;
        const char* written;
    };
    const Case doubles[] = {
        { 100.0, "100.0" },
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { 1.5, "1.5" },
        { 1e21, "1e21" },
        { 1e-7, "1e-7" },
        { std::numeric_limits<double>::quiet_NaN(), "0.0" },
        { std::numeric_limits<double>::infinity(), "0.0" },
        { -std::numeric_limits<double>::infinity(), "0.0" },
    };
    for (const auto& c : doubles) {
        Sample s;
        s.Real = c.real;
        const auto json = Json::ToMessageText(s);
        EXPECT_NE(json.find(std::string("\"Real\":") + c.written + ","), std::string::npos) << json;
    }

    Sample s;
    s.Signed = -1;
    s.Unsigned = 4294967295u;
    s.Big = 18446744073709551615ull;
    s.Flag = true;
    s.Numbers = { 0, 7 };
    EXPECT_EQ(Json::ToMessageText(s),
              R"({"Text":"","Signed":-1,"Unsigned":4294967295,"Big":18446744073709551615,"Real":0.0,"Flag":true,)"
              R"("Numbers":[0,7],"Entry":null})");
}

TEST(JsonTest, ReportFormIsIndentedWithFourBlanks)
{
    Sample s;
    s.Entry = std::make_shared<KeyValueEntry>("k", "v", "");
    EXPECT_EQ(Json::ToReportText(s),
              "{\n"
              "    \"Text\": \"\",\n"
              "    \"Signed\": 0,\n"
              "    \"Unsigned\": 0,\n"
              "    \"Big\": 0,\n"
              "    \"Real\": 0.0,\n"
              "    \"Flag\": false,\n"
              "    \"Numbers\": [],\n"
              "    \"Entry\": {\n"
              "        \"Key\": \"k\",\n"
              "        \"Value\": \"v\",\n"
              "        \"Type\": \"\"\n"
              "    }\n"
              "}");
}

TEST(JsonTest, KeyValueEntryWritesItsThreeTextsInBothForms)
{
    const KeyValueEntry entry("Short", "2 min", "string");
    const char* expected = R"({"Key":"Short","Value":"2 min","Type":"string"})";
    EXPECT_EQ(Json::ToMessageText(entry), expected);
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(entry), expected));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(KeyValueEntry()), R"({"Key":"","Value":"","Type":""})"));
}

TEST(JsonTest, ValueToText)
{
    struct Case {
        const char* document;
        const char* text;
    };
    const Case cases[] = {
        { R"({"v":"abc"})", "abc" }, { R"({"v":" x "})", "x" },  { R"({"v":12})", "12" },
        { R"({"v":-3})", "-3" },     { R"({"v":1.5})", "1.5" },  { R"({"v":true})", "true" },
        { R"({"v":null})", "null" }, { R"({"v":{"a":1}})", "" }, { R"({"v":[1,2]})", "" },
        { R"({"v":""})", "" },
    };
    for (const auto& c : cases) {
        rapidjson::Document d;
        d.Parse(c.document);
        ASSERT_FALSE(d.HasParseError());
        EXPECT_EQ(JsonValueToText(d["v"]), c.text) << c.document;
    }
}
