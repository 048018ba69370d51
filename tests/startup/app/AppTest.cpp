#include "startup/app/App.h"
#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"
#include "startup/tasks/IAction.h"

#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include "winapi/com/Com.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Fails the first run when told to, then succeeds; notes each run's thread.
class FakeTask : public IAction {
public:
    explicit FakeTask(bool failFirst)
        : m_failFirst(failFirst)
    {
    }

    void start() override
    {
        threads.push_back(QThread::currentThread());
        ++runs;
        emit started(QStringLiteral("Running"));
        if (m_failFirst && runs == 1)
            emit error(QStringLiteral("Failed"), QString(), true, true, false);
        else
            emit finished();
    }

    void loadOptions(const StartupOptions& options) override
    {
        IAction::loadOptions(options);
        imageNames.push_back(options.value(QLatin1String(StartupOptionNames::ImageName)));
    }

    std::atomic<int> runs { 0 };
    std::vector<QThread*> threads;
    // The image name of the options at each start, read on the application's thread.
    std::vector<QString> imageNames;

private:
    bool m_failFirst;
};

void drainEvents()
{
    QCoreApplication::processEvents();
}

// A machine whose WMI answers the given rows for each class.
void answerWmi(TestMachine& machine, const QJsonObject& classes)
{
    machine.SetDescription(QJsonObject { { "hardwareSource", "fixtures" } });
    for (auto it = classes.begin(); it != classes.end(); ++it)
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("wmi/%1.json").arg(it.key()),
                                      QJsonDocument(it.value().toArray()).toJson()));
}

} // namespace

TEST(AppTest, RetryRerunsTheFailedTaskAfterTheDelayOnAWorkerAndTheLastFinishEndsTheList)
{
    App app;
    auto* failing = new FakeTask(true);
    auto* next = new FakeTask(false);
    app.addAction(failing, QStringLiteral("First"));
    app.addAction(next, QStringLiteral("Second"));
    int errors = 0;
    QObject::connect(&app, &App::actionError, [&] {
        ++errors;
    });

    // The index moves from -1 to the first task through a skip of nothing.
    app.skipAction();
    ASSERT_EQ(app.currentAction(), 0);
    ASSERT_TRUE(WaitUntil([&] {
        drainEvents();
        return errors == 1;
    }));

    // The options as the credentials dialog leaves them: the retry starts from these.
    StartupOptions& options = StartupOptions::instance();
    const QString imageName = QLatin1String(StartupOptionNames::ImageName);
    const QString before = options.value(imageName);
    options.setValue(imageName, QStringLiteral("Edited image"));
    QElapsedTimer clock;
    clock.start();
    app.retryAction();
    // A second click while the retry waits starts nothing more.
    app.retryAction();
    // The last task's finish moves past the list, where the (dry) shutdown follows.
    ASSERT_TRUE(WaitUntil([&] {
        drainEvents();
        return app.currentAction() == 2 && next->runs == 1;
    }));
    EXPECT_GE(clock.elapsed(), App::RetryDelayMs);
    EXPECT_EQ(failing->runs, 2);
    // Each run on a worker, never on the application's thread.
    ASSERT_EQ(failing->threads.size(), 2U);
    for (QThread* thread : failing->threads)
        EXPECT_NE(thread, app.thread());
    ASSERT_EQ(failing->imageNames.size(), 2U);
    EXPECT_EQ(failing->imageNames[0], before);
    EXPECT_EQ(failing->imageNames[1], QStringLiteral("Edited image"));
    options.setValue(imageName, before);
}

TEST(AppTest, SkippingAFailedTaskStartsTheNextOne)
{
    App app;
    auto* failing = new FakeTask(true);
    auto* next = new FakeTask(true);
    app.addAction(failing, QStringLiteral("First"));
    app.addAction(next, QStringLiteral("Second"));
    app.skipAction();
    ASSERT_TRUE(WaitUntil([&] {
        drainEvents();
        return failing->runs == 1;
    }));
    app.skipAction();
    ASSERT_TRUE(WaitUntil([&] {
        drainEvents();
        return next->runs == 1;
    }));
    EXPECT_EQ(app.currentAction(), 1);
    EXPECT_EQ(failing->runs, 1);
}

// Cancel tells the running task and the window; the task ends without finishing and the
// list stays where it was.
TEST(AppTest, CancelReachesTheRunningTaskAndTheWindow)
{
    class WaitingTask : public IAction {
    public:
        void start() override
        {
            emit started(QStringLiteral("Counting"));
            // The cancel arrives as a queued call on the task's own thread.
            while (!m_cancelled.load()) {
                QThread::msleep(5);
                QCoreApplication::processEvents();
            }
            ended = true;
        }
        std::atomic<bool> ended { false };
    };
    App app;
    auto* task = new WaitingTask;
    app.addAction(task, QStringLiteral("Shutdown"));
    QStringList updates;
    bool started = false;
    QObject::connect(&app, &App::actionStarted, [&] {
        started = true;
    });
    QObject::connect(&app, &App::actionUpdate, [&](const QString& primary) {
        updates << primary;
    });
    app.skipAction();
    ASSERT_TRUE(WaitUntil([&] {
        drainEvents();
        return started;
    }));
    app.cancelAction();
    ASSERT_TRUE(WaitUntil([&] {
        drainEvents();
        return task->ended.load();
    }));
    drainEvents();
    EXPECT_EQ(updates, QStringList { QStringLiteral("Task cancelled. Please proceed manually when you're ready.") });
    EXPECT_EQ(app.currentAction(), 0);
}

// The window's requirements dialog answers the task getCurrentAction gives it: QML can
// take that only as a type the meta-object system knows to be a QObject.
TEST(AppTest, TheCurrentTaskReachesTheWindowAsAnObject)
{
    const QMetaObject& meta = App::staticMetaObject;
    const int index = meta.indexOfMethod("getCurrentAction()");
    ASSERT_GE(index, 0);
    EXPECT_TRUE(meta.method(index).returnMetaType().flags().testFlag(QMetaType::PointerToQObject));
}

TEST(AppTest, CredentialsSetTheirOptionsAndIgnoreUnknownKeys)
{
    App app;
    StartupOptions& options = StartupOptions::instance();
    options.setFlag(QLatin1String(StartupOptionNames::CorvaneValidateRemoteCertificate), true);
    app.setConfiguredCredentials({ { QStringLiteral("cmcValidateCert"), false },
                                   { QStringLiteral("cmcUrl"), QStringLiteral("https://portal.example") },
                                   { QStringLiteral("noSuchKey"), QStringLiteral("x") } });
    EXPECT_FALSE(options.flag(QLatin1String(StartupOptionNames::CorvaneValidateRemoteCertificate)));
    EXPECT_EQ(options.value(QLatin1String(StartupOptionNames::CorvaneUrl)), QStringLiteral("https://portal.example"));
    const QVariantMap credentials = app.configuredCredentials();
    EXPECT_EQ(credentials.size(), 9);
    EXPECT_FALSE(credentials.contains(QStringLiteral("noSuchKey")));
    EXPECT_EQ(credentials.value(QStringLiteral("cmcValidateCert")), QVariant(false));
}

TEST(AppTest, EditionCodeFollowsTheCaptionAndTheCitizenshipLicenseOnlyOnPro)
{
    StartupOptions& options = StartupOptions::instance();
    const QString citizenship = QLatin1String(StartupOptionNames::UseCitizenshipLicense);
    const bool before = options.flag(citizenship);
    const struct {
        const char* caption;
        bool citizenship;
        const char* code;
    } cases[] = {
        { "Microsoft Windows 11 Pro", false, "11P" },
        { "Microsoft Windows 11 Pro", true, "11CIT" },
        { "Microsoft Windows 10 Home", true, "10H" },
        { "Microsoft Windows 11 Home", false, "11H" },
    };
    for (const auto& item : cases) {
        TestMachine machine;
        answerWmi(machine,
                  { { "Win32_OperatingSystem",
                      QJsonArray { QJsonObject { { "Caption", item.caption }, { "Version", "10.0.22631" } } } } });
        options.setFlag(citizenship, item.citizenship);
        App app;
        app.readWindowsVersion();
        EXPECT_EQ(app.reimagingInfo().windowsEditionCode, QLatin1String(item.code))
            << item.caption << " citizenship " << item.citizenship;
        EXPECT_EQ(app.reimagingInfo().windowsCaption, QLatin1String(item.caption));
        EXPECT_EQ(app.reimagingInfo().windowsVersion, QStringLiteral("10.0.22631"));
    }
    options.setFlag(citizenship, before);
}

// Builders often leave the enclosure's serial unset; the machine's serial is then the BIOS's.
TEST(AppTest, SerialNumberFallsBackToTheBiosWhenTheEnclosureHasNone)
{
    const struct {
        const char* enclosure;
        const char* serial;
    } cases[] = {
        { "PC-1", "PC-1" },
        { "", "BIOS-7" },
        { "Not Specified", "BIOS-7" },
        { "None", "BIOS-7" },
    };
    for (const auto& item : cases) {
        TestMachine machine;
        answerWmi(machine,
                  { { "Win32_ComputerSystem",
                      QJsonArray { QJsonObject { { "Manufacturer", "Maker" }, { "Model", "Laptop 5" } } } },
                    { "Win32_SystemEnclosure", QJsonArray { QJsonObject { { "SerialNumber", item.enclosure } } } },
                    { "Win32_Bios", QJsonArray { QJsonObject { { "SerialNumber", "BIOS-7" } } } } });
        App app;
        app.readSystemInfo();
        EXPECT_EQ(app.systemInfo().serialNumber, QLatin1String(item.serial)) << "enclosure \"" << item.enclosure << '"';
        EXPECT_EQ(app.systemInfo().manufacturer, QStringLiteral("Maker"));
        EXPECT_EQ(app.systemInfo().model, QStringLiteral("Laptop 5"));
    }
}

// COM is uninitialised once for each initialisation that succeeded, whichever step of the
// WMI connection fails, in both readers.
TEST(AppTest, EveryFailedWmiConnectionLeavesComBalanced)
{
    using winapi::com::Call;
    const struct {
        const char* name;
        std::optional<Call> failing;
    } steps[] = {
        { "connected", std::nullopt },        { "initialise", Call::Initialize },
        { "security", Call::Security },       { "locator", Call::CreateInstance },
        { "namespace", Call::ConnectServer }, { "proxy security", Call::ProxyBlanket },
    };
    TestMachine machine;
    answerWmi(machine,
              { { "Win32_OperatingSystem",
                  QJsonArray { QJsonObject { { "Caption", "Microsoft Windows 11 Pro" }, { "Version", "10" } } } } });
    App app;
    const std::pair<const char*, std::function<void()>> readers[] = {
        { "system info",
          [&] {
              app.readSystemInfo();
          } },
        { "windows version",
          [&] {
              app.readWindowsVersion();
          } },
    };
    for (const auto& [reader, read] : readers) {
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(reader) + ", failing: " + step.name);
            winapi::com::ResetThreadCounts();
            if (step.failing)
                winapi::com::FailNext(*step.failing, E_FAIL);
            read();
            const winapi::com::ApartmentCounts counts = winapi::com::ThreadCounts();
            EXPECT_EQ(counts.uninitialised, counts.initialised);
            EXPECT_EQ(counts.initialised, step.failing == Call::Initialize ? 0 : 1);
        }
    }
}
