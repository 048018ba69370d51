/*
 * Checks BluetoothScanTest on single reports fed in by hand, on its settings, and in whole scans
 * against a mock Bluetooth service. The scans share one BluezMock, so resetBluez comes first in
 * them: it clears what an earlier test left and renews the HardwareFeatures flags that tell the
 * engine whether there is an adapter. Results arrive through the finished signal, which is spied
 * on before start. Where a failed window may be repeated, the fake front end's act plays the
 * operator.
 */
#include "FakeFrontends.h"

#include "HardwareTests/src/core/BluetoothScanTest.h"
#include "HardwareTests/src/core/HardwareFeatures.h"
#include "support/BluezMock.h"
#include "support/LogCapture.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

using BluetoothFrontend = BluetoothScanTestFrontend;
using FakeBluetoothFrontend = FakeFrontend<BluetoothFrontend>;
using Notes = QList<QPair<QString, QString>>;

// The address is the same in all reports; name and signal strength are what the callers vary.
QBluetoothDeviceInfo device(const QString& name, qint16 rssi)
{
    QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("11:22:33:44:55:66")), name, 0);
    info.setRssi(rssi);
    return info;
}

// One mock Bluetooth service for the whole program: Qt binds its system bus once.
BluezMock& bluez()
{
    static BluezMock mock;
    // The initializer runs on the first call only, so the service is started once, and a failed
    // start is reported in the test that happened to come first. The lambda needs no capture
    // because mock is static too.
    static const bool started = [] {
        if (mock.start())
            return true;
        // ADD_FAILURE records the failure and goes on, so it can be used in a lambda that returns
        // bool, where an ASSERT macro would not compile.
        ADD_FAILURE() << mock.error().toStdString();
        return false;
    }();
    Q_UNUSED(started);
    return mock;
}

class BluetoothScanTestTest : public ::testing::Test {
protected:
    // The engines hand their front ends to the event loop for deletion.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The spy comes from the caller because it has to be attached before start. After a timeout
    // the result is NotPerformed, which none of the callers expects.
    ITest::TestResult waitForResult(QSignalSpy& finished)
    {
        EXPECT_TRUE(WaitUntil([&] {
            return finished.count() == 1;
        }));
        return finished.isEmpty() ? ITest::NotPerformed : finished.at(0).at(0).value<ITest::TestResult>();
    }
    // The mock reset to the template's empty start, with an adapter when asked.
    void resetBluez(bool adapter)
    {
        ASSERT_TRUE(bluez().reset());
        if (adapter) {
            ASSERT_TRUE(bluez().addAdapter());
        }
        // The flags live in a shared object and do not follow the mock by themselves. They are
        // determined again after the adapter was added or left out, and the next line makes sure
        // that they agree with the mock before an engine relies on them.
        HardwareFeatures::instance().determineDiagnosticSupport(false);
        ASSERT_EQ((HardwareFeatures::instance().flags() & HardwareFeatures::Bluetooth) != 0, adapter);
    }

    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
};

// Each report is judged on its own against the signal and the accepted names.
TEST_F(BluetoothScanTestTest, DevicesThatCount)
{
    struct Case {
        const char* accepted;
        QString name;
        qint16 rssi;
        bool counts;
    };
    // The limit of -55 is inclusive, so -56 is too weak even for an accepted name. Accepted names
    // are split at the commas and compared whole and without regard to case, but not trimmed:
    // "keyboard, headset" yields "keyboard" and " headset", so a device has to report the leading
    // space to match. A trailing comma leaves an empty entry, which a device without a name
    // matches.
    const Case cases[] = {
        { "", "Phone", -55, true },
        { "", "Phone", -56, false },
        { "", "", -20, true },
        { "headset", "HEADSET", -50, true },
        { "headset", "HEADSET", -56, false },
        { "keyboard, headset", "headset", -50, false },
        { "keyboard, headset", " headset", -50, true },
        { "keyboard,", "", -50, true },
        { "keyboard", "keyboards", -50, false },
    };
    for (const Case& c : cases) {
        QMap<QString, QVariant> settings { { "bluetooth.required.devices", 5 } };
        // Rows without accepted names leave the key out altogether, so that the signal alone
        // decides.
        if (*c.accepted)
            settings.insert("bluetooth.accepted.devices", c.accepted);
        settings.insert("bluetooth.required.devices", 5);
        // The engine is not started: the report goes straight to its handler, so these rows need
        // neither the mock nor an adapter. A new engine for each row keeps found() from adding up.
        BluetoothScanTest test(new FakeBluetoothFrontend, settings);
        test.onDeviceDiscovered(device(c.name, c.rssi));
        EXPECT_EQ(test.found(), c.counts ? 1 : 0) << c.accepted << " / " << c.name.toStdString() << " " << c.rssi;
    }
}

TEST_F(BluetoothScanTestTest, Settings)
{
    // The capture comes before the engines because the settings are read, and the warning is
    // logged, while the engine is constructed.
    LogCapture log;
    QMap<QString, QVariant> two { { "bluetooth.required.devices", 3 },
                                  { "bluetooth.accepted.devices", "a,b" },
                                  { "bluetooth.timeout", 0 } };
    BluetoothScanTest reduced(new FakeBluetoothFrontend, two);
    // Two accepted names cannot yield three devices, so the count of 3 is lowered to 2.
    EXPECT_EQ(reduced.requiredCount(), 2);
    // A timeout of 0 seconds still gives a window of 1000 ms. The tests that need a failed window
    // use this to avoid the default of 30 seconds.
    EXPECT_EQ(reduced.scanWindowMs(), 1000);
    EXPECT_TRUE(log.Contains("Required device count greater than number of 'accepted' devices provided."));
    QMap<QString, QVariant> none;
    BluetoothScanTest defaults(new FakeBluetoothFrontend, none);
    EXPECT_EQ(defaults.requiredCount(), 1);
    EXPECT_EQ(defaults.requiredRssi(), -55);
    EXPECT_EQ(defaults.scanWindowMs(), 30000);
    EXPECT_TRUE(defaults.acceptedNames().isEmpty());
}

// On Windows PE the test does not run: a forced run fails, an unforced one takes the
// default result.
TEST_F(BluetoothScanTestTest, WindowsPe)
{
    // This machine is set up after the fixture's own, and its winpe value is what the engine goes
    // by here.
    TestMachine pe { QJsonObject { { "hardwareSource", "fixtures" }, { "winpe", true } } };
    for (const bool force : { true, false }) {
        QMap<QString, QVariant> settings { { "default.action", "skipped" } };
        BluetoothScanTest test(new FakeBluetoothFrontend, settings);
        QSignalSpy finished(&test, &ITest::finished);
        test.start(force);
        // The engine refuses inside start, so there is nothing to wait for.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), force ? ITest::Fail : ITest::Skipped);
        EXPECT_EQ(test.notes(), (Notes { { "Note", "Test not supported on this platform" } }));
    }
}

TEST_F(BluetoothScanTestTest, NoAdapterCannotBeForced)
{
    resetBluez(false);
    QMap<QString, QVariant> settings;
    BluetoothScanTest test(new FakeBluetoothFrontend, settings);
    QSignalSpy finished(&test, &ITest::finished);
    test.start(true);
    ASSERT_EQ(finished.count(), 1);
    // Without an adapter even a forced run ends as NotSupported, whereas on Windows PE a forced
    // run ends as Fail. The two notes differ as well: "device" here, "platform" there.
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::NotSupported);
    EXPECT_EQ(test.notes(), (Notes { { "Note", "Test not supported on this device" } }));
}

TEST_F(BluetoothScanTestTest, DeviceInRangePasses)
{
    resetBluez(true);
    // A signal of -50 is stronger than the default limit of -55, and one device meets the default
    // count of 1.
    ASSERT_TRUE(bluez().addDevice("11:22:33:44:55:66", "Bench Headset", -50));
    QMap<QString, QVariant> settings;
    auto* frontend = new FakeBluetoothFrontend;
    BluetoothScanTest test(frontend, settings);
    QSignalSpy finished(&test, &ITest::finished);
    test.start();
    EXPECT_EQ(waitForResult(finished), ITest::Pass);
    EXPECT_TRUE(test.notes().isEmpty());
    // The details hold the values in effect as text, here the defaults, with the timeout in
    // seconds.
    EXPECT_EQ(test.details().value("rssi_threshold"), "-55");
    EXPECT_EQ(test.details().value("timeout"), "30");
    EXPECT_FALSE(test.details().value("end_time").isEmpty());
    EXPECT_EQ(frontend->views, (QList<int> { BluetoothFrontend::ScanningForDevices, BluetoothFrontend::Hidden }));
}

// A required count of 0 is never reached: the window ends the test.
TEST_F(BluetoothScanTestTest, CountZeroEndsWithTheWindow)
{
    resetBluez(true);
    ASSERT_TRUE(bluez().addDevice("11:22:33:44:55:66", "Bench Headset", -50));
    // The device is in range and would pass with the default count, so the failure depends on the
    // 0 alone.
    QMap<QString, QVariant> settings { { "bluetooth.required.devices", 0 }, { "bluetooth.timeout", 0 } };
    BluetoothScanTest test(new FakeBluetoothFrontend, settings);
    QSignalSpy finished(&test, &ITest::finished);
    test.start();
    EXPECT_EQ(waitForResult(finished), ITest::Fail);
    EXPECT_EQ(test.notes(),
              (Notes { { "Note", "The configured thresholds weren't met during the allotted scan window." } }));
}

// With rescanning allowed a failed window waits for the operator; Retry opens a new
// window with a new start time and a fresh count.
TEST_F(BluetoothScanTestTest, RetryAfterAFailedWindow)
{
    resetBluez(true);
    QMap<QString, QVariant> settings { { "bluetooth.rescan", true }, { "bluetooth.timeout", 0 } };
    auto* frontend = new FakeBluetoothFrontend;
    BluetoothScanTest test(frontend, settings);
    QSignalSpy finished(&test, &ITest::finished);
    test.start();
    // A failed window that may be repeated emits no finished signal, so the wait is on the state.
    ASSERT_TRUE(WaitUntil([&] {
        return test.state() == BluetoothScanTest::ScanFailed;
    }));
    EXPECT_EQ(frontend->views, (QList<int> { BluetoothFrontend::ScanningForDevices, BluetoothFrontend::ScanFailed }));
    EXPECT_TRUE(finished.isEmpty());
    // The window of 1000 ms lies between the two starts, so their times differ even when written
    // in whole seconds.
    const QString firstStart = test.details().value("start_time");
    // The device is added only after the first window has failed; present from the start, it would
    // have ended the test with a Pass.
    ASSERT_TRUE(bluez().addDevice("11:22:33:44:55:77", "Bench Phone", -40));
    frontend->act(BluetoothFrontend::OperatorChoosesToRescan);
    EXPECT_EQ(waitForResult(finished), ITest::Pass);
    EXPECT_NE(test.details().value("start_time"), firstStart);
    EXPECT_TRUE(test.notes().isEmpty());
}

TEST_F(BluetoothScanTestTest, OperatorFailsAfterAFailedWindow)
{
    resetBluez(true);
    QMap<QString, QVariant> settings { { "bluetooth.rescan", true }, { "bluetooth.timeout", 0 } };
    auto* frontend = new FakeBluetoothFrontend;
    BluetoothScanTest test(frontend, settings);
    QSignalSpy finished(&test, &ITest::finished);
    test.start();
    ASSERT_TRUE(WaitUntil([&] {
        return test.state() == BluetoothScanTest::ScanFailed;
    }));
    frontend->act(BluetoothFrontend::OperatorChoosesToFail);
    EXPECT_EQ(waitForResult(finished), ITest::Fail);
    // The operator's decision gives the only note. The note about the unmet thresholds belongs to
    // a window that ends the test by itself.
    EXPECT_EQ(test.notes(), (Notes { { "Note", "The operator determined the test result as failure." } }));
}

// The adapter found at start-up but gone when the scan begins is a scan error.
TEST_F(BluetoothScanTestTest, AdapterGoneAtScanTimeFails)
{
    resetBluez(true);
    // This second reset removes the adapter but leaves the flags as resetBluez set them, so the
    // engine still takes Bluetooth as supported and gets as far as the scan. With the flags
    // renewed it would end as NotSupported.
    ASSERT_TRUE(bluez().reset());
    LogCapture log;
    QMap<QString, QVariant> settings;
    BluetoothScanTest test(new FakeBluetoothFrontend, settings);
    QSignalSpy finished(&test, &ITest::finished);
    test.start();
    EXPECT_EQ(waitForResult(finished), ITest::Fail);
    EXPECT_EQ(test.notes(), (Notes { { "Note", "Unable to perform scan due to an encountered error." } }));
    EXPECT_TRUE(log.Contains("Bluetooth is not detected on this device"));
}

} // namespace
