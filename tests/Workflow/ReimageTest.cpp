#include "Workflow/Reimage.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/Unsupported.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/JsonReader.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/ScriptedWorkflowHost.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

using Workflows::MainWorkflow;
namespace Name = Common::OptionNames;

namespace {

const QString NoImage = QStringLiteral("No source image was provided, aborting reimage.");
const QString OutsideFolder = QStringLiteral("The image name must name a file in the images folder.");
const QString Busy = QStringLiteral("All devices must be available to start a reimaging operation");

std::string RestoringDocument(const std::string& keys)
{
    return R"({"name":"Restoring","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
           R"({"item_id":1,"itemType":"Reimage","itemAtOk":9,"itemAtFail":8)"
        + (keys.empty() ? std::string() : "," + keys)
        + R"(},{"item_id":8,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1,"showFail":true},)"
          R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";
}

std::vector<std::pair<std::string, std::string>> Parameters(const Workflows::WorkflowItem& item)
{
    std::vector<std::pair<std::string, std::string>> parameters;
    for (const auto& parameter : item.GetBlob()->Parameters)
        parameters.emplace_back(parameter.Key, parameter.Value);
    return parameters;
}

// The global images folder for the lifetime of the object.
struct ImagesFolder {
    explicit ImagesFolder(const std::string& path)
        : kept(Options::Global().GetString(Name::TovImagesPath))
    {
        Options::Global().SetString(Name::TovImagesPath, path);
    }
    ~ImagesFolder() { Options::Global().SetString(Name::TovImagesPath, kept); }
    std::string kept;
};

// A workflow of one Reimage item on the scripted host: item 9 on success, 8 on failure.
class ReimageItemTest : public ::testing::Test {
protected:
    bool Build(const std::string& keys)
    {
        workflow.BuildFromText(RestoringDocument(keys), QStringLiteral("Restoring"));
        return workflow.IsValid();
    }

    // Builds and runs on a pool thread; true when the run succeeded.
    bool Run(const std::string& keys)
    {
        EXPECT_TRUE(Build(keys)) << workflow.GetErrorMessage().toStdString();
        workflow.SetState(MainWorkflow::PendingStart);
        OnPoolThread([this] {
            emit workflow.RunWorkflow();
        });
        return workflow.GetState() == MainWorkflow::Succeeded;
    }

    bool WaitForCall(const QString& prefix)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            for (const QString& call : host.Calls())
                if (call.startsWith(prefix))
                    return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return false;
    }

    QStringList Starts() const { return host.Calls().filter(QStringLiteral("StartReimaging")); }
    QString Error() const { return workflow.GetVariable(QStringLiteral("REIMAGE_OPERATION_ERROR")); }

    ImagesFolder images { "D:\\images" };
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
};

} // namespace

TEST(ReimageItemKeys, ErrorsAndRecordedParameters)
{
    struct Row {
        const char* keys;
        const char* error; // empty: none
        std::vector<std::pair<std::string, std::string>> parameters;
    };
    const Row rows[] = {
        { "",
          "'imageName' cannot be empty!",
          { { "installDigitalProductKey", "false" }, { "useCitizenshipLicense", "false" } } },
        { R"("imageName":"Prompt")",
          "'imageName' doesn't contain a valid value!",
          { { "imageName", "Prompt" },
            { "installDigitalProductKey", "false" },
            { "useCitizenshipLicense", "false" } } },
        { R"("imageName":"variable","getImageNameFromVariable":"")",
          "",
          { { "imageName", "variable" },
            { "getImageNameFromVariable", "<VARIABLE image_name>" },
            { "installDigitalProductKey", "false" },
            { "useCitizenshipLicense", "false" } } },
        { R"("imageName":"manual entry","manualImageName":"Win11","installDigitalProductKey":true,)"
          R"("useCitizenshipLicense":"true")",
          "",
          { { "imageName", "manual entry" },
            { "manualImageName", "Win11" },
            { "installDigitalProductKey", "true" },
            { "useCitizenshipLicense", "false" } } },
    };
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        const std::string text = R"({"item_id":1,"itemType":"Reimage","itemAtOk":2,"itemAtFail":3)"
            + (std::string(row.keys).empty() ? std::string() : std::string(",").append(row.keys)) + "}";
        rapidjson::Document document;
        ASSERT_TRUE(Common::Utils::JsonReader::Parse(text, document));
        Workflows::Reimage item(document, &workflow);
        EXPECT_EQ(item.HasError(), *row.error != '\0');
        EXPECT_EQ(item.GetErrorMessage().toStdString(), row.error);
        EXPECT_EQ(Parameters(item), row.parameters);
    }
}

TEST_F(ReimageItemTest, TheImageNameFromEachSource)
{
    struct Row {
        const char* name;
        std::string keys;
        std::vector<std::pair<QString, QString>> variables;
        std::deque<std::string> answers;
        const char* started; // nullptr: nothing starts
        QString error;
    };
    const std::string fromVariable = R"("imageName":"variable")";
    auto reference = [&](const char* expression) {
        return fromVariable + R"(,"getImageNameFromVariable":")" + expression + R"(")";
    };
    const Row rows[] = {
        { "manual without extension", R"("imageName":"manual entry","manualImageName":"Win11")", {}, {}, "Win11", {} },
        { "manual without a name", R"("imageName":"manual entry")", {}, {}, nullptr, NoImage },
        { "default variable", fromVariable, { { "image_name", "Win11.wim" } }, {}, "Win11.wim", {} },
        { "blanks inside the brackets",
          reference("<  VARIABLE   spaced  >"),
          { { "spaced", "Spaced.wim" } },
          {},
          "Spaced.wim",
          {} },
        { "path in the images folder",
          reference("<VARIABLE path>"),
          { { "path", "d:/IMAGES/sub/Win11.wim" } },
          {},
          "d:/IMAGES/sub/Win11.wim",
          {} },
        { "path on the images share",
          reference("<VARIABLE path>"),
          { { "path", "I:\\Win11.wim" } },
          {},
          "I:\\Win11.wim",
          {} },
        { "a step up", reference("<VARIABLE path>"), { { "path", "..\\other.wim" } }, {}, nullptr, OutsideFolder },
        { "a step up inside",
          reference("<VARIABLE path>"),
          { { "path", "D:\\images\\..\\x.wim" } },
          {},
          nullptr,
          OutsideFolder },
        { "another drive", reference("<VARIABLE path>"), { { "path", "C:\\x.wim" } }, {}, nullptr, OutsideFolder },
        { "beside the folder",
          reference("<VARIABLE path>"),
          { { "path", "D:\\imagesX\\x.wim" } },
          {},
          nullptr,
          OutsideFolder },
        { "secure variable", reference("<SECUREVARIABLE secret>"), { { "secret", "Win11" } }, {}, nullptr, NoImage },
        { "kind in lower case",
          reference("<variable image_name>"),
          { { "image_name", "Win11" } },
          {},
          nullptr,
          NoImage },
        { "no brackets", reference("VARIABLE image_name"), { { "image_name", "Win11" } }, {}, nullptr, NoImage },
        { "empty variable", fromVariable, {}, {}, nullptr, NoImage },
        { "prompt answered", R"("imageName":"prompt")", {}, { "D:\\images\\Win11.wim" }, "D:\\images\\Win11.wim", {} },
        { "prompt cancelled", R"("imageName":"prompt")", {}, {}, nullptr, NoImage },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedWorkflowHost rowHost;
        MainWorkflow rowWorkflow { &rowHost };
        for (const auto& [name, value] : row.variables)
            rowWorkflow.SetVariable(name, value);
        rowHost.ScriptImageNameAnswers(row.answers);
        rowWorkflow.BuildFromText(RestoringDocument(row.keys), QStringLiteral("Restoring"));
        ASSERT_TRUE(rowWorkflow.IsValid()) << rowWorkflow.GetErrorMessage().toStdString();
        rowWorkflow.SetState(MainWorkflow::PendingStart);
        OnPoolThread([&rowWorkflow] {
            emit rowWorkflow.RunWorkflow();
        });
        const QStringList starts = rowHost.Calls().filter(QStringLiteral("StartReimaging"));
        EXPECT_EQ(rowWorkflow.GetState() == MainWorkflow::Succeeded, row.started != nullptr);
        EXPECT_EQ(rowWorkflow.GetVariable(QStringLiteral("REIMAGE_OPERATION_ERROR")), row.error);
        if (row.started) {
            ASSERT_EQ(starts.size(), 1);
            const auto options = rowHost.ReimagingOptions();
            ASSERT_EQ(options.size(), 1u);
            EXPECT_EQ(options.front().GetString(Name::TovImageName), row.started);
            EXPECT_TRUE(rowHost.Calls().contains(QStringLiteral("ReimagingStarted %1 0 0").arg(row.started)));
        } else {
            EXPECT_TRUE(starts.isEmpty()) << starts.join(',').toStdString();
        }
    }
}

TEST_F(ReimageItemTest, ItemChoicesReplaceTheOptionsAndTheEndDecides)
{
    struct Row {
        const char* name;
        std::string keys;
        std::int32_t result;
        std::string reason;
        bool refuse;
        bool success;
        QString error;
        bool dpk;
    };
    Options::Global().SetBool(Name::TovInstallDpk, true);
    const std::string manual = R"("imageName":"manual entry","manualImageName":" Win11 ")";
    const Row rows[] = {
        { "success", manual, 2, "", false, true, {}, false },
        { "success with the key", manual + R"(,"installDigitalProductKey":true)", 2, "", false, true, {}, true },
        { "failed", manual, 5, "Disk not found", false, false, "Disk not found", false },
        { "cancelled", manual, 3, "Canceled by user", false, false, {}, false },
        { "refused", manual, 2, "", true, false, Busy, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedWorkflowHost rowHost;
        MainWorkflow rowWorkflow { &rowHost };
        rowHost.ScriptReimagingEnd(row.result, row.reason);
        rowHost.RefuseStarts(row.refuse);
        rowWorkflow.BuildFromText(RestoringDocument(row.keys), QStringLiteral("Restoring"));
        rowWorkflow.SetState(MainWorkflow::PendingStart);
        OnPoolThread([&rowWorkflow] {
            emit rowWorkflow.RunWorkflow();
        });
        EXPECT_EQ(rowWorkflow.GetState() == MainWorkflow::Succeeded, row.success);
        EXPECT_EQ(rowWorkflow.GetItem(1)->GetBlob()->Result, row.success ? "success" : "fail");
        EXPECT_EQ(rowWorkflow.GetVariable(QStringLiteral("REIMAGE_OPERATION_ERROR")), row.error);
        const auto options = rowHost.ReimagingOptions();
        if (row.refuse) {
            EXPECT_TRUE(options.empty());
            EXPECT_TRUE(rowHost.AddedReports().empty());
            continue;
        }
        ASSERT_EQ(options.size(), 1u);
        EXPECT_EQ(options.front().GetBool(Name::TovInstallDpk), row.dpk);
        EXPECT_FALSE(options.front().GetBool(Name::TovUseCitizenshipLicense));
        // The name goes as given; the announcement trims it.
        EXPECT_EQ(options.front().GetString(Name::TovImageName), " Win11 ");
        const QStringList calls = rowHost.Calls();
        EXPECT_TRUE(calls.contains(QStringLiteral("SetActiveWorkflow reimage")));
        EXPECT_TRUE(calls.contains(QStringLiteral("ReimagingStarted Win11 %1 0").arg(row.dpk ? 1 : 0)));
        EXPECT_EQ(rowHost.AddedReports().size(), 1u);
    }
    Options::Global().Remove(Name::TovInstallDpk);
}

TEST_F(ReimageItemTest, ProgressFromTheFirstReimagingPacketAndAShutdownEndsTheWait)
{
    host.HoldOperations(true);
    ASSERT_TRUE(Build(R"("imageName":"manual entry","manualImageName":"Win11")"));
    workflow.SetState(MainWorkflow::PendingStart);
    QFuture<void> run = QtConcurrent::run([this] {
        emit workflow.RunWorkflow();
    });
    ASSERT_TRUE(WaitForCall("ReimagingStarted"));
    EXPECT_EQ(workflow.GetVariable(QStringLiteral("REIMAGE_PROGRESS")), "0.0");
    EXPECT_EQ(workflow.GetVariable(QStringLiteral("REIMAGE_TIME_LEFT")), "0");
    auto packet = [](std::int32_t type, double percent, std::int32_t seconds) {
        Common::DataStructs::WipeProgress progress;
        progress.Type = type;
        progress.OverallPercent = percent;
        progress.SecondsRemaining = seconds;
        return progress;
    };
    emit workflow.UpdateProgress({ packet(1, 80.0, 30), packet(6, 37.456, 95), packet(6, 99.0, 1) });
    EXPECT_EQ(workflow.GetVariable(QStringLiteral("REIMAGE_PROGRESS")), "37.46");
    EXPECT_EQ(workflow.GetVariable(QStringLiteral("REIMAGE_TIME_LEFT")), "95");
    // Another kind of operation ending is not the re-imaging's end.
    Common::DataStructs::Operation erasure;
    erasure.Type = 1;
    erasure.Result = 2;
    emit workflow.DeviceOperationFinished(erasure);
    EXPECT_FALSE(run.isFinished());

    host.SetShuttingDown(true);
    OnPoolThread([&run] {
        run.waitForFinished();
    });
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Failed);
    EXPECT_EQ(workflow.GetItem(1)->GetBlob()->Result, "fail");
    host.EndHeldOperations();
}

TEST_F(ReimageItemTest, APerDeviceCopyIsUnsupportedWithTheSameIdAndLinks)
{
    ASSERT_TRUE(Build(R"("imageName":"manual entry","manualImageName":"Win11")"));
    MainWorkflow perDevice { &host };
    const auto copy = workflow.GetItem(1)->Clone(&perDevice);
    auto* unsupported = qobject_cast<Workflows::Unsupported*>(copy.get());
    ASSERT_NE(unsupported, nullptr);
    EXPECT_EQ(copy->GetItemId(), 1);
    EXPECT_EQ(copy->GetItemAtOk(), 9);
    EXPECT_EQ(copy->GetItemAtFail(), 8);
    EXPECT_EQ(copy->GetOwner(), &perDevice);
    EXPECT_TRUE(copy->Run());
    EXPECT_TRUE(Starts().isEmpty());
}
