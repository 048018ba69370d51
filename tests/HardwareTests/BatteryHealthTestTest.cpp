/*
 * Runs BatteryHealthTest on fixture batteries and checks its result, notes, details and the views
 * it shows. setBatteries fills batteries.json and the shared HardwareInfo cache, so it has to be
 * called before an engine starts. run then starts the engine forced and waits for its finished
 * signal. The skip test drives the engine by hand instead, because it has to act between the start
 * and the end of the run.
 */
#include "FakeFrontends.h"

#include "HardwareTests/src/core/BatteryHealthTest.h"
#include "HardwareTests/src/core/BatteryHealthTestFrontend.h"
#include "common/Hardware/HardwareInfo.h"
#include "support/LogCapture.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

using HealthFrontend = BatteryHealthTestFrontend;
using FakeHealthFrontend = FakeFrontend<HealthFrontend>;
using Notes = QList<QPair<QString, QString>>;

// Health is full over design in percent, so 42000 of 50000 is 84. setBatteries multiplies both
// values by 1000 when it writes them.
struct CapacityCell {
    qint64 full;
    qint64 design;
};

class BatteryHealthTestTest : public ::testing::Test {
protected:
    // The engines hand their front ends to the event loop for deletion.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Puts the cells into batteries.json and the battery cache.
    void setBatteries(const QList<CapacityCell>& cells)
    {
        QJsonArray supplies;
        int n = 0;
        for (const CapacityCell& cell : cells) {
            // The index keeps name, serial number and model distinct, so two cells of equal
            // capacity remain two supplies. The capacity field is 70 for all cells while the
            // expected results run from 0 to 110, which shows that the engine works from the two
            // energy values.
            supplies.append(QJsonObject { { "name", QStringLiteral("BAT%1").arg(n) },
                                          { "type", "Battery" },
                                          { "serial_number", QStringLiteral("S%1").arg(n) },
                                          { "model_name", QStringLiteral("Cell %1").arg(n) },
                                          { "energy_full_design", cell.design * 1000 },
                                          { "energy_full", cell.full * 1000 },
                                          { "capacity", 70 } });
            ++n;
        }
        // The file is written first so that the refresh fills the cache from the new cells.
        // ASSERT_TRUE needs a function that returns void.
        ASSERT_TRUE(machine.WriteFile("batteries.json", QJsonDocument(supplies).toJson()));
        Common::Hardware::HardwareInfo::Instance().RefreshBatteries();
    }

    ITest::TestResult run(BatteryHealthTest& test)
    {
        // The spy has to be attached before start: with cells already in the cache the engine
        // finishes inside start, and a later spy would miss the signal.
        QSignalSpy finished(&test, &ITest::finished);
        test.start(true);
        EXPECT_TRUE(WaitUntil([&] {
            return finished.count() == 1;
        }));
        // After a timeout the spy is empty and at(0) would be out of range; NotPerformed then also
        // fails the caller's comparison.
        return finished.isEmpty() ? ITest::NotPerformed : finished.at(0).at(0).value<ITest::TestResult>();
    }

    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
};

TEST_F(BatteryHealthTestTest, HealthAgainstMinimum)
{
    struct Case {
        const char* name;
        QList<CapacityCell> cells;
        // Left invalid, the minimum is not put into the settings and the engine's default of 85
        // applies.
        QVariant minimum;
        ITest::TestResult result;
        const char* capacity;
    };
    // The minimum itself still passes. In the third row the cells are at 90 and 80 percent: their
    // average of 85 would pass, so the Fail with 80 shows that one weak cell decides. In the
    // fourth, 90 and 95 average to 92.5 and are reported as 92. Values above 100 are not capped.
    const Case cases[] = {
        { "84 below the default 85", { { 42000, 50000 } }, {}, ITest::Fail, "84" },
        { "exactly 85 passes", { { 42500, 50000 } }, {}, ITest::Pass, "85" },
        { "the first below the minimum", { { 45000, 50000 }, { 40000, 50000 } }, 85, ITest::Fail, "80" },
        { "the average, remainder dropped", { { 45000, 50000 }, { 47500, 50000 } }, 85, ITest::Pass, "92" },
        { "above the design capacity", { { 55000, 50000 } }, 85, ITest::Pass, "110" },
        { "a minimum of 0 passes a worn cell", { { 1000, 50000 } }, 0, ITest::Pass, "2" },
        { "a negative minimum passes an empty cell", { { 0, 50000 } }, -5, ITest::Pass, "0" },
    };
    for (const Case& c : cases) {
        setBatteries(c.cells);
        QMap<QString, QVariant> settings;
        // A minimum of 0 is a valid QVariant and is inserted, so it stays distinct from a minimum
        // that was not set.
        if (c.minimum.isValid())
            settings.insert("battery.health.minimum", c.minimum);
        auto* frontend = new FakeHealthFrontend;
        BatteryHealthTest test(frontend, settings);
        EXPECT_EQ(run(test), c.result) << c.name;
        EXPECT_EQ(test.details().value("capacity"), c.capacity) << c.name;
        // The expected threshold is read from the engine, so this holds for the default as well as
        // for a configured minimum.
        EXPECT_EQ(test.details().value("threshold"), QString::number(test.minimum())) << c.name;
        EXPECT_FALSE(test.details().value("start_time").isEmpty()) << c.name;
        EXPECT_TRUE(test.notes().isEmpty()) << c.name;
        EXPECT_EQ(frontend->views, (QList<int> { HealthFrontend::GatheringInfo, HealthFrontend::Hidden })) << c.name;
    }
}

// A cell without a design capacity fails the test; the cells after it are not judged.
TEST_F(BatteryHealthTestTest, MissingDesignCapacityFails)
{
    // The cells at 90 and 2 percent both have a design capacity, so the note can only come from
    // the 0 in the middle, by which no percentage can be divided.
    setBatteries({ { 45000, 50000 }, { 40000, 0 }, { 1000, 50000 } });
    QMap<QString, QVariant> settings;
    BatteryHealthTest test(new FakeHealthFrontend, settings);
    EXPECT_EQ(run(test), ITest::Fail);
    EXPECT_EQ(test.notes(), (Notes { { "Note", "Unable to detect battery design capacity" } }));
    EXPECT_EQ(test.details().value("capacity"), "");
}

// An empty cache sends the test to the inventory; a machine without batteries fails.
TEST_F(BatteryHealthTestTest, NoBatteryAfterDiscoveryFails)
{
    setBatteries({});
    QMap<QString, QVariant> settings;
    BatteryHealthTest test(new FakeHealthFrontend, settings);
    EXPECT_EQ(run(test), ITest::Fail);
    EXPECT_EQ(test.notes(), (Notes { { "Note", "No battery detected" } }));
}

// Skip counts only while the data are gathered; afterwards it is logged and ignored.
TEST_F(BatteryHealthTestTest, SkipOnlyWhileGathering)
{
    // The empty cache keeps the engine in GatheringBatteryInfo after start. With a cached cell it
    // would be finished before Skip could be sent.
    setBatteries({});
    QMap<QString, QVariant> settings;
    auto* frontend = new FakeHealthFrontend;
    BatteryHealthTest test(frontend, settings);
    QSignalSpy finished(&test, &ITest::finished);
    test.start(true);
    ASSERT_EQ(test.state(), BatteryHealthTest::GatheringBatteryInfo);
    frontend->act(HealthFrontend::OperatorSkipsTest);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Skipped);
    EXPECT_TRUE(test.notes().isEmpty());
    // The discovery's late end reaches a stopped engine, which only logs it.
    LogCapture log;
    // Spinning the event loop lets the end of the discovery arrive. The log capture has to exist
    // by now, as the first message checked below is written during this wait.
    Spin(std::chrono::milliseconds(100));
    EXPECT_EQ(finished.count(), 1);

    // A cached cell makes the second engine finish inside start, so its Skip comes after the end.
    setBatteries({ { 45000, 50000 } });
    // frontend now points to the second engine's front end; the first engine is still alive and
    // keeps its own.
    BatteryHealthTest done(frontend = new FakeHealthFrontend, settings);
    QSignalSpy doneFinished(&done, &ITest::finished);
    done.start(true);
    ASSERT_EQ(doneFinished.count(), 1);
    frontend->act(HealthFrontend::OperatorSkipsTest);
    EXPECT_EQ(doneFinished.count(), 1);
    EXPECT_TRUE(log.Contains("Invalid action in state  zkq::vormish::BatteryHealthTest::NotRunning action "
                             "zkq::vormish::BatteryHealthTestFrontend::BatteryInfoGathered"));
    EXPECT_TRUE(log.Contains("Invalid action in state  zkq::vormish::BatteryHealthTest::NotRunning action "
                             "zkq::vormish::BatteryHealthTestFrontend::OperatorSkipsTest"));
}

} // namespace
