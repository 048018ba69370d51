#include "RecordingHost.h"

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/gui/GuiTestManager.h"
#include "HardwareTests/src/gui/ProcessorStressTestGuiFrontend.h"
#include "HardwareTests/src/gui/TestFactory.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

// Every id with a title or an engine, and whether this build makes a test of it; each
// engine that lands flips its own row.
TEST(TestFactoryTest, ImplementedIds)
{
    struct Case {
        int id;
        bool built;
    };
    const Case cases[] = {
        { 1001, true },
        { 1002, true },
        { 1003, true },
        { 1004, true },
        { 2001, true },
        { 2002, true },
        { 3001, true },
        { 3003, true },
        { 4001, true },
        { 4040, true },
        { 4050, true },
        { 5001, true },
        { 5010, true },
        { 5020, true },
        { 6001, true },
        { 9001, true },
        { 9002, true },
        // Titles without engines, and ids outside the table.
        { 0, false },
        { 3002, false },
        { 3004, false },
        { 4010, false },
        { 6030, false },
        { -1, false },
        { 9003, false },
    };
    RecordingHost host;
    for (const Case& c : cases) {
        EXPECT_EQ(isTestImplemented(c.id), c.built) << c.id;
        QMap<QString, QVariant> settings;
        ITest* test = createTest(&host, c.id, settings);
        EXPECT_EQ(test != nullptr, c.built) << c.id;
        delete test;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class GuiTestManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A machine with only a radio: the Ethernet test ends at once, without a ping.
        ASSERT_TRUE(machine.WriteFile("adapters.json", R"({"adapters": [{"adapterName": "{W1}", "friendlyName": "Wi-Fi",
            "type": "wifi", "addresses": [{"address": "10.1.0.5", "mask": "255.0.0.0"}]}]})"));
        QObject::connect(&manager, &ITestManager::testFinished, [this](int id) {
            host.onTestFinished(id);
        });
    }

    TestMachine machine;
    RecordingHost host;
    GuiTestManager manager { &host, &host, nullptr, std::make_unique<TestFactory>(3600000) };
};

TEST_F(GuiTestManagerTest, UnbuiltIdOnlyTellsTheListener)
{
    manager.startTest(4010, {}, false);
    EXPECT_EQ(host.calls, QStringList { "testCreationFailed 4010" });
    EXPECT_EQ(manager.currentTest(), nullptr);
    EXPECT_FALSE(manager.isTestSupported(4010));
    EXPECT_TRUE(manager.isTestSupported(9001));
}

TEST_F(GuiTestManagerTest, FinishingTestReportsDetailsThenResultThenEnd)
{
    manager.startTest(1002, { { "ethernet.target.ip", "127.0.0.1" } }, true);
    ASSERT_TRUE(WaitUntil([&] {
        return host.calls.contains("onTestFinished 1002");
    }));
    EXPECT_EQ(host.calls,
              (QStringList { "testStarted 1002", "showScene",
                             "testNotesAdded 1002 Note: No interfaces were available to test.", "testDetailAdded 1002",
                             "showTestResult 1002 Fail", "onTestFinished 1002" }));
    EXPECT_FALSE(host.details.value("end_time").isEmpty());
    // A finished test stays current until its owner lets it go.
    EXPECT_NE(manager.currentTest(), nullptr);
}

TEST_F(GuiTestManagerTest, StartingAnotherTestAbortsTheRunningOne)
{
    manager.startTest(9001, { { "processor.duration", 1 } }, false);
    QPointer<ITest> first = manager.currentTest();
    ASSERT_TRUE(first);
    QSignalSpy aborted(first.data(), &ITest::aborted);
    auto* scene = host.shown;
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->isVisible());
    manager.startTest(1002, { { "ethernet.target.ip", "127.0.0.1" } }, true);
    EXPECT_EQ(aborted.count(), 1);
    EXPECT_FALSE(scene->isVisible());
    // The aborted test's front end hid its scene, and the test goes once events run.
    EXPECT_TRUE(first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_TRUE(host.calls.contains("testStarted 9001"));
    EXPECT_TRUE(host.calls.contains("testStarted 1002"));
    EXPECT_FALSE(host.calls.contains("showTestResult 9001 Skipped"));
    manager.stopTest();
}

TEST_F(GuiTestManagerTest, ManagerGoingLetsItsTestGoUnaborted)
{
    QPointer<ITest> test;
    int aborts = 0;
    {
        GuiTestManager owner(&host, &host, nullptr, std::make_unique<TestFactory>(3600000));
        owner.startTest(1002, { { "ethernet.target.ip", "127.0.0.1" } }, true);
        test = owner.currentTest();
        ASSERT_TRUE(test);
        ASSERT_TRUE(WaitUntil([&] {
            return !test->isRunning();
        }));
        QObject::connect(test.data(), &ITest::aborted, [&] {
            ++aborts;
        });
    }
    EXPECT_TRUE(test);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(test);
    EXPECT_EQ(aborts, 0);
}

TEST_F(GuiTestManagerTest, StopAndStartOnAnEmptyManagerDoNothing)
{
    manager.stopTest();
    manager.startCurrentTest(true);
    EXPECT_TRUE(host.calls.isEmpty());
}

} // namespace
