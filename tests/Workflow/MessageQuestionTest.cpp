#include "Workflow/MainWorkflow.h"
#include "Workflow/Utils/MessageText.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/MemoryDevice.h"
#include "support/ScriptedWorkflowHost.h"

#include <gtest/gtest.h>

using Workflows::MainWorkflow;
using Workflows::Utils::ApplyBackgroundColor;
using Workflows::Utils::MarkupToHtml;

namespace {

std::string Json(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '\n')
            quoted += "\\n";
        else
            quoted += c;
    }
    return quoted + "\"";
}

std::string PromptsDocument(const std::string& item)
{
    return R"({"name":"Prompts","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)" + item
        + R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";
}

std::string MessageItem(const std::string& text, const std::string& more = {})
{
    return R"({"item_id":1,"itemType":"Message","messageIcon":"warning","messageString":)" + Json(text) + more
        + R"(,"itemAtOk":9,"itemAtFail":-1})";
}

TEST(MessageText, MarkupTable)
{
    struct Row {
        std::string text;
        std::string expected;
    };
    const Row rows[] = {
        { "a **bold** word", "a <b>bold</b> word" },
        { "an *italic* word", "an <i>italic</i> word" },
        { "**b** then *i*", "<b>b</b> then <i>i</i>" },
        { "a **one** b **two** c", "a *<i>one*</i> b <b>two</b> c" },
        { "line\n**bold**", "line\n**bold**" },
        { "<!doctype html>**kept**", "<!doctype html>**kept**" },
        { "no markup", "no markup" },
        { "**", "**" },
        { "***", "<i>*</i>" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(MarkupToHtml(row.text).toStdString(), row.expected) << row.text;
    // A long text of markers only ends, tagged, without exhausting the stack.
    const std::string stars(200 * 1024, '*');
    const QString tagged = MarkupToHtml(stars);
    EXPECT_TRUE(tagged.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(tagged.contains(QStringLiteral("<i>")));
}

TEST(MessageText, ColourTable)
{
    struct Row {
        std::string text;
        std::string expected;
    };
    const std::string html = "<!DOCTYPE HTML><html>";
    const Row rows[] = {
        { "plain text", "plain text" },
        { html + "<body>x</body>", html + "<body style=\"background-color: red\">x</body>" },
        { html + "<body class=\"a\">x", html + "<body style=\"background-color: red\" class=\"a\">x" },
        { html + "<body style=\"color: blue\">x", html + "<body style=\"color: blue; background-color: red\">x" },
        { html + "<body style=\"color: blue;\">x", html + "<body style=\"color: blue; background-color: red\">x" },
        { html + "<body style=\"\">x", html + "<body style=\" background-color: red\">x" },
        { html + "<body style=\"Background-Color: green\">x", html + "<body style=\"Background-Color: green\">x" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(ApplyBackgroundColor(row.text, "red"), row.expected) << row.text;
    for (const char* good : { "red", "DarkBlue", "#fff", "#a0b1c2", "#A0B1C2FF" })
        EXPECT_TRUE(Workflows::Utils::IsColourText(good)) << good;
    for (const char* bad : { "", "#ff", "#12345", "#gggggg", "red;", "red\" onload=\"x", "rgb(1,2,3)" })
        EXPECT_FALSE(Workflows::Utils::IsColourText(bad)) << bad;
}

class MessageQuestionTest : public ::testing::Test {
protected:
    void Build(const std::string& item) { workflow.BuildFromText(PromptsDocument(item), "Prompts"); }

    void Run(MainWorkflow& target)
    {
        target.SetState(MainWorkflow::PendingStart);
        OnPoolThread([&target] {
            emit target.RunWorkflow();
        });
    }

    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
};

TEST_F(MessageQuestionTest, ConstructionTable)
{
    struct Row {
        std::string item;
        QString error;
    };
    const Row rows[] = {
        { MessageItem("hi"), "" },
        { MessageItem("hi", R"(,"dismissAfter":0)"), "" },
        { MessageItem("hi", R"(,"dismissAfter":2000000)"), "" },
        { MessageItem("hi", R"(,"dismissAfter":2000001)"),
          "'dismissAfter' value is not within the valid range (0 - 2,000,000)." },
        { MessageItem("hi", R"(,"dismissAfter":-1)"),
          "'dismissAfter' value is not within the valid range (0 - 2,000,000)." },
        { MessageItem("", R"(,"dismissAfter":-1)"),
          "'dismissAfter' value is not within the valid range (0 - 2,000,000)." },
        { MessageItem(""), "'messageString' cannot be empty!" },
        { R"({"item_id":1,"itemType":"Message","messageString":7,"itemAtOk":9})", "'messageString' cannot be empty!" },
        { R"({"item_id":1,"itemType":"Question","itemAtOk":9})", "'questionString' cannot be empty!" },
        { MessageItem("hi", R"(,"backgroundColor":"#12z")"), "'backgroundColor' is not a colour" },
        { R"({"item_id":1,"itemType":"Question","questionString":"q","backgroundColor":"red\" x=\"","itemAtOk":9})",
          "'backgroundColor' is not a colour" },
    };
    for (const Row& row : rows) {
        Build(row.item);
        EXPECT_EQ(workflow.GetErrorMessage(), row.error) << row.item;
        EXPECT_EQ(workflow.HasError(), !row.error.isEmpty()) << row.item;
    }
}

TEST_F(MessageQuestionTest, PromptsShowPreparedTextsAndQuestionsBranch)
{
    workflow.SetVariable("name", "Ann");
    workflow.SetVariable("pin", "4711", true);
    Build(MessageItem("Hi **<VARIABLE name>** <SECUREVARIABLE pin><securevariable  pin > <VARIABLE pin>!",
                      R"(,"dismissAfter":2)"));
    ASSERT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    Run(workflow);
    ASSERT_EQ(host.Calls().size(), 1);
    EXPECT_EQ(host.Calls()[0], "MessageUser warning||Hi <b>Ann</b>  !|2");

    const std::string html = "<!DOCTYPE html><body>&lt;SECUREVARIABLE pin&gt;&lt;VARIABLE name&gt;</body>";
    Build(MessageItem(html, R"(,"backgroundColor":"#abc")"));
    Run(workflow);
    EXPECT_EQ(host.Calls().back(),
              "MessageUser warning||<!DOCTYPE html><body style=\"background-color: #abc\">Ann</body>|0");

    // No follows itemAtFail with "fail" and no error message; yes follows itemAtOk.
    for (const bool yes : { false, true }) {
        host.ScriptQuestionAnswers({ yes });
        Build(R"({"item_id":1,"itemType":"Question","questionString":"Go on?","itemAtOk":9,"itemAtFail":-1})");
        Run(workflow);
        EXPECT_EQ(host.Calls().back(), "QuestionUser Question:|Go on?");
        EXPECT_EQ(workflow.GetItem(1)->GetBlob()->Result, yes ? "success" : "fail");
        EXPECT_EQ(workflow.GetState(), yes ? MainWorkflow::Succeeded : MainWorkflow::Failed);
        EXPECT_EQ(workflow.GetErrorMessage(), "");
    }
}

TEST_F(MessageQuestionTest, ADrivesCopyNamesItsDriveInTheHeader)
{
    Build(MessageItem("m") + "," + R"({"item_id":2,"itemType":"Question","questionString":"q","itemAtOk":9})");
    auto copy = std::static_pointer_cast<MainWorkflow>(workflow.Clone(nullptr));
    auto drive = std::make_shared<MemoryDevice>(1000);
    auto& record = drive->GetStorageDevice();
    record.UUID = "DRIVE";
    record.Manufacturer = "Maker";
    record.Model = "Model 9";
    record.Serial = "SN42";
    record.Size = 500107862016ull;
    copy->SetPerDevice("DRIVE", drive);
    host.ScriptQuestionAnswers({ true });
    OnPoolThread([&copy] {
        copy->GetItem(1)->Run();
        copy->GetItem(2)->Run();
    });
    const QStringList calls = host.Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], "MessageUser warning|Maker Model 9, SN42 (500.11 GB)|m|0");
    EXPECT_EQ(calls[1], "QuestionUser Question: Maker Model 9, SN42 (500.11 GB)|q");
}

} // namespace
