#include "eraser/Controller.h"

#include "Workflow/MainWorkflow.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"

#include "support/controller/ControllerRig.h"
#include "support/EraseTestDrives.h"
#include "support/MediumReadBack.h"
#include "support/SignedXmlCheck.h"
#include "support/StandInPortal.h"
#include "support/StorageDrives.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

using EraseTestDrives::Kind;
using Workflows::MainWorkflow;

namespace {

const char* const createA5 = R"({"item_id":1,"itemType":"Create Custom Erasure","customErasureName":"A5 once",)"
                             R"("customErasure":[{"patternType":"static","pattern":"A5"}],)"
                             R"("setCustomErasureNameToVariable":"<VARIABLE std>","itemAtOk":2})";

const QString EndToEndSigningKey = QStringLiteral(QM_BINARY_DIR "/secrets/public/ReportSigningKey.pem");

// A report stick with one FAT32 volume at E:; the tag file a test puts on it keeps the
// stick out of every erasure and makes it the removable destination.
QJsonObject TaggedStick(int number)
{
    constexpr qint64 MiB = 1024 * 1024;
    const QJsonObject partition { { "offset", MiB },
                                  { "length", 8 * MiB },
                                  { "volumeGuid", "{7e5a0000-0000-4000-8000-0000000000e0}" },
                                  { "letters", QJsonArray { "E" } },
                                  { "fileSystem", "FAT32" } };
    return QJsonObject { { "number", number },     { "personality", "usb-generic" },
                         { "bus", "usb" },         { "model", "Report Stick" },
                         { "serial", "RSTICK01" }, { "sizeBytes", 16 * MiB },
                         { "removable", true },    { "partitions", QJsonArray { partition } } };
}

// The report files below a folder, by extension.
QStringList FilesBelow(const QString& folder, const QString& extension)
{
    QStringList found;
    QDirIterator it(folder, { "*." + extension }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

// A saved report file's text, checked on the way: well formed to xmllint and signed
// with the report key.
QByteArray SignedReport(const QString& path)
{
    const ToolRun lint = ToolRun::Of(QStringLiteral("xmllint"), { QStringLiteral("--noout"), path });
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray xml = file.readAll();
    EXPECT_TRUE(SignedXmlCheck::Verifies(xml, EndToEndSigningKey));
    return xml;
}

// The real Controller on a test machine whose drives hold their original content; the
// workflow file is the run's, built and started as the Controller does: the build
// signal from a pool task, then the run on another.
class WorkflowErasureEndToEndTest : public ::testing::Test {
protected:
    // Drives of kinds numbered from 0, then the other entries (such as a stick) after them.
    void Start(const std::vector<Kind>& kinds, const std::string& workflowText,
               const std::vector<std::string>& extraTokens = {}, const QJsonArray& otherDrives = {})
    {
        ASSERT_TRUE(machine.WriteFile("run.m3tson", QByteArray::fromStdString(workflowText)));
        std::vector<std::string> tokens { "--operating-mode=zkp",
                                          "--zkp-workflow=" + machine.Path("run.m3tson").toStdString() };
        tokens.insert(tokens.end(), extraTokens.begin(), extraTokens.end());
        StartController(kinds, tokens, otherDrives);
        if (HasFatalFailure())
            return;
        BuildWith([this] {
            emit workflow->Build();
        });
    }

    void StartController(const std::vector<Kind>& kinds, std::vector<std::string> tokens,
                         const QJsonArray& otherDrives = {})
    {
        QJsonArray entries;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, static_cast<int>(i)));
            entries.append(EraseTestDrives::Entry(kinds[i], static_cast<int>(i)));
        }
        for (const auto& other : otherDrives)
            entries.append(other);
        StorageDrives::Set(machine, entries, EraseTestDrives::kSpeedFactor);
        // No network adapter (the portal is reached on loopback all the same): the
        // Controller's own automatic start, which builds the workflow once a network is
        // up, stays out of the builds and runs the tests make. Without this file the
        // machine would have this computer's adapters.
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("adapters.json"), R"({"adapters": []})"));
        tokens.insert(tokens.begin(), "--raid-skip");
        rig = std::make_unique<ControllerRig>(tokens);
        // The workflow steps read the program's options.
        saved = Options::Global();
        Options::Global() = rig->options;
        rig->services.options = &Options::Global();
        // The machine's own inventory, which every report's hardware section is taken from.
        rig->services.inventory = &Common::Hardware::HardwareInfo::Instance();
        Controller& controller = rig->Make();
        controller.Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller.IsReady() && controller.GetDevices().size() == std::size_t(entries.size());
        }));
        workflow = controller.GetMainWorkflow();
    }

    template <typename BuildSignal>
    void BuildWith(BuildSignal emitBuild)
    {
        QFuture<void> build = QtConcurrent::run(emitBuild);
        ASSERT_TRUE(WaitUntil([&] {
            return build.isFinished();
        }));
        ASSERT_TRUE(workflow->IsValid()) << workflow->GetErrorMessage().toStdString();
    }

    void TearDown() override
    {
        if (rig && rig->controller)
            rig->controller->Shutdown();
        rig.reset();
        Options::Global() = saved;
    }

    // Runs the built workflow to its end; false when it did not end in time.
    bool RunToEnd(std::chrono::seconds deadline = std::chrono::seconds(240))
    {
        workflow->SetState(MainWorkflow::PendingStart);
        QFuture<void> run = QtConcurrent::run([this] {
            emit workflow->RunWorkflow();
        });
        const bool ended = WaitUntil(
            [&] {
                return run.isFinished();
            },
            deadline);
        if (!ended)
            run.waitForFinished();
        return ended;
    }

    TestMachine machine;
    Options saved;
    std::unique_ptr<ControllerRig> rig;
    MainWorkflow* workflow = nullptr;
};

} // namespace

TEST_F(WorkflowErasureEndToEndTest, CustomStandardFromAVariableErasesTheWholeMedium)
{
    Start({ Kind::AtaSsd },
          std::string(R"({"name":"Unattended","startItem":"Booted","reportToXml":true,"objects":[)"
                      R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)")
              + createA5
              + R"(,{"item_id":2,"itemType":"Erase","erasureStandard":"variable",)"
                R"("getStandardFromVariable":"<VARIABLE std>","itemAtOk":9,"itemAtFail":-1},)"
                R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Succeeded) << workflow->GetErrorMessage().toStdString();
    ASSERT_NE(workflow->GetItem(2), nullptr);
    EXPECT_EQ(workflow->GetItem(2)->GetBlob()->Result, "success");
    EXPECT_TRUE(MediumReadBack::AllBytes(0, 0xA5));
    // The workflow's report holds the erasure with the custom standard's name.
    const auto report = workflow->GetReportingOperation();
    ASSERT_FALSE(report.report.Jobs.empty());
    ASSERT_EQ(report.report.Jobs.front()->Operations.size(), 1u);
    EXPECT_EQ(report.report.Jobs.front()->Operations.front()->WipeOperation->PatternName, "Custom: A5 once");
    EXPECT_EQ(report.report.Jobs.front()->Operations.front()->Result, 2);
}

TEST_F(WorkflowErasureEndToEndTest, AnUnregisteredCustomKeyTouchesNothing)
{
    Start({ Kind::AtaSsd },
          R"({"name":"Unattended","startItem":"Booted","objects":[)"
          R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)"
          R"({"item_id":1,"itemType":"Erase","erasureStandard":"custom_7","itemAtOk":9,"itemAtFail":-1},)"
          R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})");
    const MediumReadBack::Medium before = MediumReadBack::Read(0);
    ASSERT_TRUE(before.Ok()) << before.error.toStdString();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Failed);
    EXPECT_EQ(workflow->GetErrorMessage(), "The erasure standard has no passes for the target(s)!");
    EXPECT_TRUE(rig->controller->GetDeviceOperationManager().GetActiveDeviceIds().empty());
    EXPECT_TRUE(MediumReadBack::Unchanged(MediumReadBack::Read(0), before));
}

TEST_F(WorkflowErasureEndToEndTest, EachDrivesCopyPicksItsStandard)
{
    Start({ Kind::AtaHdd, Kind::NvmeSsd },
          std::string(R"({"name":"Per drive","startItem":"Connected","reportToXml":true,"objects":[)"
                      R"({"item_id":0,"itemType":"Connected","itemAtOk":1},)")
              + createA5
              + R"(,{"item_id":2,"itemType":"Condition","trueif":"<DRIVEATTRIBUTES IS_NVME> == true",)"
                R"("itemAtOk":3,"itemAtFail":4},)"
                R"({"item_id":3,"itemType":"Erase","erasureStandard":"variable",)"
                R"("getStandardFromVariable":"<VARIABLE std>","itemAtOk":9,"itemAtFail":-1},)"
                R"({"item_id":4,"itemType":"Erase","erasureStandard":"hmg_lower","itemAtOk":9,"itemAtFail":-1},)"
                R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Succeeded) << workflow->GetErrorMessage().toStdString();
    EXPECT_TRUE(MediumReadBack::AllBytes(0, 0x00));
    EXPECT_TRUE(MediumReadBack::AllBytes(1, 0xA5));

    // Each drive's entry in the reports the Controller holds carries the record of its
    // own copy: the steps that ran for it, the Erase step its Condition chose among them.
    std::map<std::string, int> chosenErase;
    for (const auto& [key, device] : rig->controller->GetDevices())
        chosenErase[key] = device->GetStorageDevice().DevicePath == MediumReadBack::DrivePath(1).toStdString() ? 3 : 4;
    ASSERT_EQ(chosenErase.size(), 2u);
    std::map<std::string, int> entriesWithRecord;
    for (const auto& [uuid, reporting] : rig->controller->GetReportingOperations()) {
        for (const auto& entry : reporting.report.Hardware.StorageDevices) {
            const auto chosen = chosenErase.find(entry.UUID);
            if (chosen == chosenErase.end() || !entry.Workflow)
                continue;
            ++entriesWithRecord[entry.UUID];
            SCOPED_TRACE(entry.DevicePath);
            EXPECT_EQ(entry.Workflow->Name, "Per drive");
            std::map<int, std::string> ran;
            for (const auto& blob : entry.Workflow->Blobs)
                ran[blob->ItemId] = blob->Result;
            const int other = chosen->second == 3 ? 4 : 3;
            for (const int id : { 0, 1, 2, chosen->second })
                EXPECT_TRUE(ran.count(id)) << "step " << id << " is missing from the record";
            EXPECT_FALSE(ran.count(other)) << "the other copy's Erase step is in this record";
            EXPECT_EQ(ran[chosen->second], "success");
        }
    }
    for (const auto& [key, erase] : chosenErase)
        EXPECT_GE(entriesWithRecord[key], 1) << "no report entry of drive " << key << " carries its workflow record";
}

TEST_F(WorkflowErasureEndToEndTest, ADriveRemovedMidErasureFailsItsStep)
{
    Start({ Kind::AtaHdd },
          R"({"name":"Unattended","startItem":"Booted","objects":[)"
          R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)"
          R"({"item_id":1,"itemType":"Erase","erasureStandard":"peter_gutmann","itemAtOk":9,"itemAtFail":-1},)"
          R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})");
    workflow->SetState(MainWorkflow::PendingStart);
    QFuture<void> run = QtConcurrent::run([this] {
        emit workflow->RunWorkflow();
    });
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !rig->controller->GetDeviceOperationManager().GetActiveDeviceIds().empty();
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return run.isFinished();
        },
        std::chrono::seconds(60)));
    run.waitForFinished();
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Failed);
    ASSERT_NE(workflow->GetItem(1), nullptr);
    EXPECT_EQ(workflow->GetItem(1)->GetBlob()->Result, "fail");
}

// Send Report hands the workflow's report to the stand-in portal over TLS; the XML the
// portal stored is well formed to xmllint and names the erasure the workflow ran.
TEST_F(WorkflowErasureEndToEndTest, SendReportStoresTheReportAtThePortal)
{
    TestCertificates certificates;
    QString error;
    const std::unique_ptr<StandInPortal> started
        = StandInPortal::StartTrusted(certificates, machine.Path(QStringLiteral("trust")), error);
    ASSERT_TRUE(started) << error.toStdString();
    StandInPortal& portal = *started;
    portal.AddAccount(QStringLiteral("reports"), QStringLiteral("rep-Secret-4"));

    Start({ Kind::AtaSsd },
          R"({"name":"Unattended","startItem":"Booted","objects":[)"
          R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)"
          R"({"item_id":1,"itemType":"Erase","erasureStandard":"hmg_lower","itemAtOk":2,"itemAtFail":-1},)"
          R"({"item_id":2,"itemType":"Send Report","itemAtOk":9,"itemAtFail":-1},)"
          R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})",
          { "--corvane-url=" + portal.HttpsUrl().toStdString(), "--corvane-username=reports",
            "--corvane-password=rep-Secret-4", "--corvane-validate-remote-certificate" });
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Succeeded) << workflow->GetErrorMessage().toStdString();
    ASSERT_NE(workflow->GetItem(2), nullptr);
    EXPECT_EQ(workflow->GetItem(2)->GetBlob()->Result, "success");

    QByteArray xml;
    for (const auto& upload : portal.Uploads())
        for (const auto& part : upload)
            if (part.name == "xmlReport")
                xml = part.body;
    ASSERT_FALSE(xml.isEmpty()) << "the portal stored no xmlReport";
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("report.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
    file.close();
    const ToolRun lint = ToolRun::Of(QStringLiteral("xmllint"), { QStringLiteral("--noout"), file.fileName() });
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    EXPECT_TRUE(xml.contains("HMG Infosec Standard 5, Lower Standard")) << xml.left(400).toStdString();
}

// An unattended computer-level run: a custom standard made by the workflow erases the SSD,
// Save Report puts the signed XML onto the tagged stick (which no step erases), and
// Finalize powers the machine off once.
TEST_F(WorkflowErasureEndToEndTest, BootedRunSavesItsSignedReportOntoTheStickAndPowersOff)
{
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/E/qm-report-tag"), "tag"));
    Start({ Kind::AtaSsd },
          std::string(R"({"name":"Unattended","startItem":"Booted","reportToXml":true,"objects":[)"
                      R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)")
              + createA5
              + R"(,{"item_id":2,"itemType":"Erase","erasureStandard":"variable",)"
                R"("getStandardFromVariable":"<VARIABLE std>","itemAtOk":3,"itemAtFail":-1},)"
                R"({"item_id":3,"itemType":"Save Report","destination":"USB","itemAtOk":9,"itemAtFail":-1},)"
                R"({"item_id":9,"itemType":"Finalize","systemShutdown":true,"itemAtOk":-1}]})",
          { "--removable-device-tag-name=qm-report-tag", "--report-file-types=x" }, { TaggedStick(1) });
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Succeeded) << workflow->GetErrorMessage().toStdString();
    for (const int id : { 1, 2, 3, 9 }) {
        ASSERT_NE(workflow->GetItem(id), nullptr);
        EXPECT_EQ(workflow->GetItem(id)->GetBlob()->Result, "success") << "step " << id;
    }
    EXPECT_TRUE(MediumReadBack::AllBytes(0, 0xA5));

    // Save Report's file, and the same report saved again with the whole run once the
    // workflow hands over its final record.
    const QString stick = machine.Path(QStringLiteral("drives/E"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return FilesBelow(stick, QStringLiteral("xml")).size() >= 2;
        },
        std::chrono::seconds(60)))
        << FilesBelow(stick, QStringLiteral("xml")).join(' ').toStdString();
    const QStringList reports = FilesBelow(stick, QStringLiteral("xml"));
    EXPECT_EQ(reports.size(), 2) << reports.join(' ').toStdString();
    const QString workflowEntry = QStringLiteral("//entries[@name='workflow'][entry[@name='name']='Unattended']");
    const QString blobs = workflowEntry + "/entries[@name='blobs']/entries[@name='blob']";
    int complete = 0;
    for (const QString& path : reports) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray xml = SignedReport(path);
        EXPECT_TRUE(xml.contains("Custom: A5 once")) << "the erasure's standard is in the report";

        // The workflow record lists every step that ran before the report was made: the
        // erasure done, the save running while its own file was made.
        const auto query = [&](const QString& xpath) {
            const ToolRun run = ToolRun::Of(QStringLiteral("xmllint"), { QStringLiteral("--xpath"), xpath, path });
            return run.exitCode == 0 ? QString::fromUtf8(run.out).trimmed() : QString();
        };
        EXPECT_EQ(query("count(" + workflowEntry + ")"), "1");
        const std::pair<int, const char*> steps[] = {
            { 0, "Booted" }, { 1, "Create Custom Erasure" }, { 2, "Erase" }, { 3, "Save Report" }, { 9, "Finalize" }
        };
        const bool whole = query("count(" + blobs + ")") == "5";
        for (const auto& [id, type] : steps) {
            if (id == 9 && !whole)
                continue;
            const QString blob = QStringLiteral("%1[entry[@name='item_id']='%2']").arg(blobs).arg(id);
            EXPECT_EQ(query("string(" + blob + "/entry[@name='type'])"), type) << "step " << id;
            if (id <= 2 || whole) {
                EXPECT_EQ(query("string(" + blob + "/entry[@name='result'])"), "success") << "step " << id;
            }
        }
        complete += whole ? 1 : 0;
    }
    EXPECT_EQ(complete, 1) << "the report saved after the run holds all five steps";

    // One power-off, no restart.
    const QStringList events = machine.Events();
    const auto count = [&](const QString& word) {
        return std::count_if(events.begin(), events.end(), [&](const QString& line) {
            return line.contains(QLatin1String("power")) && line.contains(word);
        });
    };
    EXPECT_EQ(count(QStringLiteral("shutdown")), 1) << events.join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("restart")), 0);
}

// The workflow generated from the words erasure and inventory has no report step: the
// automatic saving puts its report into the report folder.
TEST_F(WorkflowErasureEndToEndTest, TheGeneratedWorkflowsReportsLandInTheReportFolder)
{
    const QString folder = machine.Path(QStringLiteral("reports"));
    StartController({ Kind::AtaSsd },
                    { "--workflow=erasure,inventory", "--erasure-standard=hmg_lower", "--auto-save-reports",
                      "--report-file-types=x", "--report-directory=" + folder.toStdString() });
    if (HasFatalFailure())
        return;
    BuildWith([this] {
        emit workflow->BuildStatic({ "erasure", "inventory" });
    });
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Succeeded) << workflow->GetErrorMessage().toStdString();
    EXPECT_TRUE(MediumReadBack::AllBytes(0, 0x00));

    // The erasure's report, saved when the erasure finished and again by the inventory
    // step, which hands over the workflow's whole report.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return FilesBelow(folder, QStringLiteral("xml")).size() >= 2;
        },
        std::chrono::seconds(60)))
        << FilesBelow(folder, QStringLiteral("xml")).join(' ').toStdString();
    const QStringList reports = FilesBelow(folder, QStringLiteral("xml"));
    EXPECT_EQ(reports.size(), 2);
    for (const QString& path : reports) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray xml = SignedReport(path);
        EXPECT_TRUE(xml.contains("HMG Infosec Standard 5, Lower Standard"));
    }
}

// An unattended run over several drives (Erase, Save Report to the stick, Finalize): the
// save step and the save after the run each write one file of each type; the erasures keep
// their ids from one save to the next; the first save records the workflow as running, the
// last one its outcome.
TEST_F(WorkflowErasureEndToEndTest, EverySaveOfTheReportAgreesAndTheLastHasTheOutcome)
{
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/E/qm-report-tag"), "tag"));
    const std::vector<Kind> kinds { Kind::AtaSsd, Kind::NvmeSsd, Kind::SasHdd };
    Start(kinds,
          R"({"name":"Unattended","startItem":"Booted","reportToXml":true,"objects":[)"
          R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)"
          R"({"item_id":1,"itemType":"Erase","erasureStandard":"hmg_lower","itemAtOk":2,"itemAtFail":-1},)"
          R"({"item_id":2,"itemType":"Save Report","destination":"USB","itemAtOk":9,"itemAtFail":-1},)"
          R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})",
          { "--removable-device-tag-name=qm-report-tag", "--report-file-types=xjp" },
          { TaggedStick(static_cast<int>(kinds.size())) });
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Succeeded) << workflow->GetErrorMessage().toStdString();

    const QString stick = machine.Path(QStringLiteral("drives/E"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return FilesBelow(stick, QStringLiteral("xml")).size() >= 2
                && FilesBelow(stick, QStringLiteral("json")).size() >= 2
                && FilesBelow(stick, QStringLiteral("pdf")).size() >= 2;
        },
        std::chrono::seconds(60)))
        << QDir(stick).entryList(QDir::Files).join(' ').toStdString();
    for (const char* extension : { "xml", "json", "pdf" })
        EXPECT_EQ(FilesBelow(stick, QLatin1String(extension)).size(), 2)
            << extension << ": " << FilesBelow(stick, QLatin1String(extension)).join(' ').toStdString();

    // The second save's files take the first one's names with a number added.
    QStringList reports = FilesBelow(stick, QStringLiteral("xml"));
    std::sort(reports.begin(), reports.end(), [](const QString& a, const QString& b) {
        return a.size() < b.size();
    });
    static const QRegularExpression erasureId(QStringLiteral(R"re(name="erasure_id" type="uint">(\d+)<)re"));
    std::vector<QStringList> ids;
    QStringList results;
    for (const QString& path : reports) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray xml = SignedReport(path);
        QStringList found;
        for (const auto& match : erasureId.globalMatch(QString::fromUtf8(xml)))
            found << match.captured(1);
        EXPECT_EQ(found.size(), static_cast<qsizetype>(kinds.size())) << found.join(' ').toStdString();
        EXPECT_EQ(found.removeDuplicates(), 0) << "two erasures share an id";
        ids.push_back(found);
        const ToolRun run
            = ToolRun::Of(QStringLiteral("xmllint"),
                          { QStringLiteral("--xpath"),
                            QStringLiteral("string(//entries[@name='workflow']/entry[@name='result'])"), path });
        results << QString::fromUtf8(run.out).trimmed();
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], ids[1]) << "the erasures are numbered anew by the second save";
    EXPECT_EQ(results, (QStringList { "running", "success" }));
}
