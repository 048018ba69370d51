#include "FakeFrontends.h"

#include "HardwareTests/src/core/EthernetTest.h"
#include "support/LogCapture.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

using EthernetFrontend = EthernetTestFrontend;
using Notes = QList<QPair<QString, QString>>;

// An adapter of the machine's adapters.json. 192.0.2.0/24 is reserved for documentation:
// this machine has no such address, so a ping from it fails at the bind.
QString adapter(const QString& name, const QString& type, const QString& address, const QString& status = "up")
{
    return QStringLiteral(R"({"adapterName": "{%1}", "friendlyName": "%1", "type": "%2", "operStatus": "%4",
        "addresses": [{"address": "%3", "mask": "255.0.0.0"}]})")
        .arg(name, type, address, status);
}

class EthernetTestTest : public ::testing::Test {
protected:
    void setAdapters(const QStringList& adapters)
    {
        ASSERT_TRUE(machine.WriteFile("adapters.json",
                                      QStringLiteral(R"({"adapters": [%1]})").arg(adapters.join(',')).toUtf8()));
    }

    // Runs a forced test to its end and gives its result.
    ITest::TestResult run(EthernetTest& test)
    {
        QSignalSpy finished(&test, &ITest::finished);
        test.start(true);
        EXPECT_TRUE(WaitUntil([&] {
            return finished.count() == 1;
        }));
        return finished.isEmpty() ? ITest::NotPerformed : finished.at(0).at(0).value<ITest::TestResult>();
    }

    TestMachine machine;
    QMap<QString, QVariant> settings { { "ethernet.target.ip", "127.0.0.1" } };
};

TEST_F(EthernetTestTest, OnlyWifiHasNoInterfaceToTest)
{
    setAdapters({ adapter("Wi-Fi", "wifi", "127.0.0.6") });
    LogCapture log;
    EthernetTest test(new FakeEthernetFrontend, settings);
    EXPECT_EQ(run(test), ITest::Fail);
    EXPECT_EQ(test.notes(), (Notes { { "Note", "No interfaces were available to test." } }));
    EXPECT_FALSE(log.Contains("Pinging"));
}

TEST_F(EthernetTestTest, NoAdapterAtAllHasNoInterfaceToTest)
{
    setAdapters({});
    EthernetTest test(new FakeEthernetFrontend, settings);
    EXPECT_EQ(run(test), ITest::Fail);
    EXPECT_EQ(test.notes(), (Notes { { "Note", "No interfaces were available to test." } }));
}

// A port that is down is not tried, so it does not count as a failed ping.
TEST_F(EthernetTestTest, DownPortIsNotTried)
{
    setAdapters({ adapter("Down", "ethernet", "127.0.0.5", "down"), adapter("Wi-Fi", "wifi", "127.0.0.6") });
    LogCapture log;
    EthernetTest test(new FakeEthernetFrontend, settings);
    EXPECT_EQ(run(test), ITest::Fail);
    EXPECT_EQ(test.notes(), (Notes { { "Note", "No interfaces were available to test." } }));
    EXPECT_FALSE(log.Contains("Pinging"));
}

TEST_F(EthernetTestTest, SecondPortAnswersAfterTheFirstFails)
{
    setAdapters({ adapter("Elsewhere", "ethernet", "192.0.2.7"), adapter("Loop", "ethernet", "127.0.0.5") });
    LogCapture log;
    auto* frontend = new FakeEthernetFrontend;
    EthernetTest test(frontend, settings);
    EXPECT_EQ(run(test), ITest::Pass);
    EXPECT_TRUE(test.notes().isEmpty());
    EXPECT_EQ(log.Count("Ethernet ping test error encountered:"), 1);
    EXPECT_TRUE(log.Contains("Pinging \"127.0.0.1\" with interface \"Elsewhere\""));
    EXPECT_TRUE(
        log.Contains("Ethernet ping test was successful on interface: \"Loop\" with IP Address: \"127.0.0.5\""));
    EXPECT_EQ(frontend->views, (QList<int> { EthernetFrontend::TestRunning, EthernetFrontend::Hidden }));
    EXPECT_FALSE(test.details().value("start_time").isEmpty());
}

TEST_F(EthernetTestTest, EveryPortFailingFailsThePing)
{
    setAdapters({ adapter("Elsewhere", "ethernet", "192.0.2.7"), adapter("Wi-Fi", "wifi", "127.0.0.6") });
    EthernetTest test(new FakeEthernetFrontend, settings);
    EXPECT_EQ(run(test), ITest::Fail);
    EXPECT_EQ(test.notes(), (Notes { { "Note", "Unable to successfully ping the configured target." } }));
}

// Without a target in the settings the build's default is used; it is empty unless the
// build names one, and an empty target never passes.
TEST_F(EthernetTestTest, NoTargetNeverPasses)
{
    setAdapters({ adapter("Loop", "ethernet", "127.0.0.5") });
    QMap<QString, QVariant> none;
    EthernetTest test(new FakeEthernetFrontend, none);
    EXPECT_EQ(test.target(), EthernetTest::defaultTarget());
    if (!EthernetTest::defaultTarget().isEmpty())
        GTEST_SKIP() << "this build names a default target";
    EXPECT_EQ(run(test), ITest::Fail);
    EXPECT_EQ(test.notes(), (Notes { { "Note", "Unable to successfully ping the configured target." } }));
}

// Skip while the worker is busy with many ports ends the test only once the worker has
// stopped: no port is tried after the result.
TEST_F(EthernetTestTest, SkipWaitsForTheWorker)
{
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << adapter(QStringLiteral("Port%1").arg(i), "ethernet", QStringLiteral("192.0.2.%1").arg(i % 250 + 1));
    setAdapters(many);
    LogCapture log;
    auto* frontend = new FakeEthernetFrontend;
    EthernetTest test(frontend, settings);
    QSignalSpy finished(&test, &ITest::finished);
    test.start(true);
    ASSERT_TRUE(log.WaitFor("Pinging", 2, std::chrono::seconds(20)));
    frontend->act(EthernetFrontend::OperatorSkipsTest);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Skipped);
    const int tried = log.Count("Pinging");
    EXPECT_LT(tried, 40);
    Spin(std::chrono::milliseconds(200));
    EXPECT_EQ(log.Count("Pinging"), tried);
    EXPECT_TRUE(test.notes().isEmpty());
}

} // namespace
