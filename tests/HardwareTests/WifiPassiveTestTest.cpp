/*
 * Drives WifiPassiveTest through whole runs and checks its verdict, notes, details and front-end
 * views. The fixture gives a WifiMachine three networks of known strength before every case, run()
 * starts a test and waits for its finished signal, and the front end records the views it is told
 * to show. LogCapture covers what the signal can't tell, such as how many scans took place.
 */
#include "FakeFrontends.h"
#include "WifiMachine.h"

#include "HardwareTests/src/core/WifiPassiveTest.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

using PassiveFrontend = WifiPassiveTestFrontend;
using FakePassiveFrontend = FakeFrontend<PassiveFrontend>;
using Notes = QList<QPair<QString, QString>>;

// Shortens the two seconds between scans to a fifth of a second.
constexpr int ShortTickMs = 100;

class WifiPassiveTestTest : public ::testing::Test {
protected:
    // The engines hand their front ends to the event loop for deletion.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Far's quality of 10 is -95 dBm, below the thresholds set in these tests, so it never counts.
    // A failed assertion in SetUp keeps the test body from running.
    void SetUp() override
    {
        // Quality 100 is -50 dBm, 98 is -51.
        ASSERT_TRUE(wifi.setWlan({ { "Lab", 100 }, { "Cafe", 98 }, { "Far", 10 } }));
        ASSERT_TRUE(wifi.setAddress("127.0.0.6"));
    }

    ITest::TestResult run(WifiPassiveTest& test)
    {
        // Connected before start(), so that a result given at once is counted too. If the wait
        // runs out, the empty spy yields NotPerformed instead of an index out of range.
        QSignalSpy finished(&test, &ITest::finished);
        test.start(true);
        EXPECT_TRUE(WaitUntil([&] {
            return finished.count() == 1;
        }));
        return finished.isEmpty() ? ITest::NotPerformed : finished.at(0).at(0).value<ITest::TestResult>();
    }

    WifiMachine wifi;
};

// Each scan judges every network afresh; failing cases end with the one-second limit.
TEST_F(WifiPassiveTestTest, NetworksAgainstThresholds)
{
    struct Case {
        const char* name;
        int rssi;
        int count;
        const char* accepted;
        ITest::TestResult result;
    };
    // Lab at -50 beats -51 but Cafe at -51 does not, hence a count of 1 passes and 2 fails; at -52
    // both count. With accepted SSIDs, a count of 3 against the two names Lab and Cafe drops to 2,
    // which the two meet at -60.
    const Case cases[] = {
        { "stronger than the threshold", -51, 1, "", ITest::Pass },
        { "at the threshold does not count", -51, 2, "", ITest::Fail },
        { "both stronger", -52, 2, "", ITest::Pass },
        { "accepted SSIDs keep their case", -60, 1, "lab", ITest::Fail },
        { "an accepted SSID", -60, 1, "Far,Lab", ITest::Pass },
        { "a blank after the comma is part of the SSID", -60, 2, "Lab, Cafe", ITest::Fail },
        { "two accepted SSIDs lower a count of 3", -60, 3, "Lab,Cafe", ITest::Pass },
    };
    for (const Case& c : cases) {
        QMap<QString, QVariant> settings { { "wifi.required.rssi", c.rssi },
                                           { "wifi.required.ssids", c.count },
                                           { "wifi.timeout", 0 } };
        // Without accepted names the key is left out, so those rows run with the setting absent,
        // not empty.
        if (*c.accepted)
            settings.insert("wifi.accepted.ssids", c.accepted);
        LogCapture log;
        auto* frontend = new FakePassiveFrontend;
        WifiPassiveTest test(frontend, settings, nullptr, ShortTickMs);
        EXPECT_EQ(test.timeLimitMs(), 1000) << c.name;
        EXPECT_EQ(run(test), c.result) << c.name;
        EXPECT_EQ(test.details().value("threshold"), QString::number(c.rssi)) << c.name;
        EXPECT_EQ(test.details().value("timeout"), "1") << c.name;
        const Notes notes = c.result == ITest::Fail
            ? Notes { { "Note", "The configured thresholds weren't met during the allotted scan window." } }
            : Notes {};
        EXPECT_EQ(test.notes(), notes) << c.name;
        // Rescans must not show the scanning view again: two entries, however many scans ran.
        EXPECT_EQ(frontend->views, (QList<int> { PassiveFrontend::ScanningNetworks, PassiveFrontend::Hidden }))
            << c.name;
    }
}

// With the real pause, a one-second limit leaves time for one scan only.
TEST_F(WifiPassiveTestTest, OneSecondLimitScansOnce)
{
    // No network is stronger than 0 dBm, so only the time limit can end this run.
    QMap<QString, QVariant> settings { { "wifi.required.rssi", 0 }, { "wifi.timeout", 0 } };
    LogCapture log;
    WifiPassiveTest test(new FakePassiveFrontend, settings);
    EXPECT_EQ(run(test), ITest::Fail);
    EXPECT_EQ(log.Count("time elapsed:"), 1);
    EXPECT_TRUE(log.Contains("Worker timed out after 1000 milliseconds"));
}

TEST_F(WifiPassiveTestTest, FewerAcceptedSsidsLowerTheCount)
{
    LogCapture log;
    QMap<QString, QVariant> settings { { "wifi.required.ssids", 3 }, { "wifi.accepted.ssids", "Lab,Cafe" } };
    WifiPassiveTest test(new FakePassiveFrontend, settings);
    // The constructor alone lowers the count, to min(3, 2) = 2; the test is never started.
    EXPECT_EQ(test.requiredCount(), 2);
    EXPECT_EQ(test.acceptedSsids(), (QStringList { "Lab", "Cafe" }));
    EXPECT_TRUE(log.Contains("Required SSIDs count greater than number of 'accepted' SSIDs provided."));
}

// Skip ends the test at once and the worker with it: no scan after the result.
TEST_F(WifiPassiveTestTest, SkipStopsTheWorker)
{
    // Neither a match nor the 60-second limit can end the run before the skip does.
    QMap<QString, QVariant> settings { { "wifi.required.rssi", 0 }, { "wifi.timeout", 60 } };
    LogCapture log;
    auto* frontend = new FakePassiveFrontend;
    WifiPassiveTest test(frontend, settings);
    QSignalSpy finished(&test, &ITest::finished);
    test.start(true);
    ASSERT_TRUE(log.WaitFor("networks have met test parameters", 1, std::chrono::seconds(20)));
    frontend->act(PassiveFrontend::OperatorSkipsTest);
    // Checked without running the event loop, so the skip has to deliver its result within act().
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Skipped);
    const int scans = log.Count("time elapsed:");
    Spin(std::chrono::milliseconds(100));
    EXPECT_EQ(log.Count("time elapsed:"), scans);
    EXPECT_FALSE(log.Contains("Worker timed out"));
    EXPECT_TRUE(test.notes().isEmpty());
}

} // namespace
