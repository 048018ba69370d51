#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include "common/Hardware/BatteryDiscoveryWorker.h"
#include "common/Hardware/BatteryUpdateWorker.h"
#include "common/Hardware/HardwareInfo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using Common::Hardware::BatteryDiscoveryWorker;
using Common::Hardware::BatteryUpdateWorker;
using Common::Hardware::HardwareInfo;

namespace {

// Receives a worker's signals on the test's thread and notes when each came.
class Stamps : public QObject {
    Q_OBJECT
public:
    explicit Stamps(BatteryUpdateWorker& worker)
    {
        clock.start();
        connect(&worker, &BatteryUpdateWorker::batteryInfoUpdated, this, &Stamps::Note, Qt::QueuedConnection);
    }
    std::vector<qint64> times;
    QElapsedTimer clock;

signals:
    void noted();

private:
    void Note()
    {
        times.push_back(clock.elapsed());
        emit noted();
    }
};

QJsonObject Battery(const char* name, const char* serial)
{
    return QJsonObject { { "name", name },
                         { "type", "Battery" },
                         { "model_name", QStringLiteral("Cell %1").arg(QLatin1String(name)) },
                         { "serial_number", serial },
                         { "capacity", 80 } };
}

class BatteryWorkersTest : public ::testing::Test {
protected:
    void Batteries(const QJsonArray& supplies)
    {
        machine.WriteFile(QStringLiteral("batteries.json"), QJsonDocument(supplies).toJson());
    }

    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
};

} // namespace

TEST_F(BatteryWorkersTest, OneShotRefreshesOnceAndEnds)
{
    Batteries({ Battery("BAT0", "A1") });
    BatteryUpdateWorker worker(5000);
    worker.SetOneShot(true);
    QSignalSpy finished(&worker, &QThread::finished);
    Stamps stamps(worker);
    worker.start();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return finished.count() == 1 && !stamps.times.empty();
        },
        std::chrono::seconds(10)));
    QCoreApplication::processEvents();
    EXPECT_EQ(stamps.times.size(), 1u);
    // The one refresh came before the signal, without waiting an interval.
    EXPECT_LT(stamps.times[0], 5000);
    EXPECT_EQ(HardwareInfo::Instance().FindBattery("A1").Capacity, 80u);
}

TEST_F(BatteryWorkersTest, PeriodicRefreshesFollowTheirIntervalsAndStopPromptly)
{
    BatteryUpdateWorker fast(500);
    BatteryUpdateWorker odd(2500);
    BatteryUpdateWorker slow(5000);
    Stamps fastStamps(fast);
    Stamps oddStamps(odd);
    Stamps slowStamps(slow);
    fast.start();
    odd.start();
    slow.start();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return slowStamps.times.size() >= 2;
        },
        std::chrono::seconds(20)));
    QElapsedTimer stopping;
    stopping.start();
    for (BatteryUpdateWorker* worker : { &fast, &odd, &slow })
        worker->requestInterruption();
    for (BatteryUpdateWorker* worker : { &fast, &odd, &slow })
        ASSERT_TRUE(worker->wait(5000));
    EXPECT_LT(stopping.elapsed(), 1000 + 500);

    // The first refresh comes one interval after the start; then one per interval,
    // where 2500 ms grows to 3000 ms (whole slices of a second).
    const auto check = [](const std::vector<qint64>& times, qint64 period, const char* name) {
        ASSERT_GE(times.size(), 2u) << name;
        EXPECT_GE(times[0], period - 50) << name;
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], period - 100) << name << " " << i;
            EXPECT_LT(times[i] - times[i - 1], period + 1000) << name << " " << i;
        }
    };
    check(fastStamps.times, 500, "500 ms");
    check(oddStamps.times, 3000, "2500 ms");
    check(slowStamps.times, 5000, "5000 ms");
    EXPECT_GE(fastStamps.times.size(), 8u);
}

TEST_F(BatteryWorkersTest, DiscoveryWithoutBatteriesGivesAnEmptyList)
{
    BatteryDiscoveryWorker worker;
    QSignalSpy discovered(&worker, &BatteryDiscoveryWorker::discoveryFinished);
    worker.start();
    ASSERT_TRUE(worker.wait(30000));
    ASSERT_EQ(discovered.count(), 1);
    EXPECT_TRUE(discovered.at(0).at(0).value<std::vector<std::string>>().empty());
}

TEST_F(BatteryWorkersTest, DiscoveryGivesTheSerialsInOrder)
{
    Batteries({ Battery("BAT0", "S-2"), Battery("BAT1", "S-1") });
    BatteryDiscoveryWorker worker;
    QSignalSpy discovered(&worker, &BatteryDiscoveryWorker::discoveryFinished);
    worker.start();
    ASSERT_TRUE(worker.wait(30000));
    ASSERT_EQ(discovered.count(), 1);
    EXPECT_EQ(discovered.at(0).at(0).value<std::vector<std::string>>(), (std::vector<std::string> { "S-2", "S-1" }));
}

#include "BatteryWorkersTest.moc"
