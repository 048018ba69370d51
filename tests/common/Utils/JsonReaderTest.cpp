#include "common/Utils/JsonReader.h"

#include <gtest/gtest.h>

#include <string>

namespace Json = Common::Utils::JsonReader;

namespace {

std::string Nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string Repeat(const std::string& part, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += part;
    return text;
}

} // namespace

TEST(JsonReader, RefusesWhatIsTooLargeOrTooDeep)
{
    struct Row {
        const char* what;
        std::string text;
        bool parses;
        const char* reason;
    };
    const Row rows[] = {
        { "64 levels", Nested(64), true, "" },
        { "65 levels", Nested(65), false, "nests deeper than 64 levels" },
        { "100,000 nested arrays", Nested(100000), false, "nests deeper than 64 levels" },
        { "100,000 unclosed objects", Repeat("{\"a\":", 100000), false, "nests deeper than 64 levels" },
        { "20 MiB", "[\"" + std::string(20u << 20, 'a') + "\"]", false, "larger than the limit of 8388608 bytes" },
        { "just under the limit", "\"" + std::string(Json::MaxDocumentBytes - 2, 'a') + "\"", true, "" },
        { "syntax error", "{\"a\":}", false, "JSON syntax error at offset 5" },
        { "trailing text", "{} x", false, "JSON syntax error at offset 3" },
        { "NUL inside the document", std::string("{\"a\":1}\0{}", 10), false, "offset 7: NUL byte outside a string" },
        { "NUL inside a string", std::string("[\"a\\u0000b\"]"), true, "" },
        { "invalid UTF-8", "[\"\xff\"]", false, "JSON syntax error" },
        { "1e400", "[1e400]", false, "Number too big" },
        { "empty", "", false, "JSON syntax error at offset 0" },
    };
    for (const Row& row : rows) {
        rapidjson::Document document;
        std::string error;
        EXPECT_EQ(Json::Parse(row.text, document, &error), row.parses) << row.what;
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.what << ": " << error;
        if (!row.parses) {
            EXPECT_TRUE(document.IsNull()) << row.what;
        }
    }
}

TEST(JsonReader, GettersTreatAWrongTypeAsMissing)
{
    rapidjson::Document document;
    ASSERT_TRUE(Json::Parse(R"({"int":7,"big":4294967296,"real":1.5,"text":"x","intText":"7",
                              "true":true,"trueText":"true","one":1,"array":[1],"object":{}})",
                            document));
    EXPECT_EQ(Json::GetInt(document, "int"), 7);
    EXPECT_EQ(Json::GetInt(document, "big", -1), -1);
    EXPECT_EQ(Json::GetInt(document, "real", -1), -1);
    EXPECT_EQ(Json::GetInt(document, "intText", -1), -1);
    EXPECT_EQ(Json::GetInt(document, "missing", -1), -1);
    EXPECT_EQ(Json::GetString(document, "text"), "x");
    EXPECT_EQ(Json::GetString(document, "int", "absent"), "absent");
    EXPECT_EQ(Json::GetString(document, "array", "absent"), "absent");
    EXPECT_TRUE(Json::GetBool(document, "true"));
    EXPECT_FALSE(Json::GetBool(document, "trueText"));
    EXPECT_FALSE(Json::GetBool(document, "one"));
    EXPECT_NE(Json::GetArray(document, "array"), nullptr);
    EXPECT_EQ(Json::GetArray(document, "object"), nullptr);
    EXPECT_NE(Json::GetObject(document, "object"), nullptr);
    EXPECT_EQ(Json::GetObject(document, "array"), nullptr);
    // A value that is no object has no members.
    EXPECT_EQ(Json::GetInt(document["array"], "int", -1), -1);
}
