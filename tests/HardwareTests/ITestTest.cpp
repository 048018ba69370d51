#include "FakeFrontends.h"

#include "HardwareTests/src/core/EthernetTest.h"
#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/core/ProcessorStressTest.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <climits>

using namespace zkq::vormish;

namespace {

// The framework's shared steps, driven directly.
class BareTest : public ITest {
public:
    bool isRunning() const override { return false; }
    void stopAndHide() override { ++hides; }
    void start(bool) override {}
    void abort() override {}

    using ITest::addNote;
    using ITest::finish;
    using ITest::resetResults;
    using ITest::setDetail;

    int hides = 0;
};

TEST(ITestFinishTest, EndTimeAlreadySetIsKeptWithItsElapsedTime)
{
    BareTest test;
    test.resetResults();
    test.setDetail("start_time", "2026-01-01T00:00:00Z");
    test.setDetail("end_time", "2026-01-01T00:00:10Z");
    test.setDetail("elapsed_time", "00:00:10");
    test.finish(ITest::Pass);
    EXPECT_EQ(test.details().value("end_time"), "2026-01-01T00:00:10Z");
    EXPECT_EQ(test.details().value("elapsed_time"), "00:00:10");
    EXPECT_EQ(test.hides, 1);
}

TEST(ITestFinishTest, StartTimesAndTheirElapsedTimes)
{
    struct Case {
        const char* name;
        bool reset;          // resetResults first, so start_time exists, empty
        QString startTime;   // set when not null
        QStringList elapsed; // accepted values (a second may pass meanwhile)
        bool startIsEnd;     // start_time ends up as end_time
    };
    const QString minuteAgo = QDateTime::currentDateTimeUtc().addSecs(-75).toString(Qt::ISODate);
    const Case cases[] = {
        { "empty start", true, QString(), { "00:00:00" }, false },
        { "no start key", false, QString(), { "00:00:00" }, true },
        { "75 s ago", true, minuteAgo, { "00:01:15", "00:01:16" }, false },
    };
    for (const Case& c : cases) {
        BareTest test;
        if (c.reset)
            test.resetResults();
        if (!c.startTime.isNull())
            test.setDetail("start_time", c.startTime);
        test.finish(ITest::Fail);
        const auto& d = test.details();
        EXPECT_FALSE(d.value("end_time").isEmpty()) << c.name;
        EXPECT_TRUE(d.value("end_time").endsWith('Z')) << c.name;
        EXPECT_TRUE(c.elapsed.contains(d.value("elapsed_time")))
            << c.name << " " << d.value("elapsed_time").toStdString();
        if (c.startIsEnd) {
            EXPECT_EQ(d.value("start_time"), d.value("end_time")) << c.name;
        } else if (c.startTime.isNull()) {
            EXPECT_EQ(d.value("start_time"), QString()) << c.name;
        }
    }
}

TEST(ITestFinishTest, DetailsReachTheHostOnceBeforeTheResult)
{
    BareTest test;
    QStringList order;
    QObject::connect(&test, &ITest::detailAdded, [&](const QMap<QString, QString>& detail) {
        order << "detail:" + detail.value("end_time").left(2);
    });
    QObject::connect(&test, &ITest::finished, [&](ITest::TestResult result) {
        order << QStringLiteral("finished:%1").arg(int(result)) << QStringLiteral("stored:%1").arg(int(test.result()));
    });
    test.resetResults();
    test.finish(ITest::Skipped);
    EXPECT_EQ(order, (QStringList { "detail:20", "finished:3", "stored:3" }));
}

TEST(ITestSettingsTest, DefaultActionWords)
{
    struct Case {
        QVariant word; // invalid: the key is missing
        ITest::TestResult result;
    };
    const Case cases[] = {
        { QVariant(), ITest::NotSupported },
        { "", ITest::NotSupported },
        { "notsupported", ITest::NotSupported },
        { "PASS", ITest::Pass },
        { "pass", ITest::Pass },
        { "Fail", ITest::Fail },
        { "SKIPPED", ITest::Skipped },
        { "notperformed", ITest::NotPerformed },
        { "foo", ITest::NotPerformed },
        { " pass", ITest::NotPerformed },
    };
    // Flags once detected stay: a detection earlier in this program leaves nothing to see.
    if (HardwareFeatures::instance().flags() & HardwareFeatures::Ethernet)
        GTEST_SKIP() << "this program has already detected an Ethernet port";
    for (const Case& c : cases) {
        QMap<QString, QVariant> settings;
        if (c.word.isValid())
            settings.insert("default.action", c.word);
        // The Ethernet test has a support check; before any detection nothing is supported.
        EthernetTest test(new FakeEthernetFrontend, settings);
        QSignalSpy finished(&test, &ITest::finished);
        test.start(false);
        ASSERT_EQ(finished.count(), 1) << c.word.toString().toStdString();
        EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), c.result) << c.word.toString().toStdString();
        EXPECT_EQ(test.notes(), (QList<QPair<QString, QString>> { { "Note", "Test not supported on this device" } }));
    }
}

TEST(ITestSettingsTest, DurationsInMinutes)
{
    struct Case {
        QVariant minutes;
        int seconds;
    };
    const Case cases[] = {
        { QVariant(), 1200 },
        { 0, 60 },
        { -5, 60 },
        { 1, 60 },
        { 2, 120 },
        { "3", 180 },
        { INT_MAX / 60, INT_MAX / 60 * 60 },
        { INT_MAX / 60 + 1, INT_MAX },
        { qlonglong(1) << 40, INT_MAX },
        { "99999999999", INT_MAX },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ITest::durationSeconds(c.minutes, 20), c.seconds) << c.minutes.toString().toStdString();
}

TEST(ITestEventsTest, AbortReportsNeitherDetailsNorResult)
{
    QMap<QString, QVariant> settings;
    auto* frontend = new FakeProcessorFrontend;
    ProcessorStressTest test(frontend, settings, nullptr, 3600000);
    QSignalSpy details(&test, &ITest::detailAdded);
    QSignalSpy finished(&test, &ITest::finished);
    QSignalSpy aborted(&test, &ITest::aborted);
    test.start();
    test.abort();
    EXPECT_EQ(details.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(aborted.count(), 1);
    EXPECT_EQ(frontend->aborts, 1);
    EXPECT_FALSE(test.isRunning());
}

TEST(ITestEventsTest, AnEventTheStateDoesNotTakeChangesNothing)
{
    LogCapture log;
    QMap<QString, QVariant> settings;
    auto* frontend = new FakeProcessorFrontend;
    ProcessorStressTest test(frontend, settings, nullptr, 3600000);
    QSignalSpy finished(&test, &ITest::finished);
    frontend->act(ProcessorStressTestFrontend::OperatorSkipsTest);
    frontend->act(ProcessorStressTestFrontend::StressTestPassed);
    EXPECT_EQ(test.state(), ProcessorStressTest::NotRunning);
    EXPECT_EQ(test.result(), ITest::NotPerformed);
    EXPECT_TRUE(test.details().isEmpty());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(frontend->views.isEmpty());
    EXPECT_EQ(log.Count("Invalid action in state"), 2);

    test.start();
    frontend->act(ProcessorStressTestFrontend::TestStarted);
    EXPECT_EQ(test.state(), ProcessorStressTest::Running);
    EXPECT_EQ(log.Count("Invalid action in state"), 3);
    test.abort();
}

} // namespace
