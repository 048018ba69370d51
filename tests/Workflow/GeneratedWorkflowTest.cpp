#include "Workflow/GeneratedWorkflow.h"
#include "Workflow/MainWorkflow.h"
#include "Workflow/Reimage.h"
#include "Workflow/WorkflowItemFactory.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/ScriptedWorkflowHost.h"

#include <QProcess>

#include <gtest/gtest.h>

using Workflows::MainWorkflow;
namespace Names = Common::OptionNames;

namespace {

// Compares the two documents with python3's json reader, member by member and in
// order; empty when they are the same, else what python3 says.
std::string CompareWithPython(const std::string& actual, const std::string& expected)
{
    QProcess python;
    python.start("python3", { "-c", R"(import json, sys
a, b = sys.stdin.read().split('\n\x1e\n')
pairs = lambda p: p
x = json.loads(a, object_pairs_hook=pairs)
y = json.loads(b, object_pairs_hook=pairs)
print('same' if x == y else 'differ:\n%r\n%r' % (x, y))
)" });
    python.write(QByteArray::fromStdString(actual + "\n\x1e\n" + expected));
    python.closeWriteChannel();
    python.waitForFinished(30000);
    const std::string out = python.readAllStandardOutput().trimmed().toStdString()
        + python.readAllStandardError().trimmed().toStdString();
    return out == "same" ? std::string() : out;
}

std::string Head()
{
    return R"({"startItem":"Booted","name":"Generated Workflow","version":"7.11.0","reportToXml":false,"objects":[
        {"itemAtOk":1,"itemAtFail":-1,"item_id":0,"itemType":"Booted"})";
}

std::string Final(int id)
{
    return std::string(R"(,{"itemAtOk":-1,"itemAtFail":-1,"item_id":)").append(std::to_string(id))
        + R"(,"itemType":"Finalize","showFail":false,"systemShutdown":false,"systemRestart":false}]})";
}

} // namespace

TEST(GeneratedWorkflow, Table)
{
    struct Row {
        const char* what;
        std::vector<std::string> steps;
        std::function<void(Options&)> set;
        std::string expected;
    };
    const Row rows[] = {
        { "no steps", {}, [](Options&) {}, Head() + Final(1) },
        { "erasure then inventory",
          { "erasure", "inventory" },
          [](Options& o) {
              o.SetErasureStandard(Names::ErasureStandard,
                                   Common::ErasureStandard(Common::ErasureStandard::IdFromKey("dod")));
          },
          Head()
              + R"(,{"itemAtOk":2,"itemAtFail":3,"item_id":1,"itemType":"Erase","interruptOnUnsupportedStandard":false,"erasureStandard":"dod"},
                      {"itemAtOk":3,"itemAtFail":3,"item_id":2,"itemType":"Inventory"})"
              + Final(3) },
        { "erasure without a standard",
          { "erasure" },
          [](Options&) {},
          Head()
              + R"(,{"itemAtOk":2,"itemAtFail":2,"item_id":1,"itemType":"Erase","interruptOnUnsupportedStandard":false,"erasureStandard":""})"
              + Final(2) },
        { "step words compare with letter case",
          { "Erasure", "bogus" },
          [](Options&) {},
          Head() + R"(,{"itemAtOk":2,"itemAtFail":3,"item_id":1,"itemType":"Unsupported"},
                      {"itemAtOk":3,"itemAtFail":3,"item_id":2,"itemType":"Unsupported"})"
              + Final(3) },
        { "re-image without an image name prompts",
          { "reimage" },
          [](Options& o) {
              o.SetBool(Names::TovInstallDpk, true);
          },
          Head()
              + R"(,{"itemAtOk":2,"itemAtFail":2,"item_id":1,"itemType":"Reimage","imageName":"prompt","installDigitalProductKey":true,"useCitizenshipLicense":false})"
              + Final(2) },
        { "re-image with an image name",
          { "reimage" },
          [](Options& o) {
              o.SetString(Names::TovImageName, "win11.wim");
              o.SetBool(Names::TovUseCitizenshipLicense, true);
          },
          Head()
              + R"(,{"itemAtOk":2,"itemAtFail":2,"item_id":1,"itemType":"Reimage","imageName":"manual entry","manualImageName":"win11.wim","installDigitalProductKey":false,"useCitizenshipLicense":true})"
              + Final(2) },
        { "no hardware test switched on",
          { "diagnostics" },
          [](Options&) {},
          Head() + R"(,{"itemAtOk":2,"itemAtFail":2,"item_id":1,"itemType":"Diagnose","hardwareTests":[]})"
              + Final(2) },
        { "every hardware test, with their settings",
          { "diagnostics" },
          [](Options& o) {
              for (const char* name : { Names::TestUsbPorts, Names::TestDisplay, Names::TestMouse, Names::TestKeyboard,
                                        Names::TestWebcam, Names::TestBattery, Names::TestSpeakers,
                                        Names::TestMicrophone, Names::TestWireless, Names::TestEthernet })
                  o.SetBool(name, true);
              o.SetString(Names::TestKeyboardFormFactor, "laptop");
              o.SetString(Names::TestKeyboardLanguage, "de");
              o.SetInt(Names::TestBatteryAllowablePercentDischarged, 12);
              o.SetInt(Names::TestBatteryDischargeDuration, 5);
              o.SetString(Names::TestEthernetTarget, "192.0.2.1,192.0.2.2");
          },
          Head() + R"(,{"itemAtOk":2,"itemAtFail":2,"item_id":1,"itemType":"Diagnose","hardwareTests":[
              {"name":"usb_ports"},{"name":"display"},{"name":"pointing_devices"},
              {"name":"keyboard","formfactor":"laptop","language":"de"},{"name":"webcam"},
              {"name":"battery_discharge","threshold":12,"duration":300},{"name":"speaker"},{"name":"microphone"},
              {"name":"wifi"},{"name":"network","targets":"192.0.2.1,192.0.2.2"}]})"
              + Final(2) },
        { "settings without their switches, and switches without settings",
          { "diagnostics" },
          [](Options& o) {
              o.SetBool(Names::TestKeyboard, true);
              o.SetBool(Names::TestBattery, true);
              o.SetBool(Names::TestEthernet, true);
              o.SetString(Names::TestKeyboardFormFactor, "desktop");
              o.SetInt(Names::TestBatteryDischargeDuration, 5);
              o.SetBool(Names::TestWebcam, false);
          },
          Head() + R"(,{"itemAtOk":2,"itemAtFail":2,"item_id":1,"itemType":"Diagnose","hardwareTests":[
              {"name":"keyboard","formfactor":"desktop"},{"name":"battery_discharge","duration":300},{"name":"network"}]})"
              + Final(2) },
    };
    for (const Row& row : rows) {
        Options options;
        row.set(options);
        EXPECT_EQ(CompareWithPython(Workflows::GeneratedWorkflow::Write(row.steps, options), row.expected), "")
            << row.what;
    }
}

TEST(GeneratedWorkflow, BuildsThroughTheBuildSignal)
{
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    OnPoolThread([&] {
        emit workflow.BuildStatic({});
    });
    ASSERT_FALSE(workflow.HasError());
    EXPECT_TRUE(workflow.IsValid());
    EXPECT_EQ(workflow.GetItemCount(), 2u);
    EXPECT_EQ(workflow.GetItem(0)->GetItemAtOk(), 1);
    EXPECT_EQ(workflow.GetItem(1)->GetItemType(), "Finalize");
    EXPECT_EQ(workflow.GetWorkflowRecord()->Version, "7.11.0");
    EXPECT_EQ(workflow.GetWorkflowRecord()->Name, "Generated Workflow");
    EXPECT_FALSE(workflow.IsBuilding());

    OnPoolThread([&] {
        emit workflow.BuildStatic({ "Erasure", "x" });
    });
    ASSERT_FALSE(workflow.HasError());
    EXPECT_EQ(workflow.GetItemCount(), 4u);
    EXPECT_EQ(workflow.GetItem(1)->GetItemType(), "Unsupported");
    EXPECT_EQ(workflow.GetItem(1)->GetItemAtFail(), 3);

    // A step whose item this build does not hold fails the build instead of passing
    // as a success.
    Workflows::WorkflowItemFactory::Instance().Unregister(QStringLiteral("Reimage"));
    OnPoolThread([&] {
        emit workflow.BuildStatic({ "reimage" });
    });
    EXPECT_TRUE(workflow.HasError());
    EXPECT_TRUE(workflow.GetErrorMessage().endsWith("is not available in this build"));
    EXPECT_FALSE(workflow.IsValid());
    Workflows::WorkflowItemFactory::Instance().Register(QStringLiteral("Reimage"), false,
                                                        [](const rapidjson::Value& item, MainWorkflow* owner) {
                                                            return std::make_shared<Workflows::Reimage>(item, owner);
                                                        });
    for (const char* step : { "erasure", "inventory", "diagnostics", "reimage" }) {
        OnPoolThread([&] {
            emit workflow.BuildStatic({ step });
        });
        EXPECT_TRUE(workflow.IsValid()) << step << " " << workflow.GetErrorMessage().toStdString();
    }
}
