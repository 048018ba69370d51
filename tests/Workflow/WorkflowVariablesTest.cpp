#include "Workflow/MainWorkflow.h"
#include "Workflow/Utils/ExpressionParser.h"
#include "Workflow/Utils/ExpressionParts.h"
#include "Workflow/Utils/TextReferences.h"

#include "Device/DeviceManager.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"

#include "support/EraseTestDrives.h"
#include "support/LogCapture.h"
#include "support/ScriptedWorkflowHost.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

using Workflows::MainWorkflow;
using Mode = Workflows::MainWorkflow::ReferenceMode;

namespace {

QJsonObject SmartAttribute(int id, qint64 raw)
{
    return { { "id", id }, { "flags", 0x33 }, { "value", 100 }, { "worst", 100 }, { "threshold", 10 }, { "raw", raw } };
}

// Two drives of the device layer, probed once for the whole suite: a SATA SSD whose
// SMART data holds the remapped and uncorrectable counts, and an NVMe SSD.
class Drives {
public:
    Drives()
    {
        QJsonObject ssd = EraseTestDrives::Entry(EraseTestDrives::Kind::AtaSsd, 0);
        ssd.insert("smart",
                   QJsonObject { { "attributes", QJsonArray { SmartAttribute(5, 12), SmartAttribute(198, 3) } } });
        StorageDrives::Set(machine, QJsonArray { ssd, EraseTestDrives::Entry(EraseTestDrives::Kind::NvmeSsd, 1) });
        manager.RegisterDeviceUpdatedCallback([this](device_ptr_t device) {
            std::lock_guard<std::mutex> guard(lock);
            (device->GetStorageDevice().MediaType == 3 ? nvme : sata) = device;
        });
        manager.StartActiveScanning(true);
    }

    TestMachine machine;
    std::mutex lock;
    device_ptr_t sata;
    device_ptr_t nvme;
    DeviceManager manager;
};

Drives* drives = nullptr;

// The family of one run, built by hand: the root, a computer-level sub-workflow in it,
// two drive-level copies under that, and a copy of the outermost workflow, which has
// no parent.
class WorkflowVariablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        drives = new Drives;
        Common::Hardware::HardwareInfo::Instance().SetGatherer([] {
            Common::DataStructs::Hardware hardware;
            hardware.Computer.Manufacturer = "Fabrikant";
            hardware.Computer.Model = "Tower 7";
            hardware.Computer.EntityId = 41;
            return hardware;
        });
        Common::Hardware::HardwareInfo::Instance().Refresh();
    }

    static void TearDownTestSuite()
    {
        Common::Hardware::HardwareInfo::Instance().SetGatherer({});
        delete drives;
        drives = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(drives->sata && drives->nvme) << "the drives were not probed";
        sub = std::make_shared<MainWorkflow>(&root, &host);
        copyA = std::make_shared<MainWorkflow>(sub.get(), &host);
        copyA->SetPerDevice(drives->sata->GetUuid(), drives->sata);
        copyB = std::make_shared<MainWorkflow>(sub.get(), &host);
        copyB->SetPerDevice(drives->nvme->GetUuid(), drives->nvme);
        outerCopy = std::make_shared<MainWorkflow>(nullptr, &host);
        outerCopy->SetPerDevice(drives->nvme->GetUuid(), drives->nvme);
    }

    // Runs the work of each copy on a thread of its own, as per-drive copies run.
    void OnCopyThreads(const std::function<void(MainWorkflow&)>& work)
    {
        std::thread a([&] {
            work(*copyA);
        });
        std::thread b([&] {
            work(*copyB);
        });
        a.join();
        b.join();
    }

    ScriptedWorkflowHost host;
    MainWorkflow root { &host };
    std::shared_ptr<MainWorkflow> sub;
    std::shared_ptr<MainWorkflow> copyA;
    std::shared_ptr<MainWorkflow> copyB;
    std::shared_ptr<MainWorkflow> outerCopy;
};

TEST_F(WorkflowVariablesTest, EachNameLivesInItsHome)
{
    OnCopyThreads([](MainWorkflow& copy) {
        const QString own = QString::fromStdString(copy.GetDeviceKey());
        copy.SetVariable("own", own);
        copy.SetVariable(copy.GetDevice()->GetStorageDevice().MediaType == 3 ? "G_nvme" : "g_sata", own);
    });
    sub->SetVariable("fromSub", "s");
    outerCopy->SetVariable("G_outer", "o");

    const QString a = QString::fromStdString(copyA->GetDeviceKey());
    const QString b = QString::fromStdString(copyB->GetDeviceKey());
    struct Row {
        MainWorkflow* reader;
        QString name;
        QString expected;
    };
    const Row rows[] = {
        // A copy keeps its own names.
        { copyA.get(), "own", a },
        { copyB.get(), "own", b },
        { sub.get(), "own", "" },
        { &root, "own", "" },
        // "G_" in either letter case goes to the computer level, which is the root's.
        { copyA.get(), "G_nvme", b },
        { copyB.get(), "g_sata", a },
        { &root, "G_nvme", b },
        { sub.get(), "g_sata", a },
        // The prefix is passed on in any case, but the name itself compares exactly.
        { copyA.get(), "g_NVME", "" },
        { copyB.get(), "G_SATA", "" },
        // A computer-level sub-workflow keeps nothing of its own.
        { &root, "fromSub", "s" },
        { copyA.get(), "fromSub", "" },
        // A copy of the outermost workflow has no parent: its "G_" names stay in it.
        { outerCopy.get(), "G_outer", "o" },
        { &root, "G_outer", "" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.reader->GetVariable(row.name), row.expected) << row.name.toStdString();
}

TEST_F(WorkflowVariablesTest, SecretValuesResolveForRequestsAndStayOffDisplays)
{
    copyA->SetVariable("pin", "8642", true);
    copyA->SetVariable("copied", "<SECUREVARIABLE pin>");
    copyA->SetVariable("plain", "visible");
    struct Row {
        std::string kind;
        std::string name;
        std::string request;
        std::string display;
    };
    const Row rows[] = {
        { "SECUREVARIABLE", "pin", "8642", "" },
        { "securevariable", "pin", "8642", "" },
        { "VARIABLE", "pin", "8642", "" },
        { "SecureVariable", "plain", "visible", "" },
        { "VARIABLE", "plain", "visible", "visible" },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(copyA->ResolveVariable(row.kind, row.name, Mode::Request), row.request) << row.kind << row.name;
        EXPECT_EQ(copyA->ResolveVariable(row.kind, row.name, Mode::Display), row.display) << row.kind << row.name;
    }
    EXPECT_EQ(copyA->ReplaceVariables("PIN: <VARIABLE copied>.", false, Mode::Request), "PIN: 8642.");
    EXPECT_EQ(copyA->ReplaceVariables("PIN: <VARIABLE copied>.", false, Mode::Display), "PIN: .");
    EXPECT_EQ(copyA->LogForm("pin", "8642"), "<REDACTED>");
    EXPECT_EQ(copyA->LogForm("plain", "visible"), "visible");
    // A later plain write does not make a secret name showable.
    copyA->SetVariable("pin", "1111");
    EXPECT_EQ(copyA->ResolveVariable("VARIABLE", "pin", Mode::Display), "");
}

TEST_F(WorkflowVariablesTest, EntityInfosMoveToTheEndAndAreListedLastFirst)
{
    std::vector<std::tuple<std::string, QString, QString>> forDevice;
    std::vector<std::pair<QString, QString>> forComputer;
    std::mutex seen;
    for (MainWorkflow* workflow : { copyA.get(), copyB.get() })
        QObject::connect(
            workflow, &MainWorkflow::UpdateEntityInfoForDevice, workflow,
            [&](device_key_t key, QString name, QString value) {
                std::lock_guard<std::mutex> guard(seen);
                forDevice.emplace_back(key, name, value);
            },
            Qt::DirectConnection);
    QObject::connect(
        &root, &MainWorkflow::UpdateEntityInfo, &root,
        [&](QString name, QString value) {
            forComputer.emplace_back(name, value);
        },
        Qt::DirectConnection);
    // The root's report is refreshed with the computer's entity infos.
    Reporting::ReportingOperation own;
    own.uuid = "ROOT-REPORT";
    own.report.Jobs.push_back(std::make_shared<Common::DataStructs::Job>());
    root.SetReportingOperation(own);

    OnCopyThreads([](MainWorkflow& copy) {
        copy.SetEntityInfo("Status", "one");
        copy.SetEntityInfo("Bay", QString::fromStdString(copy.GetDeviceKey()));
        copy.SetEntityInfo("Status", "two");
    });
    sub->SetEntityInfo("Batch", "b1");

    for (MainWorkflow* copy : { copyA.get(), copyB.get() }) {
        const auto records = copy->GetEntityInfoRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].Key, "Status");
        EXPECT_EQ(records[0].Value, "two");
        EXPECT_EQ(records[0].Type, "string");
        EXPECT_EQ(records[1].Key, "Bay");
        EXPECT_EQ(copy->GetEntityInfo("Status"), "two");
        EXPECT_EQ(copy->GetEntityInfo("Batch"), "") << "a copy keeps its own entity infos";
    }
    EXPECT_EQ(forDevice.size(), 6u);
    EXPECT_EQ(std::count(forDevice.begin(), forDevice.end(),
                         std::make_tuple(copyA->GetDeviceKey(), QString("Status"), QString("two"))),
              1);
    // The sub-workflow's infos live in the root; its own records are empty.
    EXPECT_EQ(sub->GetEntityInfo("Batch"), "b1");
    EXPECT_TRUE(sub->GetEntityInfoRecords().empty());
    ASSERT_EQ(root.GetEntityInfoRecords().size(), 1u);
    EXPECT_EQ(forComputer, (std::vector<std::pair<QString, QString>> { { "Batch", "b1" } }));
    const auto job = root.GetReportingOperation().report.Jobs.front();
    ASSERT_EQ(job->EntityInformation.size(), 1u);
    EXPECT_EQ(job->EntityInformation[0].Key, "Batch");
    EXPECT_TRUE(host.UpdatedReports().empty()) << "a refresh publishes nothing";
}

TEST_F(WorkflowVariablesTest, ResolveVariableKnowsEveryKindInAnyCase)
{
    root.GetCustomFieldStore()->LoadConfiguredFields({}, {});
    ASSERT_TRUE(root.GetCustomFieldStore()->SetValue("Technician", "Ann", ""));
    ASSERT_TRUE(root.GetCustomFieldStore()->SetValue("Seal", "S-A", copyA->GetDeviceKey()));
    copyA->SetEntityInfo("Shelf", "3");
    copyA->SetVariable("count", "7");
    copyA->SetVariable("ERASURE_PROGRESS", "42.50");
    copyA->SetVariable("G_batch", "B9");
    const auto& sataRecord = drives->sata->GetStorageDevice();
    const auto& nvmeRecord = drives->nvme->GetStorageDevice();
    ASSERT_EQ(sataRecord.MediaType, 1);
    ASSERT_EQ(nvmeRecord.MediaType, 3);

    struct Row {
        MainWorkflow* workflow;
        std::string kind;
        std::string name;
        std::string expected;
    };
    const Row rows[] = {
        { copyA.get(), "ENTITYINFO", "Shelf", "3" },
        { copyA.get(), "entityInfo", "Shelf", "3" },
        { copyA.get(), "DeviceCustomField", "Seal", "S-A" },
        { copyB.get(), "DEVICECUSTOMFIELD", "Seal", "" },
        { copyA.get(), "devicecustomfield", "Technician", "Ann" },
        { &root, "DEVICECUSTOMFIELD", "Seal", "" },
        { copyA.get(), "variable", "count", "7" },
        { copyA.get(), "MyVariable", "count", "7" },
        { copyB.get(), "VARIABLE", "G_batch", "B9" },
        { copyA.get(), "DRIVEATTRIBUTES", "IS_SSD", "true" },
        { copyA.get(), "driveattributes", "is_nvme", "false" },
        { copyB.get(), "DriveAttributes", "IS_NVME", "true" },
        { copyB.get(), "DRIVEATTRIBUTES", "IS_SSD", "false" },
        { copyA.get(), "DRIVEATTRIBUTES", "REMAPPED_SECTOR_COUNT", "12" },
        { copyA.get(), "DRIVEATTRIBUTES", "Uncorrectable_Sector_Count", "3" },
        { copyA.get(), "DRIVEATTRIBUTES", "TEMPERATURE", "" },
        { sub.get(), "DRIVEATTRIBUTES", "IS_NVME", "" },
        { &root, "DRIVEATTRIBUTES", "IS_NVME", "" },
        { copyA.get(), "erasure_progress", "", "42.50" },
        { copyA.get(), "ERASURE_PROGRESS", "ignored", "42.50" },
        { &root, "MANUFACTURER", "", "Fabrikant" },
        { &root, "manufacturer", "any name", "Fabrikant" },
        { sub.get(), "Model", "", "Tower 7" },
        { &root, "MODEL", "x", "Tower 7" },
        { copyA.get(), "MODEL", "", sataRecord.Model },
        { copyB.get(), "model", "with a name", nvmeRecord.Model },
        { copyB.get(), "Manufacturer", "", drives->nvme->GetManufacturer() },
        { copyA.get(), "MANUFACTURER", "n", drives->sata->GetManufacturer() },
        { copyA.get(), "SOMETHINGELSE", "x", "" },
        { &root, "b", "", "" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.workflow->ResolveVariable(row.kind, row.name), row.expected) << row.kind << " " << row.name;
    EXPECT_FALSE(sataRecord.Model.empty());
}

TEST_F(WorkflowVariablesTest, ReplaceVariablesTable)
{
    copyA->SetVariable("name", "Ann Lee");
    copyA->SetVariable("path", "a b/c");
    copyA->SetVariable("inner", "<VARIABLE name>!");
    copyA->SetVariable("html", "&lt;VARIABLE name&gt;");
    struct Row {
        std::string text;
        bool percentEncode;
        std::string expected;
    };
    const Row rows[] = {
        { "Hello <VARIABLE name>.", false, "Hello Ann Lee." },
        { "Hello < VARIABLE   name  >.", false, "Hello Ann Lee." },
        { "<b>bold</b> <VARIABLE name>", false, "bold</b> Ann Lee" },
        { "1 < 2 and 3 > 2", false, "1  2" },
        { "a <VARIABLE name\n> b", false, "a Ann Lee b" },
        { "two <VARIABLE name> <VARIABLE path>", false, "two Ann Lee a b/c" },
        { "q=<VARIABLE path>&n=<VARIABLE name>", true, "q=a%20b%2Fc&n=Ann%20Lee" },
        { "nested <VARIABLE inner>", false, "nested Ann Lee!" },
        { "<!doctype html><p>&lt;VARIABLE name&gt; <VARIABLE name></p>", false,
          "<!doctype html><p>Ann Lee <VARIABLE name></p>" },
        { "<!DOCTYPE HTML>&lt;VARIABLE inner&gt;|&lt;ERASURE_PROGRESS&gt;|&lt;VARIABLE html&gt;", false,
          "<!DOCTYPE HTML><VARIABLE name>!||Ann Lee" },
        { "no references at all", false, "no references at all" },
        { "", false, "" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(copyA->ReplaceVariables(row.text, row.percentEncode), row.expected) << row.text;
}

TEST_F(WorkflowVariablesTest, SelfReferenceStopsWithTheWarning)
{
    copyA->SetVariable("loop", "<VARIABLE loop>x");
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    const std::string result = copyA->ReplaceVariables("start <VARIABLE loop>", false);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(log.Contains("Reference substitution stopped after 10000 replacements"));
    EXPECT_EQ(result.rfind("start <VARIABLE loop>", 0), 0u);
    EXPECT_EQ(std::count(result.begin(), result.end(), 'x'), 10000);
    // A value that doubles the text meets the size bound instead.
    copyA->SetVariable("grow", QStringLiteral("<VARIABLE grow>") + QString(2000, 'y'));
    const std::string grown = copyA->ReplaceVariables("<VARIABLE grow>", false);
    EXPECT_LE(grown.size(), Workflows::Utils::MaxSubstitutedTextBytes);
    EXPECT_GT(grown.size(), Workflows::Utils::MaxSubstitutedTextBytes - 2100);
    EXPECT_EQ(log.Count("Reference substitution stopped after"), 2);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(WorkflowVariablesTest, LongTextWithThousandsOfReferences)
{
    copyA->SetVariable("v", "value");
    std::string text;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string filler(90, i % 2 ? 'a' : '<');
        const char* end = i % 3 ? "\n" : " ";
        text.append(filler).append("<VARIABLE v>").append(end);
        expected.append(filler).append("value").append(end);
    }
    text += std::string(200 * 1024 - std::min<std::size_t>(text.size(), 200 * 1024), '.');
    expected += std::string(text.size() - expected.size() - 7 * 2000, '.');
    ASSERT_GE(text.size(), 200u * 1024u);
    EXPECT_EQ(copyA->ReplaceVariables(text, false), expected);
    const std::string html = "<!DOCTYPE html>" + std::string(200 * 1024, '&') + "&lt;VARIABLE v&gt;";
    EXPECT_EQ(copyA->ReplaceVariables(html, false), "<!DOCTYPE html>" + std::string(200 * 1024, '&') + "value");
}

TEST_F(WorkflowVariablesTest, ExpressionReferencesAreReplacedOnce)
{
    copyA->SetVariable("n", "4");
    copyA->SetVariable("word", "<VARIABLE n>");
    bool error = false;
    QString message;
    auto parsed = Workflows::Utils::ExpressionParser::ParseExpression("<VARIABLE word> + 1 == 5", error, message);
    ASSERT_FALSE(error) << message.toStdString();
    copyA->ReplaceVariablesInExpression(parsed->GetParts());
    EXPECT_EQ(parsed->Evaluate()->ToString(true), "Boolean:true");
}

TEST_F(WorkflowVariablesTest, ReportPathsReadTheGeneratedReport)
{
    Reporting::ReportingOperation own;
    own.uuid = "OWN";
    own.report.Hardware.StorageDevices = { drives->sata->GetStorageDevice(), drives->nvme->GetStorageDevice() };
    root.SetReportingOperation(own);
    const std::string serial0 = drives->sata->GetStorageDevice().Serial;
    const std::string serial1 = drives->nvme->GetStorageDevice().Serial;
    ASSERT_FALSE(serial0.empty());
    EXPECT_EQ(root.ResolveVariable("REPORTPATH", "corvane_data.corvane_hardware_report.disks.disk[0].serial"), serial0);
    EXPECT_EQ(root.ResolveVariable("reportpath", "corvane_data.corvane_hardware_report.disks.disk[1].serial"), serial1);
    EXPECT_EQ(root.ReplaceVariables("<REPORTPATH corvane_data.corvane_hardware_report.disks.disk.serial>", false),
              serial0);
    EXPECT_EQ(root.ResolveVariable("REPORTPATH", "corvane_data.corvane_hardware_report.disks.disk[2].serial"), "");
}

TEST_F(WorkflowVariablesTest, ManyThreadsOfMixedCallsEndWithoutDeadlock)
{
    Reporting::ReportingOperation own;
    own.uuid = "ROOT";
    own.report.Jobs.push_back(std::make_shared<Common::DataStructs::Job>());
    root.SetReportingOperation(own);
    std::vector<std::thread> threads;
    QElapsedTimer clock;
    clock.start();
    for (int t = 0; t < 8; ++t) {
        MainWorkflow* workflow = t % 4 == 0 ? copyA.get() : t % 4 == 1 ? copyB.get() : t % 4 == 2 ? sub.get() : &root;
        threads.emplace_back([workflow, t] {
            for (int i = 0; i < 10000; ++i) {
                const QString name = QStringLiteral("%1_%2").arg(i % 2 ? "G" : "own").arg(i % 7);
                switch (i % 6) {
                case 0:
                    workflow->SetVariable(name, QString::number(i));
                    break;
                case 1:
                    workflow->GetVariable(name);
                    break;
                case 2:
                    if (i % 60 == 2)
                        workflow->SetEntityInfo(QStringLiteral("e%1").arg(t), QString::number(i));
                    else
                        workflow->GetEntityInfo(QStringLiteral("e%1").arg(t));
                    break;
                case 3:
                    workflow->SetDeviceCustomField(QStringLiteral("f%1").arg(i % 5), std::to_string(i));
                    break;
                case 4:
                    workflow->GetReportingOperation(false);
                    break;
                default:
                    workflow->ResolveVariable("DEVICECUSTOMFIELD", "f1");
                    break;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_LT(clock.elapsed(), 120000);
    EXPECT_FALSE(root.GetReportingOperation().report.Jobs.front()->UserFields.empty());
}

} // namespace
