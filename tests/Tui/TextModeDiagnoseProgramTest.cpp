// A workflow with a Diagnose step run by the program in its text mode, which has no screen
// that runs hardware testing sessions.
#include "TextModeProgram.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

namespace {

class TextModeDiagnoseProgramTest : public TextModeProgram {};

} // namespace

// The step fails at once instead of waiting for a session nobody runs, and the automatic
// exit ends the program.
TEST_F(TextModeDiagnoseProgramTest, ADiagnoseStepFailsAtOnceAndTheProgramEnds)
{
    FixedInventory();
    const QString workflow = temp.filePath("diagnose.m3tson");
    {
        QFile file(workflow);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"name":"Diagnostics","startItem":"Booted","reportToXml":true,"objects":[)"
                   R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)"
                   R"({"item_id":1,"itemType":"Diagnose","defaultAction":"pass",)"
                   R"("hardwareTests":[{"name":"network","targets":"127.0.0.1"}],"itemAtOk":2,"itemAtFail":-1},)"
                   R"({"item_id":2,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})");
    }
    // The shortest start delay the options allow: how long the start waits is not what this
    // checks, and the run ends one auto-exit check sooner.
    auto tmux = Start({ "--operating-mode=zkp", "--zkp-workflow=" + workflow, "--auto-exit", "--auto-start-delay=3" },
                      132, 43);
    ASSERT_TRUE(tmux->WaitForExit(std::chrono::seconds(120)).has_value()) << tmux->Capture().toStdString();
    const QString log = DebugLog();
    EXPECT_TRUE(log.contains("Now running workflow item: Diagnose")) << log.toStdString();
    EXPECT_TRUE(log.contains("No front end runs hardware testing sessions")) << log.toStdString();
    // The failure link ends the run before its Finalize step.
    EXPECT_FALSE(log.contains("Now running workflow item: Finalize"));
}
