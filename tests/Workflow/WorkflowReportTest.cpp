/*
 * Checks how a MainWorkflow gathers, completes and publishes its report. The helpers make small
 * item reports; UpdateReport merges them into the workflow's own, CompleteReport adds the parent's
 * data to an item's report, and CompleteOwnReport hands the own report to the host. The scripted
 * host records what it is given, which is how publishing is observed. The level matters
 * throughout: after SetPerDevice a workflow writes its data at its drive's entry, otherwise at the
 * job. The last tests run whole workflows on a pool thread, and the hardware they see comes from a
 * process-wide HardwareInfo.
 */
#include "Workflow/MainWorkflow.h"

#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/LogCapture.h"
#include "support/MemoryDevice.h"
#include "support/ScriptedStep.h"
#include "support/ScriptedWorkflowHost.h"

#include <gtest/gtest.h>

#include <memory>

using Common::DataStructs::Job;
using Common::DataStructs::KeyValueEntry;
using Common::DataStructs::Operation;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::UserField;
using Reporting::ReportingOperation;
using Workflows::MainWorkflow;

namespace {

// Sets only the UUID, which is what tells operations apart when reports are merged.
std::shared_ptr<Operation> NewOperation(const std::string& uuid)
{
    auto operation = std::make_shared<Operation>();
    operation->UUID = uuid;
    return operation;
}

// The serial is derived from the UUID, so "K1" gets "SN-K1" and two test drives never share one.
StorageDevice Device(const std::string& uuid)
{
    StorageDevice device;
    device.UUID = uuid;
    device.Serial = "SN-" + uuid;
    return device;
}

// An item's report: one job with the given operations, the given drives.
ReportingOperation ItemReport(const std::string& uuid, std::vector<std::string> operations,
                              std::vector<std::string> devices = {})
{
    ReportingOperation report;
    report.uuid = uuid;
    // The job is held by shared pointer, so a copy of the report still points to the same job.
    auto job = std::make_shared<Job>();
    for (const auto& operation : operations)
        job->Operations.push_back(NewOperation(operation));
    // Added even when there are no operations, because the readers here take Jobs.front() without
    // checking for an empty list.
    report.report.Jobs.push_back(job);
    for (const auto& device : devices)
        report.report.Hardware.StorageDevices.push_back(Device(device));
    return report;
}

// Needs a report with at least one job. The order is kept, so comparisons also check where merged
// operations were put.
std::vector<std::string> OperationIds(const ReportingOperation& report)
{
    std::vector<std::string> ids;
    for (const auto& operation : report.report.Jobs.front()->Operations)
        ids.push_back(operation->UUID);
    return ids;
}

// Flattens entries to "key=value" strings, so that a whole list can be compared, and printed on
// failure, in one step.
std::vector<std::string> Keys(const std::vector<KeyValueEntry>& entries)
{
    std::vector<std::string> keys;
    for (const auto& entry : entries)
        keys.push_back(entry.Key + "=" + entry.Value);
    return keys;
}

// Returns a pointer into the report's own vector, or nullptr when the drive is absent. It is valid
// only while the report lives and its drive list is unchanged.
StorageDevice* Entry(ReportingOperation& report, const std::string& uuid)
{
    for (auto& device : report.report.Hardware.StorageDevices)
        if (device.UUID == uuid)
            return &device;
    return nullptr;
}

UserField Field(int index, const std::string& name, const std::string& value)
{
    UserField field;
    field.Index = index;
    field.Name = name;
    field.Value = value;
    return field;
}

// A workflow file without items whose report flag is as given.
void Build(MainWorkflow& workflow, const std::string& name, bool reportToXml)
{
    // The name is pasted into the JSON without escaping, so it must not contain quotes or
    // backslashes. The flag is written as a bare true or false because a quoted one would be read
    // as false.
    workflow.BuildFromText(std::string(R"({"name":")") + name + R"(","startItem":"Booted","reportToXml":)"
                               + (reportToXml ? "true" : "false") + R"(,"objects":[]})",
                           QString::fromStdString(name));
    // A failing ASSERT returns from this helper only; the calling test carries on.
    ASSERT_FALSE(workflow.HasError()) << workflow.GetErrorMessage().toStdString();
}

// Googletest makes a new fixture for each test, so no report or custom field carries over through
// these members. The host is declared before the workflow that points to it and is therefore
// destroyed after it.
class WorkflowReportTest : public ::testing::Test {
protected:
    ScriptedWorkflowHost host;
    MainWorkflow root { &host };
};

TEST_F(WorkflowReportTest, ItemReportsMergeIntoTheFirstAndTheFieldsAreRewrittenEachTime)
{
    Build(root, "Root", true);
    root.GetCustomFieldStore()->LoadConfiguredFields({ Field(1, "Technician", "Ann") }, {});
    root.SetEntityInfo("Batch", "7");
    const ReportingOperation first = root.UpdateReport(ItemReport("FIRST", { "op1" }));
    EXPECT_EQ(first.uuid, "FIRST");
    // Changed between the two merges, so the job shows "Bo" only if the second merge writes the
    // fields again.
    ASSERT_TRUE(root.GetCustomFieldStore()->SetValue("Technician", "Bo", ""));
    const ReportingOperation second = root.UpdateReport(ItemReport("SECOND", { "op2", "op3" }));
    // The own report keeps the identity of the first item report; later ones only contribute their
    // content.
    EXPECT_EQ(second.uuid, "FIRST");
    EXPECT_EQ(OperationIds(second), (std::vector<std::string> { "op1", "op2", "op3" }));
    const auto job = second.report.Jobs.front();
    // Still one field after two merges: the fields are replaced, not appended.
    ASSERT_EQ(job->UserFields.size(), 1u);
    EXPECT_EQ(job->UserFields[0].Value, "Bo");
    EXPECT_EQ(Keys(job->EntityInformation), (std::vector<std::string> { "Batch=7" }));
    EXPECT_EQ(job->Workflow, root.GetWorkflowRecord());
    // Merging alone tells the host nothing.
    EXPECT_TRUE(host.UpdatedReports().empty());
}

TEST_F(WorkflowReportTest, ACopyKeepsOnlyItsOwnDriveAndTheReportFlagDecidesTheRecord)
{
    for (const bool reportToXml : { true, false }) {
        MainWorkflow master { &host };
        Build(master, "Master", reportToXml);
        // Clone returns a pointer to a base type, hence the cast back.
        auto copy = std::static_pointer_cast<MainWorkflow>(master.Clone(nullptr));
        // Must precede UpdateReport, because it names the drive to keep: of K1, K2 and K3 only K2
        // stays in the merged report.
        copy->SetPerDevice("K2");
        copy->SetEntityInfo("Slot", "2");
        ReportingOperation merged = copy->UpdateReport(ItemReport("R", { "op" }, { "K1", "K2", "K3" }));
        ASSERT_EQ(merged.report.Hardware.StorageDevices.size(), 1u);
        const StorageDevice& entry = merged.report.Hardware.StorageDevices.front();
        EXPECT_EQ(entry.UUID, "K2");
        EXPECT_EQ(Keys(entry.EntityInformation), (std::vector<std::string> { "Slot=2" }));
        // The flag governs the workflow record alone; the entity information above is written in
        // both rounds.
        EXPECT_EQ(entry.Workflow != nullptr, reportToXml);
        EXPECT_EQ(merged.report.Jobs.front()->Workflow, nullptr) << "a copy records its workflow at its drive";
        EXPECT_TRUE(merged.report.Jobs.front()->EntityInformation.empty());

        // Without SetPerDevice the workflow is computer-level, and its record goes to the job,
        // again only if the flag is set.
        MainWorkflow system { &host };
        Build(system, "System", reportToXml);
        const ReportingOperation own = system.UpdateReport(ItemReport("S", { "op" }));
        EXPECT_EQ(own.report.Jobs.front()->Workflow != nullptr, reportToXml);
    }
}

TEST_F(WorkflowReportTest, CompleteReportCopiesFromTheParentByLevel)
{
    LogCapture log;
    Build(root, "Root", true);
    root.SetEntityInfo("Site", "North");
    // Gives the parent a report of its own, since this is where CompleteReport finds the
    // operations to copy.
    root.UpdateReport(ItemReport("ROOT", { "rootOp" }));
    root.GetCustomFieldStore()->LoadConfiguredFields({ Field(2, "Global", "g") }, { Field(1, "Bay", "b") });

    // A drive-level copy under a computer-level parent.
    auto copy = std::make_shared<MainWorkflow>(&root, &host);
    Build(*copy, "Copy", true);
    copy->SetPerDevice("K1");
    copy->SetEntityInfo("Slot", "1");
    ReportingOperation item = ItemReport("ITEM", { "own" }, { "K1" });
    // A leftover field that must vanish: under a computer-level parent the job's fields are
    // replaced.
    item.report.Jobs.front()->UserFields = { Field(9, "Stale", "s") };
    copy->CompleteReport(item);
    auto job = item.report.Jobs.front();
    // The item's own operations stay in front and the parent's follow.
    EXPECT_EQ(OperationIds(item), (std::vector<std::string> { "own", "rootOp" }));
    std::vector<int> indices;
    for (const auto& field : job->UserFields)
        indices.push_back(field.Index);
    // Only the field from the first configured list reaches the job; Bay, from the second, does
    // not.
    EXPECT_EQ(indices, (std::vector<int> { 2 })) << "the drive's fields replace what the job had";
    StorageDevice* entry = Entry(item, "K1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Keys(entry->EntityInformation), (std::vector<std::string> { "Slot=1" }));
    // Two levels meet in one report: the drive entry carries the copy's data, while the job
    // carries the root's.
    EXPECT_EQ(entry->Workflow, copy->GetWorkflowRecord());
    EXPECT_EQ(Keys(job->EntityInformation), (std::vector<std::string> { "Site=North" }));
    EXPECT_EQ(job->Workflow, root.GetWorkflowRecord());

    // A drive-level sub-workflow under that drive-level copy takes the copy's drive entry.
    copy->UpdateReport(ItemReport("COPY", { "copyOp" }, { "K1" }));
    auto inner = std::make_shared<MainWorkflow>(copy.get(), &host);
    Build(*inner, "Inner", true);
    inner->SetPerDevice("K1");
    // The item already has copyOp, which the parent's report holds too, so the merge has a
    // duplicate to leave out. The root's rootOp is not expected either, as operations come from
    // the direct parent's report.
    ReportingOperation innerItem = ItemReport("INNER", { "copyOp", "x" }, { "K1" });
    // Two equal fields go in so that the removal has something to act on. Sorting has to come
    // first, because only neighbours are compared.
    innerItem.report.Jobs.front()->UserFields = { Field(3, "Mine", "m"), Field(3, "Mine", "m") };
    inner->CompleteReport(innerItem);
    EXPECT_EQ(OperationIds(innerItem), (std::vector<std::string> { "copyOp", "x" })) << "no operation twice";
    EXPECT_EQ(innerItem.report.Jobs.front()->UserFields.size(), 2u) << "sorted, equal neighbours dropped";
    entry = Entry(innerItem, "K1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Keys(entry->EntityInformation), (std::vector<std::string> { "Slot=1" }));
    // The entry refers to the copy's record, not to that of the inner workflow, although the inner
    // one has a record and its report flag set.
    EXPECT_EQ(entry->Workflow, copy->GetWorkflowRecord());

    // A computer-level sub-workflow after a drive-level one.
    auto illegal = std::make_shared<MainWorkflow>(copy.get(), &host);
    // No SetPerDevice was called on this workflow, so it counts as computer-level below a
    // drive-level parent. The case is logged and the job receives no entity information.
    ReportingOperation illegalItem = ItemReport("ILLEGAL", { "i" });
    illegal->CompleteReport(illegalItem);
    EXPECT_TRUE(log.Contains("Encountered an illegal workflow scenario where a device-level workflow was followed by "
                             "a system-level sub-workflow"));
    EXPECT_TRUE(illegalItem.report.Jobs.front()->EntityInformation.empty());

    // A computer-level sub-workflow whose parent's report has no job.
    MainWorkflow bare { &host };
    // Has a UUID but no job, so the parent does own a report, yet there is no first job to copy
    // from. The completion must notice that, log it and leave the item's operations as they were.
    ReportingOperation jobless;
    jobless.uuid = "JOBLESS";
    bare.SetReportingOperation(jobless);
    auto orphan = std::make_shared<MainWorkflow>(&bare, &host);
    ReportingOperation orphanItem = ItemReport("ORPHAN", { "o" });
    orphan->CompleteReport(orphanItem);
    EXPECT_TRUE(log.Contains("Somehow an incomplete report given from our parent workflow"));
    EXPECT_TRUE(log.Contains("Cannot add parent system-level Entity and Workflow information to our system-level "
                             "sub-workflow report"));
    EXPECT_EQ(OperationIds(orphanItem), (std::vector<std::string> { "o" }));
}

TEST_F(WorkflowReportTest, ReportsForReportStepsAreMadeOnceAndKept)
{
    // Without createIfMissing a report is built that the workflow does not keep.
    const ReportingOperation loose = root.GetReportingOperation(false);
    EXPECT_TRUE(loose.uuid.empty());
    ASSERT_EQ(loose.report.Jobs.size(), 1u);
    // Asked again because the first call could have stored its report; the UUID is still empty, so
    // nothing was kept.
    EXPECT_TRUE(root.GetReportingOperation(false).uuid.empty());

    const ReportingOperation made = root.GetReportingOperation(true);
    EXPECT_FALSE(made.uuid.empty());
    EXPECT_EQ(made.report.Jobs.front()->Number, -1);
    EXPECT_EQ(made.report.Jobs.front()->Action, 4);
    // A newly made report is announced to the host once. The second request returns the same UUID
    // and adds nothing.
    ASSERT_EQ(host.AddedReports().size(), 1u);
    EXPECT_EQ(host.AddedReports().front().uuid, made.uuid);
    EXPECT_EQ(root.GetReportingOperation(true).uuid, made.uuid);
    EXPECT_EQ(host.AddedReports().size(), 1u);
    // A sub-workflow of the same level reads its parent's.
    auto sub = std::make_shared<MainWorkflow>(&root, &host);
    EXPECT_EQ(sub->GetReportingOperation(true).uuid, made.uuid);
}

TEST_F(WorkflowReportTest, JobForTheEditorAndPublishing)
{
    LogCapture log;
    root.GetCustomFieldStore()->LoadConfiguredFields({ Field(1, "Technician", "Ann") }, {});
    // There is no report yet, so the job is made on the spot, with number -1 and the configured
    // fields filled in.
    const auto fresh = root.GetJobFromReport();
    EXPECT_EQ(fresh->Number, -1);
    ASSERT_EQ(fresh->UserFields.size(), 1u);
    EXPECT_TRUE(log.Contains("GetJobFromReport was called from a workflow item other than 'Custom Field Editor'"));

    root.UpdateReport(ItemReport("OWN", { "op" }));
    const auto shared = root.GetJobFromReport();
    // Written through the returned pointer and read back from the report below, which works only
    // if the job is shared and not copied.
    shared->Number = 12;
    EXPECT_EQ(root.GetReportingOperation().report.Jobs.front()->Number, 12) << "the editor's job is the report's";

    root.CompleteOwnReport(true);
    ASSERT_EQ(host.UpdatedReports().size(), 1u);
    EXPECT_EQ(host.UpdatedReports().front().uuid, "OWN");
    // A workflow without a report of its own publishes nothing.
    MainWorkflow empty { &host };
    // The count of updates stays at 1 from the publishing before.
    empty.CompleteOwnReport(true);
    EXPECT_EQ(host.UpdatedReports().size(), 1u);
}

TEST_F(WorkflowReportTest, MdmStatusGoesToTheInventoryAndTheReport)
{
    // The status is also written into the own report, so one has to exist first.
    root.UpdateReport(ItemReport("OWN", { "op" }));
    root.SetMdmEnrollmentStatus(3, "2026-12-19T12:00:00Z");
    EXPECT_EQ(Common::Hardware::HardwareInfo::Instance().GetComputer().MDM, 3);
    EXPECT_EQ(Common::Hardware::HardwareInfo::Instance().GetComputer().MDMTimestamp, "2026-12-19T12:00:00Z");
    // Read back through the workflow, so this checks the report's own copy of the values and not
    // the inventory again.
    const auto computer = root.GetReportingOperation().report.Hardware.Computer;
    EXPECT_EQ(computer.MDM, 3);
    EXPECT_EQ(computer.MDMTimestamp, "2026-12-19T12:00:00Z");
}

TEST_F(WorkflowReportTest, CustomFieldsOfTheWorkflow)
{
    LogCapture log;
    Options options;
    UserField choice = Field(1, "Grade", "");
    // Turns the field into a choice from a list; these are the properties that later values for
    // the same name are compared with.
    choice.IsTextField = false;
    choice.PromptOptions = { "A", "B" };
    root.GetCustomFieldStore()->LoadConfiguredFields({ choice }, {});
    // "A" is one of the allowed options, yet the call is logged as a clash: the field's properties
    // count, not the value.
    root.SetDeviceCustomField("Grade", "A");
    EXPECT_TRUE(log.Contains("Custom field Grade already exists and has different properties!"));
    root.AddCustomField(Field(5, "Grade", "x"));
    // The count includes the message from the call before, so each of the two calls logged one.
    EXPECT_EQ(log.Count("already exists and has different properties!"), 2);

    root.UpdateReport(ItemReport("OWN", { "op" }));
    root.SetDeviceCustomField("Seal", "S1");
    EXPECT_EQ(root.GetDeviceCustomField("Seal"), "S1");
    const auto fields = root.GetReportingOperation().report.Jobs.front()->UserFields;
    // Grade and Seal. No further UpdateReport is called, so setting the field must have refreshed
    // the job.
    EXPECT_EQ(fields.size(), 2u) << "the report is refreshed with the new field";
    EXPECT_EQ(root.GetUsedCustomFieldIndices().size(), 2);

    // Edited fields are filed and the configured ones published.
    UserField edited = choice;
    // A copy of the configured field with only its value changed, so its properties still match
    // the stored ones.
    edited.Value = "B";
    root.ApplyEditedCustomFields({ edited });
    ASSERT_EQ(host.Published().size(), 1u);
    // One field is published although the store also holds Seal, which was never configured.
    ASSERT_EQ(host.Published().front().size(), 1u);
    EXPECT_EQ(host.Published().front().front().Value, "B");

    // The options replace the store's content, but never under a parent.
    auto sub = std::make_shared<MainWorkflow>(&root, &host);
    // These options hold no custom fields. Called on a sub-workflow they leave the store alone,
    // while the same call on the root empties it and Seal then reads as an empty string.
    sub->UpdateCustomFields(options);
    EXPECT_EQ(root.GetDeviceCustomField("Seal"), "S1");
    root.UpdateCustomFields(options);
    EXPECT_EQ(root.GetDeviceCustomField("Seal"), "");
}

// A run of a workflow over drives, as the back end starts it.
void RunOnPool(MainWorkflow& workflow)
{
    // Set before the signal, as the run is started from the pending state.
    workflow.SetState(MainWorkflow::PendingStart);
    // The workflow is captured by reference and the callers read its state right afterwards, so
    // the run has to be over when this call returns.
    OnPoolThread([&workflow] {
        emit workflow.RunWorkflow();
    });
}

TEST_F(WorkflowReportTest, ItemsByEntityAfterRuns)
{
    // Must exist before the documents are parsed, or "Scripted step" would be taken for an unknown
    // type. It lasts until the end of the test.
    ScriptedStep::Registration scripted;
    Common::Hardware::HardwareInfo::Instance().SetGatherer([] {
        Common::DataStructs::Hardware hardware;
        hardware.Computer.EntityId = 41;
        return hardware;
    });
    // The gatherer is only a source; the refresh is what brings entity id 41 into the inventory.
    Common::Hardware::HardwareInfo::Instance().Refresh();
    // The common tail of both documents: item 1 leads to item 2, and -1 ends the run. Each
    // document puts its own item 0 in front.
    const std::string objects = R"({"item_id":1,"itemType":"Scripted step","succeed":true,"itemAtOk":2},
        {"item_id":2,"itemType":"Finalize","itemAtOk":-1})";

    root.BuildFromText(R"({"name":"Booted run","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted",)"
                       R"("itemAtOk":1},)"
                           + objects + "]}",
                       "Booted run");
    ASSERT_TRUE(root.IsValid());
    RunOnPool(root);
    EXPECT_EQ(root.GetState(), MainWorkflow::Succeeded);
    auto items = root.GetItemsByEntity();
    // A computer-level run files its three items, 0, 1 and 2, under a single entity, the computer.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.begin()->first, Common::Hardware::HardwareInfo::Instance().GetComputer().EntityId);
    EXPECT_EQ(items.begin()->second.size(), 3u);

    MainWorkflow master { &host };
    master.BuildFromText(R"({"name":"Per drive","startItem":"Connected","objects":[{"item_id":0,)"
                         R"("itemType":"Connected","itemAtOk":1},)"
                             + objects + "]}",
                         "Per drive");
    ASSERT_TRUE(master.IsValid());
    std::vector<std::shared_ptr<MemoryDevice>> drives;
    for (int i = 0; i < 2; ++i) {
        drives.push_back(std::make_shared<MemoryDevice>(64));
        drives.back()->GetStorageDevice().UUID = "DRIVE-" + std::to_string(i);
        drives.back()->GetStorageDevice().EntityId = 100 + i;
        // Drives are announced before the run starts, so that both take part in it.
        master.OnDeviceUpdated(drives.back());
    }
    RunOnPool(master);
    EXPECT_EQ(master.GetState(), MainWorkflow::Succeeded);
    items = master.GetItemsByEntity();
    ASSERT_EQ(items.size(), 2u);
    // The map is ordered by entity id, so the first and last keys are 100 and 101 whichever drive
    // finished first.
    EXPECT_EQ(items.begin()->first, 100);
    EXPECT_EQ(items.rbegin()->first, 101);
    for (const auto& [entity, blobs] : items) {
        ASSERT_EQ(blobs.size(), 3u);
        // Each drive has its own three blobs in the order they ran, so index 1 is the scripted
        // step.
        EXPECT_EQ(blobs[1]->Type, "Scripted step");
    }
    // The inventory outlives the test, so the made-up computer must not stay behind as its source.
    Common::Hardware::HardwareInfo::Instance().SetGatherer({});
}

TEST_F(WorkflowReportTest, TheEndOfARunPublishesTheOwnReport)
{
    ScriptedStep::Registration scripted;
    root.BuildFromText(R"({"name":"Booted run","startItem":"Booted","reportToXml":true,"objects":[)"
                       R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)"
                       R"({"item_id":1,"itemType":"Finalize","itemAtOk":-1}]})",
                       "Booted run");
    // The run has no step that brings a report, and a workflow without one publishes nothing, so
    // it is supplied here.
    root.UpdateReport(ItemReport("OWN", { "op" }));
    RunOnPool(root);
    // CompleteOwnReport is not called by the test; the one update comes from the end of the run.
    ASSERT_EQ(host.UpdatedReports().size(), 1u);
    const auto job = host.UpdatedReports().front().report.Jobs.front();
    ASSERT_NE(job->Workflow, nullptr);
    // One blob for each of the two items. The record is present because the document sets
    // reportToXml.
    EXPECT_EQ(job->Workflow->Blobs.size(), 2u);
}

} // namespace
