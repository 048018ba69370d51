#include "Workflow/ClonableItem.h"

#include "Workflow/Collect.h"
#include "Workflow/Condition.h"
#include "Workflow/CreateCustomErasure.h"
#include "Workflow/CreateCustomField.h"
#include "Workflow/CustomFieldEditor.h"
#include "Workflow/MainWorkflow.h"
#include "Workflow/SubWorkflow.h"
#include "Workflow/Unsupported.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "support/ScriptedWorkflowHost.h"
#include "Workflow/WorkflowTestSupport.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

using Workflows::MainWorkflow;
using Workflows::WorkflowItem;

namespace {

std::string CopiesDocument(const char* type, const std::string& keys)
{
    return std::string(R"({"name":"Copies","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted",)")
        + R"("itemAtOk":1},{"item_id":1,"itemType":")" + type + R"(","itemAtOk":9,"itemAtFail":8)"
        + (keys.empty() ? "" : "," + keys)
        + R"(},{"item_id":8,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1,"showFail":true},)"
        + R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";
}

template <class T>
T& As(WorkflowItem& item)
{
    auto* typed = qobject_cast<T*>(&item);
    if (!typed)
        throw std::bad_cast();
    return *typed;
}

// What a setting of the item, as the file gave it, makes the item do or tell; the
// workflow is the item's owner and host the owner's host.
using Probe = std::function<QString(WorkflowItem& item, MainWorkflow& owner, ScriptedWorkflowHost& host)>;

QString RunResult(WorkflowItem& item, MainWorkflow&, ScriptedWorkflowHost&)
{
    bool result = false;
    OnPoolThread([&] {
        result = item.Run();
    });
    return result ? QStringLiteral("ran true") : QStringLiteral("ran false");
}

QString LastCall(WorkflowItem& item, MainWorkflow& owner, ScriptedWorkflowHost& host)
{
    RunResult(item, owner, host);
    return host.Calls().isEmpty() ? QString() : host.Calls().last();
}

QString IssueComment(WorkflowItem& item, MainWorkflow& owner, ScriptedWorkflowHost& host)
{
    RunResult(item, owner, host);
    return host.IssueComments().isEmpty() ? QString() : host.IssueComments().last();
}

struct ItemKind {
    const char* type;
    std::string keys;
    // Empty for a kind whose settings show only with drives, a peer or the clock: the
    // copy is then checked for its kind, ids and record alone.
    Probe probe;
    QString expected;
};

} // namespace

// Every kind the factory builds keeps its own settings in the copy a drive gets, not
// only the ids and the record that every item has: the copy is the item's copy
// constructor, so a member added to an item is never left behind.
TEST(ClonableItem, EveryKindKeepsItsSettingsInAPerDriveCopy)
{
    const ItemKind kinds[] = {
        { "Booted", "", {}, {} },
        { "Connected", "", {}, {} },
        { "Finalize", R"("showFail":true)", RunResult, "ran false" },
        { "Condition", R"("trueif":"2 > 1")", RunResult, "ran true" },
        { "Custom field", R"("title":"Asset tag","type":"text")",
          [](WorkflowItem& item, MainWorkflow&, ScriptedWorkflowHost&) {
              return QString::fromStdString(As<Workflows::CreateCustomField>(item).GetField().Name);
          },
          "Asset tag" },
        { "Custom Field Editor", R"("styleOfColumns":"set","amountOfColumns":3)",
          [](WorkflowItem& item, MainWorkflow&, ScriptedWorkflowHost&) {
              return QString::number(As<Workflows::CustomFieldEditor>(item).GetColumns());
          },
          "3" },
        { "Send Report", "", {}, {} },
        { "Set value", R"("setValueExp":"<VARIABLE copied> = 41 + 1")",
          [](WorkflowItem& item, MainWorkflow& owner, ScriptedWorkflowHost& host) {
              RunResult(item, owner, host);
              return owner.GetVariable(QStringLiteral("copied"));
          },
          "42" },
        { "Question", R"("questionString":"Wipe the spare?")", LastCall, "QuestionUser Question:|Wipe the spare?" },
        { "Collect", R"("workflowName":"Background")",
          [](WorkflowItem& item, MainWorkflow&, ScriptedWorkflowHost&) {
              return As<Workflows::Collect>(item).GetWorkflowName();
          },
          "Background" },
        { "Subworkflow", R"("workflowName":"elsewhere","dontWait":true)",
          [](WorkflowItem& item, MainWorkflow&, ScriptedWorkflowHost&) {
              return As<Workflows::SubWorkflow>(item).IsDontWait() ? QStringLiteral("dontWait") : QString();
          },
          "dontWait" },
        { "Message", R"("messageString":"Label the tray","messageIcon":"warning","dismissAfter":4)", LastCall,
          "MessageUser warning||Label the tray|4" },
        { "Play Sound", R"("duration":1,"soundSampleType":"warning")", {}, {} },
        { "Save Report", R"("destination":"USB")", {}, {} },
        { "Send Issue Report", R"("customizedComment":true,"problemDescription":"Cracked casing")", IssueComment,
          "Cracked casing" },
        { "Save Issue Report", R"("destination":"USB","customizedComment":true,"problemDescription":"Cracked casing")",
          IssueComment, "Cracked casing" },
        { "Sleep", R"("sleepDuration":1)", {}, {} },
        { "Server Message",
          R"("toServerPayload":{"requestMethod":"GET","requestType":"application/json","url":"https://127.0.0.1/x"})",
          {},
          {} },
        { "Erase", R"("erasureStandard":"dod")", {}, {} },
        { "Self-test", R"("selfTestType":"short")", {}, {} },
        { "Create Custom Erasure",
          R"("customErasureName":"Custom:Tray","customErasure":[{"patternType":"static","pattern":"A5"}],)"
          R"("setCustomErasureNameToVariable":"<VARIABLE erasure>")",
          [](WorkflowItem& item, MainWorkflow&, ScriptedWorkflowHost&) {
              return As<Workflows::CreateCustomErasure>(item).GetName();
          },
          "Custom:Tray" },
        { "Inventory", "", {}, {} },
        { "Enter PSID", "", {}, {} },
        { "Autopilot Check", "", {}, {} },
        { "Charge battery", R"("chargeThreshold":62,"chargeTimeoutInSeconds":5)",
          [](WorkflowItem& item, MainWorkflow&, ScriptedWorkflowHost&) {
              return As<Workflows::Unsupported>(item).GetOriginalType();
          },
          "Charge battery" },
        // A type this build does not know.
        { "Teleport", "",
          [](WorkflowItem& item, MainWorkflow&, ScriptedWorkflowHost&) {
              return As<Workflows::Unsupported>(item).GetOriginalType();
          },
          "Teleport" },
    };

    // The sub-workflow the Subworkflow row names.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        QFile file(folder.filePath(QStringLiteral("elsewhere.m3tson")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"name":"Elsewhere","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted",)"
                   R"("itemAtOk":9},{"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})");
    }
    Options::Global().SetString(Common::OptionNames::ZkpWorkflowPath,
                                folder.filePath(QStringLiteral("root.m3tson")).toStdString());
    // The portal that Send Issue Report needs, never reached: the host takes the report.
    const char* const portal[] = { Common::OptionNames::CorvaneUrl, Common::OptionNames::CorvaneUsername,
                                   Common::OptionNames::CorvanePassword };
    for (const char* option : portal)
        Options::Global().SetString(option, "https://127.0.0.1:9");
    const auto forgetOptions = qScopeGuard([&portal] {
        Options::Global().Remove(Common::OptionNames::ZkpWorkflowPath);
        for (const char* option : portal)
            Options::Global().Remove(option);
    });

    for (const ItemKind& kind : kinds) {
        SCOPED_TRACE(kind.type);
        ScriptedWorkflowHost host;
        MainWorkflow workflow(&host);
        workflow.BuildFromText(CopiesDocument(kind.type, kind.keys), QStringLiteral("Copies"));
        const std::shared_ptr<WorkflowItem> original = workflow.GetItem(1);
        ASSERT_NE(original, nullptr) << workflow.GetErrorMessage().toStdString();
        const bool becomesUnsupported = QString::fromLatin1(kind.type) == QLatin1String("Charge battery");

        ScriptedWorkflowHost copyHost;
        MainWorkflow drive(nullptr, &copyHost);
        const std::shared_ptr<WorkflowItem> copy = original->Clone(&drive);
        ASSERT_NE(copy, nullptr);
        if (!becomesUnsupported) {
            EXPECT_EQ(typeid(*copy), typeid(*original));
            EXPECT_EQ(copy->GetItemType(), original->GetItemType());
        }
        EXPECT_EQ(copy->GetOwner(), &drive);
        EXPECT_EQ(copy->GetItemId(), 1);
        EXPECT_EQ(copy->GetItemAtOk(), 9);
        EXPECT_EQ(copy->GetItemAtFail(), 8);
        EXPECT_NE(copy->GetBlob(), original->GetBlob()) << "a copy keeps a record of its own";
        if (!becomesUnsupported) {
            EXPECT_EQ(copy->GetBlob()->Parameters.size(), original->GetBlob()->Parameters.size());
        }
        if (!kind.probe)
            continue;
        // The copy is asked first, so nothing the original did can have reached it.
        EXPECT_EQ(kind.probe(*copy, drive, copyHost).toStdString(), kind.expected.toStdString()) << "the copy";
        if (!becomesUnsupported) {
            EXPECT_EQ(kind.probe(*original, workflow, host).toStdString(), kind.expected.toStdString())
                << "the original";
        }
    }
}

// A copy made while the original waits on a run starts without that run's state: the
// copy of a Collect item that waits for a background run has no result to collect.
TEST(ClonableItem, ACopyStartsWithoutTheRunStateOfTheOriginal)
{
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    workflow.BuildFromText(CopiesDocument("Collect", R"("workflowName":"Background")"), QStringLiteral("Copies"));
    auto& collect = As<Workflows::Collect>(*workflow.GetItem(1));
    collect.OnSubWorkflowFinished(nullptr, false);

    MainWorkflow drive(nullptr, &host);
    const auto copy = collect.Clone(&drive);
    // The original collects the failed run it was told of; the copy has none and goes on.
    EXPECT_FALSE(collect.Run());
    EXPECT_TRUE(copy->Run());
}
