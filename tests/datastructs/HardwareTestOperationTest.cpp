#include "datastructs/HardwareTestOperation.h"

#include "JsonCompare.h"

#include <gtest/gtest.h>

using namespace Common::DataStructs;

namespace {

TestResultInfo Result(std::int32_t id, const std::string& name, std::int32_t result)
{
    TestResultInfo info;
    info.Id = id;
    info.Category = 2;
    info.Name = name;
    info.Result = result;
    return info;
}

} // namespace

TEST(HardwareTestOperationTest, GetResultAndHasResult)
{
    HardwareTestOperation op;
    op.Results = { Result(0, "zero", 0), Result(5, "first", 1), Result(5, "second", 0) };

    EXPECT_EQ(op.GetResult(5).Name, "first");
    EXPECT_EQ(op.GetResult(5).Result, 1);
    const auto missing = op.GetResult(9);
    EXPECT_EQ(missing.Id, 0);
    EXPECT_EQ(missing.Category, 0);
    EXPECT_EQ(missing.Name, "");
    EXPECT_TRUE(missing.Notes.empty());
    EXPECT_TRUE(missing.Details.empty());
    EXPECT_EQ(missing.Result, 3);

    struct Case {
        std::int32_t id;
        bool expected;
    };
    const Case cases[] = { { 0, false }, { -1, false }, { 5, true }, { 9, false } };
    for (const auto& c : cases) {
        EXPECT_EQ(op.HasResult(c.id), c.expected) << c.id;
    }
}

TEST(HardwareTestOperationTest, NoteText)
{
    TestNote note;
    note.Context = "Battery";
    note.Note = "Worn";
    EXPECT_EQ(note.ToString(), "Battery: Worn");
    EXPECT_EQ(TestNote().ToString(), ": ");
}

TEST(HardwareTestOperationTest, Forms)
{
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(HardwareTestOperation()), R"({"Results":[]})"));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(HardwareTestOperation()), R"({"Results":[]})"));
    const char* defaultResult = R"({"Id":0,"Category":0,"Name":"","Notes":[],"Details":[],"Result":3})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(TestResultInfo()), defaultResult));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(TestResultInfo()), defaultResult));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(TestNote()), R"({"Context":"","Note":""})"));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(TestNote()), R"({"Context":"","Note":""})"));

    auto info = Result(12, "Keyboard", 1);
    TestNote note;
    note.Context = "Key";
    note.Note = "F5 stuck";
    info.Notes.push_back(note);
    info.Details.push_back({ { "b", "2" }, { "B", "1" }, { "a", "3" } });
    info.Details.push_back({});
    HardwareTestOperation op;
    op.Results.push_back(info);

    const char* expected
        = R"({"Results":[{"Id":12,"Category":2,"Name":"Keyboard","Notes":[{"Context":"Key","Note":"F5 stuck"}],)"
          R"("Details":[{"B":"1","a":"3","b":"2"},{}],"Result":1}]})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(op), expected));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(op), expected));
}
