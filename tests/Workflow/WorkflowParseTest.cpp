/*
 * Feeds JSON workflow documents to MainWorkflow and checks what the parse leaves behind: error
 * state, item count, start id, validity and the items themselves. Most tests call BuildFromText on
 * a root workflow that holds a pointer to a scripted host. The nesting tests instead construct a
 * sub-workflow from an item's JSON and a parent, then hand its content to ParseJson, so that the
 * checks against its ancestors come into play. The session type option and the item factory are
 * shared by the whole process, so the tests that change them also put them back.
 */
#include "Workflow/Connected.h"
#include "Workflow/Finalize.h"
#include "Workflow/MainWorkflow.h"
#include "Workflow/Reimage.h"
#include "Workflow/Unsupported.h"
#include "Workflow/WorkflowItemFactory.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/JsonReader.h"

#include "support/LogCapture.h"
#include "support/ScriptedWorkflowHost.h"

#include <gtest/gtest.h>

using Workflows::MainWorkflow;

namespace {

// QString::arg puts the type into %1 as the document spells it, so "reimage" is expected in lower
// case although the class is registered as "Reimage".
const QString notAvailable = QStringLiteral("Workflow item '%1' is not available in this build");
const QString interactive = QStringLiteral("Interactive workflow items cannot be used with remote control");
const QString recursion = QStringLiteral("Workflow illegally references another workflow causing unwanted recursion!");

// The session type is a global option; each test leaves it as it found it.
class SessionType {
public:
    explicit SessionType(const std::string& type)
    {
        Options::Global().SetString(Common::OptionNames::CorvaneSessionType, type);
    }
    // Removes the option instead of writing an earlier value back, so the guard suits a test that
    // starts with the option unset and should not be nested. As a destructor it also runs when a
    // failed ASSERT leaves the test early.
    ~SessionType() { Options::Global().Remove(Common::OptionNames::CorvaneSessionType); }
};

// One document and the state expected after parsing it. Error and valid are separate columns
// because a document can parse without error and still give a workflow that is not valid, for
// instance when no item matches the start item.
struct ParseRow {
    const char* what;
    const char* document;
    bool error;
    QString message;
    // The type of the item that caused the error, in the document's spelling; empty when the error
    // concerns the document as a whole.
    QString errorItem;
    std::size_t items;
    // -1 stands for no start item found, so 0 remains usable as a real id.
    int startItemId;
    bool valid;
};

// Builds one row's document into a workflow that earlier rows have already used, so it also shows
// that errors, items and start id do not leak from one build to the next. The checks are EXPECTs
// labelled with the row's text, which lets one bad row be reported without hiding the rest.
void ExpectParse(MainWorkflow& workflow, const ParseRow& row)
{
    workflow.BuildFromText(row.document, QStringLiteral("test"));
    EXPECT_EQ(workflow.HasError(), row.error) << row.what;
    EXPECT_EQ(workflow.GetErrorMessage(), row.message) << row.what;
    EXPECT_EQ(workflow.GetErrorItem(), row.errorItem) << row.what;
    EXPECT_EQ(workflow.GetItemCount(), row.items) << row.what;
    EXPECT_EQ(workflow.GetStartItemId(), row.startItemId) << row.what;
    EXPECT_EQ(workflow.IsValid(), row.valid) << row.what;
    // Parsed has no column of its own: it is expected to be the opposite of the error flag, even
    // for a root that is not an object.
    EXPECT_EQ(workflow.IsParsed(), !row.error) << row.what;
}

} // namespace

TEST(WorkflowParse, Table)
{
    // In the first row the missing imageName is reported only because "REIMAGE" was recognised
    // despite its case; a type nobody knows would have become an Unsupported item without an
    // error. One bad item also drops the two good ones, hence 0 items. In the row of wrong JSON
    // types, "3" and 2.5 both read as the default id 0, so the last object is a duplicate of the
    // first and one item with start id 0 remains.
    const ParseRow rows[] = {
        { "types in any letter case, exact start item",
          R"({"startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},
             {"item_id":1,"itemType":"fInAlIzE","itemAtOk":-1},{"item_id":2,"itemType":"REIMAGE"}]})",
          true, QStringLiteral("'imageName' cannot be empty!"), "REIMAGE", 0, -1, false },
        { "lower-case type, start item compared exactly",
          R"({"startItem":"Booted","objects":[{"item_id":0,"itemType":"booted","itemAtOk":1},
             {"item_id":1,"itemType":"FINALIZE","itemAtOk":-1}]})",
          false, "", "", 2, -1, false },
        { "lower-case start item",
          R"({"startItem":"booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},
             {"item_id":1,"itemType":"Finalize","itemAtOk":-1}]})",
          false, "", "", 2, -1, false },
        { "two Booted items: the first is the start",
          R"({"startItem":"Booted","objects":[{"item_id":5,"itemType":"Booted"},{"item_id":6,"itemType":"Booted"}]})",
          false, "", "", 2, 5, true },
        { "empty startItem matches the first untyped item",
          R"({"startItem":"","objects":[{"item_id":3,"itemType":"Booted"},{"item_id":4},{"item_id":7,"itemType":""}]})",
          false, "", "", 3, 4, true },
        { "missing startItem matches an item whose type is of the wrong JSON type",
          R"({"objects":[{"item_id":8,"itemType":12}]})", false, "", "", 1, 8, true },
        { "duplicate ids keep the first",
          R"({"startItem":"Booted","objects":[{"item_id":1,"itemType":"Finalize"},{"item_id":1,"itemType":"Booted"}]})",
          false, "", "", 1, 1, true },
        { "wrong JSON types read as missing",
          R"({"name":7,"startItem":"Booted","objects":[{"item_id":"3","itemType":"Booted","itemAtOk":"x"},
             "not an object",{"item_id":2.5}]})",
          false, "", "", 1, 0, true },
        { "objects not an array", R"({"startItem":"Booted","objects":{"item_id":0}})", false, "", "", 0, -1, false },
        { "empty objects parse but are not valid", R"({"startItem":"Booted","objects":[]})", false, "", "", 0, -1,
          false },
        { "root not an object", R"([1,2])", false, "", "", 0, -1, false },
        { "not JSON", R"({"startItem":)", true, "Workflow 'test' couldn't be parsed!", "", 0, -1, false },
    };
    // The workflow keeps a pointer to the host, so the host is declared first and destroyed last.
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    for (const ParseRow& row : rows)
        ExpectParse(workflow, row);
}

TEST(WorkflowParse, ItemsKeepTheirClassesLinksAndRecords)
{
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    workflow.BuildFromText(R"({"name":"Wf","version":"1.2","reportToXml":"true","startItem":"Booted","objects":[
        {"item_id":0,"itemType":"booted"},
        {"item_id":1,"itemType":"FINALIZE","itemAtOk":-1,"itemAtFail":-1,"showFail":true,"systemRestart":"true"},
        {"item_id":2,"itemType":"Mystery","itemAtOk":1,"itemAtFail":4}]})",
                           "Wf");
    ASSERT_FALSE(workflow.HasError());
    // The file gives "true" as a string, which is not a JSON boolean, so the flag keeps its
    // default of false.
    EXPECT_FALSE(workflow.GetReportToXml());
    EXPECT_EQ(workflow.GetName(), "Wf");
    EXPECT_EQ(workflow.GetWorkflowRecord()->Version, "1.2");
    // The record and the blobs already read "running" after the parse, before anything has started
    // the workflow.
    EXPECT_EQ(workflow.GetWorkflowRecord()->Result, "running");

    auto start = workflow.GetItem(0);
    // The booted type is served by the class Connected, while the blob keeps the type as the file
    // spells it.
    EXPECT_NE(dynamic_cast<Workflows::Connected*>(start.get()), nullptr);
    // Links missing from the file lead to item 0.
    EXPECT_EQ(start->GetItemAtOk(), 0);
    EXPECT_EQ(start->GetItemAtFail(), 0);
    EXPECT_EQ(start->GetBlob()->Result, "running");
    EXPECT_EQ(start->GetBlob()->Type, "booted");

    auto finalize = workflow.GetItem(1);
    // An ASSERT, because the lines below go through this pointer; the size check does the same for
    // the indexed parameters.
    ASSERT_NE(dynamic_cast<Workflows::Finalize*>(finalize.get()), nullptr);
    const auto& parameters = finalize->GetBlob()->Parameters;
    // Three parameters are recorded although the file names two: the absent systemShutdown is
    // filed as false, and so is systemRestart, whose "true" is a string.
    ASSERT_EQ(parameters.size(), 3u);
    EXPECT_EQ(parameters[0].Key + "=" + parameters[0].Value + ":" + parameters[0].Type, "showFail=true:binary");
    EXPECT_EQ(parameters[1].Key + "=" + parameters[1].Value, "systemRestart=false");
    EXPECT_EQ(parameters[2].Key + "=" + parameters[2].Value, "systemShutdown=false");

    auto unknown = workflow.GetItem(2);
    // An unknown type does not fail the parse. The item takes the type name Unsupported and keeps
    // the name from the file in its originalType parameter.
    ASSERT_NE(dynamic_cast<Workflows::Unsupported*>(unknown.get()), nullptr);
    EXPECT_EQ(unknown->GetItemType(), "Unsupported");
    EXPECT_EQ(unknown->GetBlob()->Type, "Unsupported");
    ASSERT_EQ(unknown->GetBlob()->Parameters.size(), 1u);
    EXPECT_EQ(unknown->GetBlob()->Parameters[0].Key, "originalType");
    EXPECT_EQ(unknown->GetBlob()->Parameters[0].Value, "Mystery");
    // Links are read for unsupported items too, and a link to an id that no item has, here 4, is
    // accepted by the parse.
    EXPECT_EQ(unknown->GetItemAtFail(), 4);
}

TEST(WorkflowParse, ADuplicateIdIsLoggedWithTheId)
{
    // Created before the build, because the message is logged while the document is parsed.
    LogCapture log;
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    workflow.BuildFromText(R"({"objects":[{"item_id":41,"itemType":"Finalize"},{"item_id":41,"itemType":"Booted"}]})",
                           "dup");
    EXPECT_TRUE(log.Contains("Workflow item id 41 is used more than once; the first item keeps it"));
    EXPECT_NE(dynamic_cast<Workflows::Finalize*>(workflow.GetItem(41).get()), nullptr);
}

TEST(WorkflowParse, ASecondBuildStartsFromAnEmptyWorkflow)
{
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    workflow.BuildFromText(R"({"name":"first","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted"},
                              {"item_id":1,"itemType":"Finalize"}]})",
                           "first");
    ASSERT_EQ(workflow.GetItemCount(), 2u);
    const auto firstRecord = workflow.GetWorkflowRecord();
    workflow.BuildFromText(
        R"({"name":"second","startItem":"Connected","objects":[{"item_id":7,"itemType":"Connected"}]})", "second");
    EXPECT_EQ(workflow.GetItemCount(), 1u);
    EXPECT_EQ(workflow.GetStartItemId(), 7);
    EXPECT_EQ(workflow.GetName(), "second");
    // Compares the pointers: a second build has to make a new record and not refill the old one,
    // since reports refer to a workflow's record by pointer.
    EXPECT_NE(workflow.GetWorkflowRecord(), firstRecord);

    // A failed build leaves nothing of the one before.
    workflow.BuildFromText(R"({"objects":[{"item_id":7,"itemType":"Reimage"}]})", "third");
    // The Reimage item has no imageName, which fails the build after the second workflow's item 7
    // was in place; neither that item nor its start id may survive.
    EXPECT_TRUE(workflow.HasError());
    EXPECT_EQ(workflow.GetItemCount(), 0u);
    EXPECT_EQ(workflow.GetStartItemId(), -1);
    EXPECT_FALSE(workflow.IsValid());
    workflow.ClearErrors();
    EXPECT_FALSE(workflow.HasError());
    EXPECT_TRUE(workflow.GetErrorMessage().isEmpty());
    EXPECT_TRUE(workflow.GetErrorItem().isEmpty());
}

TEST(WorkflowParse, TypesWithoutAClassInThisBuildDoNotParse)
{
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    auto& factory = Workflows::WorkflowItemFactory::Instance();
    // The factory is one shared instance, so the type must be registered again at the end or later
    // tests would miss it. The loop uses only EXPECT, as a failing ASSERT would return before
    // that.
    factory.Unregister(QStringLiteral("Reimage"));
    for (const char* type : { "reimage" }) {
        const std::string document = std::string(R"({"startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted"},
            {"item_id":1,"itemType":")")
            + type + R"("}]})";
        workflow.BuildFromText(document, "t");
        EXPECT_TRUE(workflow.HasError()) << type;
        // A known type whose class is not registered is an error, unlike an unknown name, which
        // turns into an Unsupported item.
        EXPECT_EQ(workflow.GetErrorMessage(), notAvailable.arg(type)) << type;
        EXPECT_EQ(workflow.GetErrorItem(), type);
        EXPECT_EQ(workflow.GetItemCount(), 0u) << type;
    }
    factory.Register(QStringLiteral("Reimage"), false, [](const rapidjson::Value& item, MainWorkflow* owner) {
        return std::make_shared<Workflows::Reimage>(item, owner);
    });
}

TEST(WorkflowParse, RemoteControlRefusesEveryInteractiveType)
{
    // Has to be in place before the builds, since the session type is consulted while items are
    // parsed.
    SessionType remote("Remote");
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    for (const char* type : { "Custom Field Editor", "question", "DIAGNOSE", "Message" }) {
        const std::string document = std::string(R"({"startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted"},
            {"item_id":1,"itemType":")")
            + type + R"("}]})";
        workflow.BuildFromText(document, "t");
        EXPECT_TRUE(workflow.HasError()) << type;
        EXPECT_EQ(workflow.GetErrorMessage(), interactive) << type;
        EXPECT_EQ(workflow.GetErrorItem(), type);
        // The plain Booted item in front of the refused one is dropped as well.
        EXPECT_EQ(workflow.GetItemCount(), 0u) << type;
    }
    // The session type alone refuses nothing else.
    workflow.BuildFromText(R"({"startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted"}]})", "t");
    EXPECT_FALSE(workflow.HasError());
}

TEST(WorkflowParse, AWorkflowNamedLikeAnAncestorIsRecursion)
{
    ScriptedWorkflowHost host;
    MainWorkflow root(&host);
    root.BuildFromText(R"({"name":"Outer","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted"}]})",
                       "Outer");
    rapidjson::Document item;
    ASSERT_TRUE(Common::Utils::JsonReader::Parse(R"({"item_id":3,"itemType":"Subworkflow"})", item));
    // The item's JSON and the parent only place the workflow in the chain; its name and items come
    // from ParseJson.
    MainWorkflow middle(item, &root);
    rapidjson::Document document;
    ASSERT_TRUE(Common::Utils::JsonReader::Parse(
        R"({"name":"Middle","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted"}]})", document));
    middle.ParseJson(document);
    ASSERT_FALSE(middle.HasError());

    MainWorkflow inner(item, &middle);
    ASSERT_TRUE(Common::Utils::JsonReader::Parse(
        R"({"name":"oUTER","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted"}]})", document));
    // The chain is Outer, Middle, oUTER. The match is with the grandparent, so the check goes
    // beyond the direct parent, and it ignores letter case.
    inner.ParseJson(document);
    EXPECT_TRUE(inner.HasError());
    EXPECT_EQ(inner.GetErrorMessage(), recursion);
    EXPECT_TRUE(inner.GetErrorItem().isEmpty());
    EXPECT_EQ(inner.GetItemCount(), 0u);
    EXPECT_FALSE(inner.IsParsed());

    // A root workflow is never checked.
    root.BuildFromText(R"({"name":"","objects":[]})", "");
    EXPECT_FALSE(root.HasError());
}

TEST(WorkflowParse, AComputerLevelWorkflowInsideADeviceLevelOneIsRefused)
{
    ScriptedWorkflowHost host;
    MainWorkflow root(&host);
    root.BuildFromText(R"({"name":"Outer","startItem":"Connected","objects":[{"item_id":0,"itemType":"Connected"}]})",
                       "Outer");
    rapidjson::Document item;
    ASSERT_TRUE(Common::Utils::JsonReader::Parse(R"({"item_id":3,"itemType":"Subworkflow"})", item));
    MainWorkflow inner(item, &root);
    rapidjson::Document document;
    ASSERT_TRUE(Common::Utils::JsonReader::Parse(
        R"({"name":"Inner","startItem":"booted","objects":[{"item_id":0,"itemType":"Booted"}]})", document));
    // The root starts with Connected and is therefore device-level. The lower-case "booted" still
    // makes the inner workflow computer-level, although as a start item it would match no item of
    // type "Booted".
    inner.ParseJson(document);
    EXPECT_TRUE(inner.HasError());
    EXPECT_EQ(inner.GetErrorMessage(), "A 'device-level' workflow cannot contain a 'computer-level' subworkflow item");
    // Here the error names the item that holds the sub-workflow, whereas the recursion error names
    // none.
    EXPECT_EQ(inner.GetErrorItem(), "Subworkflow");
    EXPECT_EQ(inner.GetItemCount(), 0u);
}

TEST(WorkflowParse, HostileDocumentsAreRefusedWithAClearError)
{
    LogCapture log;
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    // 100000 nested arrays against a limit of 64 levels. The user sees the general parse message,
    // and only the log gives the reason.
    workflow.BuildFromText(std::string(100000, '[') + std::string(100000, ']'), "deep");
    EXPECT_TRUE(workflow.HasError());
    EXPECT_EQ(workflow.GetErrorMessage(), "Workflow 'deep' couldn't be parsed!");
    EXPECT_TRUE(log.Contains("JSON document nests deeper than 64 levels"));

    // 20u << 20 is 20971520 characters, well above the limit of 8388608 bytes. The document is
    // otherwise well formed, so its size alone makes it fail.
    std::string large = R"({"name":")" + std::string(20u << 20, 'x') + R"(","objects":[]})";
    workflow.BuildFromText(large, "large");
    EXPECT_TRUE(workflow.HasError());
    EXPECT_EQ(workflow.GetErrorMessage(), "Workflow 'large' couldn't be parsed!");
    EXPECT_TRUE(log.Contains("larger than the limit of 8388608 bytes"));
}
