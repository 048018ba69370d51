/*
 * A custom erasure standard is registered while its item is parsed, and its name is written to the
 * chosen target only when the item runs; these tests check both stages. Build covers the first and
 * returns validity, RunIt covers the second, and Step gives access to the parsed item in between.
 * The registry of standards lies outside the fixture and outlives a Build, so the tests compare
 * its size before and after instead of expecting fixed counts.
 */
#include "Workflow/CreateCustomErasure.h"
#include "Workflow/MainWorkflow.h"

#include "Device/Standards/ErasureStandard.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScriptedWorkflowHost.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using Common::ErasureStandard;
using Workflows::MainWorkflow;

namespace {

std::string CustomErasureDocument(const std::string& item)
{
    return R"({"name":"Custom","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)" + item
        + R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";
}

// The arguments are raw JSON, so strings bring their own quotes. An empty argument leaves the key
// out, while a pair of quotes gives a key with an empty value; the tables use both to tell a
// missing field from an empty one.
std::string CustomErasureItem(const std::string& name, const std::string& passes, const std::string& target)
{
    std::string item = R"({"item_id":1,"itemType":"Create Custom Erasure","itemAtOk":9)";
    if (!name.empty())
        item += R"(,"customErasureName":)" + name;
    if (!passes.empty())
        item += R"(,"customErasure":)" + passes;
    if (!target.empty())
        item += R"(,"setCustomErasureNameToVariable":)" + target;
    return item + "}";
}

// Already a JSON array, since it is inserted unquoted as the value of customErasure.
const std::string a5 = R"([{"patternType":"static","pattern":"A5"}])";

class CreateCustomErasureTest : public ::testing::Test {
protected:
    bool Build(const std::string& item)
    {
        workflow.BuildFromText(CustomErasureDocument(item), QStringLiteral("Custom"));
        return workflow.IsValid();
    }
    void RunIt()
    {
        workflow.SetState(MainWorkflow::PendingStart);
        OnPoolThread([this] {
            emit workflow.RunWorkflow();
        });
    }
    // The cast is dereferenced unchecked, so call this only after a Build whose item 1 is a custom
    // erasure. Call it again after each Build instead of keeping the reference.
    const Workflows::CreateCustomErasure& Step()
    {
        return *qobject_cast<Workflows::CreateCustomErasure*>(workflow.GetItem(1).get());
    }

    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
};

} // namespace

// Names consisting only of the prefix are refused in any case shown, and passes that are absent,
// empty or not an array give the same message. The lower-case secure target in the last row passes
// here and is turned down only when the item runs.
TEST_F(CreateCustomErasureTest, ConstructionTable)
{
    struct Row {
        std::string name;
        std::string passes;
        std::string target;
        const char* error;
    };
    const Row rows[] = {
        { R"("Quick wipe")", a5, R"("<VARIABLE std>")", "" },
        { R"("")", a5, R"("<VARIABLE std>")", "Invalid value in 'customErasureName' field: " },
        { R"("CUSTOM:")", a5, R"("<VARIABLE std>")", "Invalid value in 'customErasureName' field: CUSTOM:" },
        { "", a5, R"("<VARIABLE std>")", "Invalid value in 'customErasureName' field: " },
        { R"("Wipe")", "", R"("<VARIABLE std>")", "At least one erasure pass is required!" },
        { R"("Wipe")", "[]", R"("<VARIABLE std>")", "At least one erasure pass is required!" },
        { R"("Wipe")", R"({"patternType":"static"})", R"("<VARIABLE std>")", "At least one erasure pass is required!" },
        { R"("Wipe")", R"([{"patternType":"static","pattern":"00"},{"patternType":"zeros"}])", R"("<VARIABLE std>")",
          "Encountered an invalid erasure pass!" },
        { R"("Wipe")", R"([{"patternType":"static","pattern":"xyz"}])", R"("<VARIABLE std>")",
          "Encountered invalid byte pattern 'xyz'" },
        { R"("Wipe")", a5, "", "A variable is required to be set in order to be able to save the created pattern." },
        { R"("Wipe")", a5, R"("<SECUREVARIABLE s>")",
          "Illegal use of SECUREVARIABLE in 'setCustomErasureNameToVariable' field!" },
        // The last failing check names the error.
        { R"("")", "[]", R"("")", "A variable is required to be set in order to be able to save the created pattern." },
        { R"("Wipe")", a5, R"("<securevariable s>")", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + " " + row.passes + " " + row.target);
        // Taken anew for each row, because a valid row may enlarge the registry.
        const auto before = Common::CustomErasureStandards().size();
        EXPECT_EQ(Build(CustomErasureItem(row.name, row.passes, row.target)), std::string(row.error).empty());
        EXPECT_EQ(workflow.GetErrorMessage().toStdString(), row.error);
        // Tests the first character, so an empty message marks a row that has to succeed.
        if (*row.error) {
            EXPECT_EQ(Common::CustomErasureStandards().size(), before) << "a failed construction registers nothing";
        }
    }
}

// The prefix "Custom: " is added unless the name already begins with "Custom:" in exactly that
// case. So "Quick wipe" and "custom: quick" both get it, the latter ending up with two, while
// "Custom:Fast" stays as it is.
TEST_F(CreateCustomErasureTest, NamesAndWhereTheNameGoes)
{
    ASSERT_TRUE(Build(CustomErasureItem(R"("Quick wipe")", a5, R"("<VARIABLE stdName>")")));
    EXPECT_EQ(Step().GetName(), "Custom: Quick wipe");
    EXPECT_EQ(Step().GetStandard().GetName(), "Custom: Quick wipe");
    EXPECT_TRUE(Step().GetStandard().GetKey().startsWith("custom_"));
    RunIt();
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
    EXPECT_EQ(workflow.GetVariable("stdName"), "Custom: Quick wipe");
    const auto blob = workflow.GetItem(1)->GetBlob();
    ASSERT_EQ(blob->Parameters.size(), 2u);
    EXPECT_EQ(blob->Parameters[0].Key, "customErasureName");
    // The record keeps the name as written, without the prefix, and below it the target reference
    // itself, not the value stored there.
    EXPECT_EQ(blob->Parameters[0].Value, "Quick wipe");
    EXPECT_EQ(blob->Parameters[1].Value, "<VARIABLE stdName>");
    EXPECT_EQ(blob->Result, "success");

    ASSERT_TRUE(Build(CustomErasureItem(R"("custom: quick")", a5, R"("<Variable other>")")));
    EXPECT_EQ(Step().GetName(), "Custom: custom: quick");
    RunIt();
    EXPECT_EQ(workflow.GetVariable("other"), "Custom: custom: quick");

    // The target need not be a variable: an entity info receives the name in the same way.
    ASSERT_TRUE(Build(CustomErasureItem(R"("Custom:Fast")", a5, R"("<ENTITYINFO Standard>")")));
    EXPECT_EQ(Step().GetName(), "Custom:Fast");
    RunIt();
    EXPECT_EQ(workflow.GetEntityInfo("Standard"), "Custom:Fast");

    // Kinds that merely contain VARIABLE, other forms and a secure target in lower case
    // store nothing and still succeed.
    QLoggingCategory::setFilterRules("workflow*.debug=true");
    // Each target mentions x, so one look at variable x shows whether any of them was wrongly
    // taken as a place to store the name.
    for (const char* target : { R"("<MYVARIABLE x>")", R"("VARIABLE x")", R"("<x>")", R"("<securevariable x>")" }) {
        SCOPED_TRACE(target);
        LogCapture log;
        ASSERT_TRUE(Build(CustomErasureItem(R"("Fast")", a5, target)));
        RunIt();
        EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
        EXPECT_TRUE(workflow.GetVariable("x").isEmpty());
        // Only the secure target has to leave a message; it is logged while the workflow still
        // succeeds, which is why debug output was turned on above.
        if (std::string(target).find("secure") != std::string::npos) {
            EXPECT_TRUE(log.Contains("Illegal use of SECUREVARIABLE"));
        }
    }
    QLoggingCategory::setFilterRules(QString());
}

// The same name with the same passes yields the same key and no new entry. Changing the passes
// yields a new key, and a lookup by name then finds the newer standard.
TEST_F(CreateCustomErasureTest, ParsingAgainReusesTheRegistrationAndChangedPassesWin)
{
    ASSERT_TRUE(Build(CustomErasureItem(R"("Versioned")", a5, R"("<VARIABLE v>")")));
    // Held by value, because the next Build replaces the item that the standard was read from.
    const ErasureStandard first = Step().GetStandard();
    const auto count = Common::CustomErasureStandards().size();
    ASSERT_TRUE(Build(CustomErasureItem(R"("Versioned")", a5, R"("<VARIABLE v>")")));
    EXPECT_EQ(Step().GetStandard().GetKey(), first.GetKey());
    EXPECT_EQ(Common::CustomErasureStandards().size(), count);

    ASSERT_TRUE(Build(CustomErasureItem(
        R"("Versioned")", R"([{"patternType":"static","pattern":"5A"},{"patternType":"aperiodic_random"}])",
        R"("<VARIABLE v>")")));
    const ErasureStandard edited = Step().GetStandard();
    EXPECT_NE(edited.GetKey(), first.GetKey());
    EXPECT_EQ(edited.GetSteps().size(), 2u);
    EXPECT_EQ(ErasureStandard::FindCustomByName("Custom: Versioned").GetKey(), edited.GetKey());

    // Per-drive copies share the standard and register nothing.
    const auto before = Common::CustomErasureStandards().size();
    // The count is taken just before cloning, so a clone that registered its standard again would
    // show as a difference.
    auto copy = workflow.GetItem(1)->Clone(&workflow);
    EXPECT_EQ(qobject_cast<Workflows::CreateCustomErasure*>(copy.get())->GetStandard().GetKey(), edited.GetKey());
    EXPECT_EQ(Common::CustomErasureStandards().size(), before);
}
