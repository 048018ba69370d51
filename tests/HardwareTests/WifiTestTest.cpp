#include "FakeFrontends.h"
#include "WifiMachine.h"

#include "HardwareTests/src/core/WifiTest.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <thread>

using namespace zkq::vormish;

namespace {

using WifiFrontend = WifiTestFrontend;
using FakeWifiFrontend = FakeFrontend<WifiFrontend>;
using Notes = QList<QPair<QString, QString>>;

// 192.0.2.0/24 is reserved for documentation: no ping leaves from such an address.
constexpr const char* Unreachable = "192.0.2.7";

class WifiTestTest : public ::testing::Test {
protected:
    // The engines hand their front ends to the event loop for deletion.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ITest::TestResult run(WifiTest& test)
    {
        QSignalSpy finished(&test, &ITest::finished);
        test.start(true);
        EXPECT_TRUE(WaitUntil([&] {
            return finished.count() == 1;
        }));
        return finished.isEmpty() ? ITest::NotPerformed : finished.at(0).at(0).value<ITest::TestResult>();
    }
    QStringList netshCommands() const
    {
        QStringList commands;
        for (const QStringList& run : NetshTool::Runs(wifi.machine))
            commands << run.mid(0, 2).join(' ');
        return commands;
    }

    WifiMachine wifi;
    QMap<QString, QVariant> settings { { "wifi.target.ip", "127.0.0.1" } };
};

TEST_F(WifiTestTest, TargetNetworks)
{
    struct Case {
        const char* name;
        const char* target;
        const char* connection;
        ITest::TestResult result;
        QStringList netsh;
        QList<int> views;
    };
    // The passing ping hides the scene, and so does the end of every run.
    const QList<int> pinged { WifiFrontend::TryingConnection, WifiFrontend::TryingPingTest, WifiFrontend::Hidden,
                              WifiFrontend::Hidden };
    const QList<int> disconnected { WifiFrontend::TryingConnection, WifiFrontend::TryingPingTest,
                                    WifiFrontend::Disconnecting, WifiFrontend::Hidden };
    const QList<int> unconnected { WifiFrontend::TryingConnection, WifiFrontend::Hidden };
    const Case cases[] = {
        { "the current network when none is named", "", "Bench Lab", ITest::Pass, {}, pinged },
        { "already on the named network", "Bench Lab", "Bench Lab", ITest::Pass, {}, pinged },
        { "a name differing in case is another network",
          "bench lab",
          "Bench Lab",
          ITest::Fail,
          { "wlan add", "wlan connect" },
          unconnected },
        { "joins the named network and leaves it",
          "Bench Lab 2",
          "Bench Lab",
          ITest::Pass,
          { "wlan add", "wlan connect", "wlan disconnect" },
          disconnected },
        { "neither a name nor a connection", "", "", ITest::Fail, {}, unconnected },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(wifi.setWlan({ { "Bench Lab", 100 }, { "Bench Lab 2", 80 } }, c.connection));
        ASSERT_TRUE(wifi.setAddress("127.0.0.6"));
        ASSERT_TRUE(wifi.machine.WriteFile("state/netsh.log", {}));
        QMap<QString, QVariant> named = settings;
        if (*c.target)
            named.insert("wifi.target.ssid", c.target);
        named.insert("wifi.target.password", "bench secret");
        LogCapture log;
        auto* frontend = new FakeWifiFrontend;
        WifiTest test(frontend, named);
        EXPECT_EQ(run(test), c.result) << c.name;
        EXPECT_EQ(netshCommands(), c.netsh) << c.name;
        EXPECT_EQ(frontend->views, c.views) << c.name;
        const Notes notes
            = c.result == ITest::Fail ? Notes { { "Note", "Unable to make a successful connection." } } : Notes {};
        EXPECT_EQ(test.notes(), notes) << c.name;
        EXPECT_FALSE(log.Messages().join('\n').contains("bench secret")) << c.name;
        EXPECT_FALSE(test.details().value("start_time").isEmpty()) << c.name;
    }
}

// An address this machine lacks sends nothing; from the third attempt the radio has a
// loopback one and the ping is answered, after two pauses.
TEST_F(WifiTestTest, AnswerOnTheThirdAttempt)
{
    ASSERT_TRUE(wifi.setWlan({ { "Bench Lab", 100 } }, "Bench Lab"));
    ASSERT_TRUE(wifi.setAddress(Unreachable));
    LogCapture log;
    constexpr int tickMs = 150;
    WifiTest test(new FakeWifiFrontend, settings, nullptr, tickMs);
    QSignalSpy finished(&test, &ITest::finished);
    QElapsedTimer clock;
    clock.start();
    test.start(true);
    ASSERT_TRUE(WaitUntil([&] {
        return log.Contains("Ping attempt 2 unanswered");
    }));
    ASSERT_TRUE(wifi.setAddress("127.0.0.6"));
    ASSERT_TRUE(WaitUntil([&] {
        return finished.count() == 1;
    }));
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Pass);
    EXPECT_EQ(log.Count("Ping attempt"), 2);
    EXPECT_GE(clock.elapsed(), 2 * 2 * tickMs);
    // Connected before the test: it stays connected.
    EXPECT_EQ(wifi.connection(), "Bench Lab");
}

// Ten unanswered attempts with a pause between each two; the connection the test made
// stays up.
TEST_F(WifiTestTest, TenAttemptsThenFail)
{
    ASSERT_TRUE(wifi.setWlan({ { "Bench Lab", 100 }, { "Bench Lab 2", 80 } }, ""));
    ASSERT_TRUE(wifi.setAddress(Unreachable));
    settings.insert("wifi.target.ssid", "Bench Lab 2");
    settings.insert("wifi.target.password", "bench secret");
    LogCapture log;
    constexpr int tickMs = 20;
    WifiTest test(new FakeWifiFrontend, settings, nullptr, tickMs);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run(test), ITest::Fail);
    EXPECT_GE(clock.elapsed(), 9 * 2 * tickMs);
    EXPECT_EQ(log.Count("Ping attempt"), 10);
    EXPECT_TRUE(log.Contains("Failed to ping target"));
    EXPECT_EQ(test.notes(), (Notes { { "Note", "Unable to successfully ping the configured target." } }));
    EXPECT_EQ(wifi.connection(), "Bench Lab 2");
}

// A stop while the worker waits for the engine to take its ping returns: the worker
// gives up the hand-shake rather than wait for an engine that is waiting for it.
TEST_F(WifiTestTest, StopDuringTheHandShakeReturns)
{
    ASSERT_TRUE(wifi.setWlan({ { "Bench Lab", 100 } }, "Bench Lab"));
    ASSERT_TRUE(wifi.setAddress("127.0.0.6"));
    LogCapture log;
    auto* frontend = new FakeWifiFrontend;
    auto test = std::make_unique<WifiTest>(frontend, settings);
    QSignalSpy finished(test.get(), &ITest::finished);
    test->start(true);
    // No event is handled meanwhile, so the engine cannot take the ping.
    ASSERT_TRUE(log.WaitFor("as target SSID", 1, std::chrono::seconds(20)));
    frontend->act(WifiFrontend::OperatorSkipsTest);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Skipped);
    EXPECT_FALSE(test->isRunning());
    Spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(log.Contains("Pinging"));
    EXPECT_FALSE(test->hasWorker());

    // The same with the engine destroyed instead.
    test = std::make_unique<WifiTest>(new FakeWifiFrontend, settings);
    test->start(true);
    ASSERT_TRUE(log.WaitFor("as target SSID", 2, std::chrono::seconds(20)));
    test.reset();
    EXPECT_FALSE(log.Contains("Pinging"));
}

} // namespace
