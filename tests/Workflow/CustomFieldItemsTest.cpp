/*
 * Custom field items and the editor for them are tested from parsing through prompting to filing.
 * FieldsDocument wraps the items, Build parses them into the fixture's workflow, and Run drives it
 * while the scripted host answers prompts and logs each call. Answers must be scripted before Run.
 * Results are read from three places: the parsed field definition, the host's call list and the
 * workflow's field store.
 */
#include "Workflow/CreateCustomField.h"
#include "Workflow/CustomFieldEditor.h"
#include "Workflow/MainWorkflow.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/MemoryDevice.h"
#include "support/ScriptedWorkflowHost.h"

#include <gtest/gtest.h>

#include <set>

using Workflows::CreateCustomField;
using Workflows::CustomFieldEditor;
using Workflows::MainWorkflow;

namespace {

// The start name serves both as startItem and as the type of item 0, so the two always match. With
// "Connected" the same items run for drives instead of once for the computer.
std::string FieldsDocument(const std::string& items, const std::string& start = "Booted")
{
    return R"({"name":"Fields","startItem":")" + start + R"(","objects":[{"item_id":0,"itemType":")" + start
        + R"(","itemAtOk":1},)" + items + R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";
}

// The keys are inserted between commas, so they must be at least one key and value with no comma
// at either end. The item has id 1 and leads to 9, which lets it stand alone in the document.
std::string CustomField(const std::string& keys)
{
    return R"({"item_id":1,"itemType":"Custom field","regularExpression":"","hint":"",)" + keys + R"(,"itemAtOk":9})";
}

class CustomFieldItemsTest : public ::testing::Test {
protected:
    void Build(const std::string& items, const std::string& start = "Booted")
    {
        workflow.BuildFromText(FieldsDocument(items, start), "Fields");
    }

    // Gives null when item 1 is of another type, for example an editor, so use it only after
    // building a custom field there.
    const CreateCustomField* FieldItem() const
    {
        return qobject_cast<const CreateCustomField*>(workflow.GetItem(1).get());
    }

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

// A trailing ~ marks a default option, and options are split at commas and trimmed. "red~, green
// ,blue~" gives three options and the default "red;blue"; with the single-choice "a~,b~" the last
// mark wins, giving "b". Value is filled in advance only with useDefault, which may be the boolean
// or the text "true".
TEST_F(CustomFieldItemsTest, DefinitionTable)
{
    struct Row {
        std::string keys;
        std::vector<std::string> options;
        bool text;
        bool multi;
        std::string defaultValue;
        std::string value;
    };
    const Row rows[] = {
        { R"("title":"Colour","type":"multiDropdown","defaultValue":"red~, green ,blue~","useDefault":true)",
          { "red", "green", "blue" },
          false,
          true,
          "red;blue",
          "red;blue" },
        { R"("title":"Grade","type":"dropdown","defaultValue":"a~,b~")", { "a", "b" }, false, false, "b", "" },
        { R"("title":"Tag","type":"text","defaultValue":"T-1","useDefault":"true")", {}, true, false, "T-1", "T-1" },
    };
    for (const Row& row : rows) {
        Build(CustomField(row.keys));
        ASSERT_TRUE(workflow.IsValid()) << row.keys << workflow.GetErrorMessage().toStdString();
        const auto& field = FieldItem()->GetField();
        EXPECT_EQ(field.PromptOptions, row.options) << row.keys;
        EXPECT_EQ(field.IsTextField, row.text) << row.keys;
        EXPECT_EQ(field.IsMultiSelect, row.multi) << row.keys;
        EXPECT_EQ(field.DefaultValue, row.defaultValue) << row.keys;
        EXPECT_EQ(field.Value, row.value) << row.keys;
        EXPECT_TRUE(field.ShowInEditor);
    }
    // "showInEditor" is recorded only when present.
    Build(CustomField(R"("title":"T","type":"text","defaultValue":"")"));
    // The definition still reports the field as shown when the key is absent, as the table above
    // checks, so the record is the only place where the difference can be seen.
    for (const auto& parameter : workflow.GetItem(1)->GetBlob()->Parameters)
        EXPECT_NE(parameter.Key, "showInEditor");
    Build(CustomField(R"("title":"T","type":"text","defaultValue":"","showInEditor":false)"));
    EXPECT_FALSE(FieldItem()->GetField().ShowInEditor);

    struct Failure {
        std::string items;
        QString error;
        bool remote;
    };
    // Column counts of 0, 9 and none at all give the same range error, while "Fill" needs no count
    // and is accepted with a capital letter. In the remote rows, the field with a boolean
    // useDefault passes and the one with the text "true" counts as interactive.
    const Failure failures[] = {
        { CustomField(R"("title":"","type":"text","defaultValue":"")"), "'title' cannot be empty!", false },
        { CustomField(R"("title":"T","type":"text","defaultValue":"","useDefault":"true")"),
          "Interactive workflow items cannot be used with remote control", true },
        { R"({"item_id":1,"itemType":"Custom Field Editor","styleOfColumns":"set","amountOfColumns":0,"itemAtOk":9})",
          "'amountOfColumns' value is out of range (valid range: 1-8)!", false },
        { R"({"item_id":1,"itemType":"Custom Field Editor","styleOfColumns":"set","amountOfColumns":9,"itemAtOk":9})",
          "'amountOfColumns' value is out of range (valid range: 1-8)!", false },
        { R"({"item_id":1,"itemType":"Custom Field Editor","styleOfColumns":"set","itemAtOk":9})",
          "'amountOfColumns' value is out of range (valid range: 1-8)!", false },
        { R"({"item_id":1,"itemType":"Custom Field Editor","styleOfColumns":"grid","itemAtOk":9})",
          "'styleOfColumns' encountered an unsupported value!", false },
        { R"({"item_id":1,"itemType":"Custom Field Editor","styleOfColumns":"Fill","itemAtOk":9})", "", false },
        { CustomField(R"("title":"T","type":"text","defaultValue":"d","useDefault":true)"), "", true },
    };
    for (const Failure& row : failures) {
        // The option must be set before Build, since the refusal happens during parsing. It is
        // global, so it is removed right after Build to keep later rows and tests local.
        if (row.remote)
            Options::Global().SetString(Common::OptionNames::CorvaneSessionType, "Remote");
        Build(row.items);
        Options::Global().Remove(Common::OptionNames::CorvaneSessionType);
        EXPECT_EQ(workflow.GetErrorMessage(), row.error) << row.items;
        EXPECT_EQ(workflow.HasError(), !row.error.isEmpty()) << row.items;
    }
}

// Technician has no useDefault and is prompted for, giving "Ann". Site is filed with its default
// "HQ" without a prompt, and the editor then changes it to "Branch", so the final value shows that
// edits reach the store.
TEST_F(CustomFieldItemsTest, FieldsArePromptedFiledAndEdited)
{
    host.ScriptUserField("Technician", "Ann");
    Build(R"({"item_id":1,"itemType":"Custom field","title":"Technician","type":"text","defaultValue":"nobody",)"
          R"("regularExpression":"","hint":"","itemAtOk":2},)"
          R"({"item_id":2,"itemType":"Custom field","title":"Site","type":"text","defaultValue":"HQ",)"
          R"("useDefault":true,"regularExpression":"","hint":"","itemAtOk":3},)"
          R"({"item_id":3,"itemType":"Custom Field Editor","styleOfColumns":"set","amountOfColumns":2,"itemAtOk":9})");
    ASSERT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    host.ScriptUserField("Site", "Branch");
    Run(workflow);
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
    const QStringList calls = host.Calls();
    // Stops the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(calls.size(), 3) << calls.join('|').toStdString();
    // Only the field without its default is asked for; the editor gets the job of both.
    EXPECT_EQ(calls[0], "PromptForUserFields -1 Workflow Custom Field 1");
    EXPECT_EQ(calls[1], "CustomFieldEditor 1  2 no-add");
    EXPECT_EQ(calls[2], "PublishCustomFields 0");
    EXPECT_EQ(workflow.GetDeviceCustomField("Technician"), "Ann");
    EXPECT_EQ(workflow.GetDeviceCustomField("Site"), "Branch");
    const auto fields = workflow.GetCustomFieldStore()->GetAllFields("");
    ASSERT_EQ(fields.size(), 2u);
    // Indexes start at 1 and follow the order in which the items ran.
    EXPECT_EQ(fields[0].Index, 1);
    EXPECT_EQ(fields[1].Index, 2);
}

// Each drive runs its own copy of item 1, so one definition leads to two prompts, each titled with
// maker, model, serial number and size.
TEST_F(CustomFieldItemsTest, DrivesCopiesPromptOneAfterTheOtherWithTheirTitles)
{
    Build(R"({"item_id":1,"itemType":"Custom field","title":"Bay","type":"text","defaultValue":"",)"
          R"("regularExpression":"","hint":"","itemAtOk":9})",
          "Connected");
    ASSERT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    std::vector<std::shared_ptr<MemoryDevice>> drives;
    for (int i = 0; i < 2; ++i) {
        drives.push_back(std::make_shared<MemoryDevice>(2000));
        auto& record = drives.back()->GetStorageDevice();
        record.UUID = "DRIVE-" + std::to_string(i);
        record.Manufacturer = "Maker";
        record.Model = "M" + std::to_string(i);
        record.Serial = "SN" + std::to_string(i);
        // Shown as 1.00 MB in the prompt title, so sizes are counted in decimal megabytes.
        record.Size = 1000000;
        record.EntityId = 70 + i;
        // Drives are handed over before Run, so both are known when the workflow starts.
        workflow.OnDeviceUpdated(drives.back());
    }
    Run(workflow);
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
    QStringList prompts = host.Calls().filter("PromptForUserFields");
    // The copies may ask in either order, so the calls are sorted before they are compared.
    prompts.sort();
    EXPECT_EQ(prompts,
              (QStringList { "PromptForUserFields -1 Maker M0, SN0 (1.00 MB) 1",
                             "PromptForUserFields -1 Maker M1, SN1 (1.00 MB) 1" }));
    // Answered on the responder's one thread, so never at the same time.
    const auto threads = host.PromptThreads();
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], QCoreApplication::instance()->thread());
    EXPECT_EQ(threads[1], QCoreApplication::instance()->thread());
    // Filed at the computer level with the drive's entity.
    const auto fields = workflow.GetCustomFieldStore()->GetAllFields("");
    // Both drives file a field titled "Bay", yet only one entry remains. Which drive it belongs to
    // depends on their order, so either entity id, 70 or 71, is accepted.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_TRUE(fields[0].EntityId == 70 || fields[0].EntityId == 71);
}

} // namespace
