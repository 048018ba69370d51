/*
 * Drives the driver step of the image build and checks what gets installed, in which order, and
 * which failures are recorded. The tests fill BuildOptions().Drivers with INF files or folders, or
 * call addDriverCabinet directly, and read the outcome from InstalledDrivers(), the log and
 * Exceptions(). An entry that can't be installed adds an exception and the list goes on, so
 * installDrivers still returns true; after an interruption it returns false. Since an interruption
 * belongs to a running thread, DriverThread runs the step on a real one, borrowing the fixture
 * builder's image and DISM state.
 */
#include "MountedImageBuilder.h"

#include "support/LogCapture.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

class DriverPhase : public MountedImageBuilder {
protected:
    // A driver package in the folder: the INF and its catalogue.
    QString Driver(const QString& folderPath, const QString& name, const char* className = "Net") const
    {
        // These are EXPECT_TRUE because ASSERT_TRUE can't be used in a function that returns a
        // value. A second driver in the same folder shares driver.cat, which is written again with
        // the same content.
        EXPECT_TRUE(WriteTestFile(folderPath + "/" + name, DriverInf(className)));
        EXPECT_TRUE(WriteTestFile(folderPath + "/driver.cat", "catalogue"));
        return folderPath + "/" + name;
    }
    QString Drivers() const { return folder.filePath("drivers"); }
};

// Runs the driver installation on the builder's own thread, so that an interruption
// asked for from there is seen.
class DriverThread : public ImageBuilder {
public:
    using ImageBuilder::ImageBuilder;
    // Has to be set before start(), because run() calls it at once and an empty std::function
    // throws when called.
    std::function<void()> body;

protected:
    void run() override { body(); }
};

} // namespace

TEST_F(DriverPhase, AFolderInstallsInNameOrderDepthFirstAndACabinetOnlyOneLevelDeep)
{
    Driver(Drivers(), "a.inf");
    // y.inf sits in a cabinet within the cabinet and must not turn up in the results.
    ASSERT_TRUE(WriteTestFile(Drivers() + "/B.cab",
                              CabinetOf({ { "x.inf", DriverInf("Net") },
                                          { "driver.cat", "catalogue" },
                                          { "inner.cab", CabinetOf({ { "y.inf", DriverInf("Net") } }) } })));
    Driver(Drivers() + "/c", "d.inf");
    // Only the exact lower-case suffix counts below a folder; the name filter lets it through.
    Driver(Drivers() + "/c", "E.INF");
    BuildOptions().Drivers = { Drivers() };

    LogCapture log;
    EXPECT_TRUE(builder->installDrivers(ToolInfo()));
    // Case doesn't count in the order: by character code B (66) would come before a (97), yet
    // a.inf is first. The cabinet is a stage of its own ahead of its contents, which makes four
    // stages for three installed drivers.
    EXPECT_EQ(stages, QStringList({ "a.inf", "B.cab", "x.inf", "d.inf" }));
    EXPECT_EQ(InstalledDrivers(), QStringList({ "a.inf", "x.inf", "d.inf" }));
    EXPECT_TRUE(Exceptions().isEmpty()) << Exceptions().value(0).message(true).toStdString();
    // The number counts the entries of the list, here one folder, and not the three drivers found
    // in it.
    EXPECT_TRUE(log.Contains("Installing 1 driver(s) into the image"));
    EXPECT_TRUE(log.Contains(QString("Adding driver folder: \"%1\"").arg(Drivers())));
    EXPECT_TRUE(log.Contains("  OK: \"d.inf\""));
    EXPECT_TRUE(log.Contains("Driver installation phase complete"));
    // Each cabinet's folder is gone once its drivers are in.
    EXPECT_TRUE(QDir(TempFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(DriverPhase, EntriesOfTheListAreTakenAsTheyStand)
{
    const QString net = Driver(Drivers(), "net.inf");
    const QString upper = Driver(Drivers() + "/upper", "X.INF");
    ASSERT_TRUE(WriteTestFile(Drivers() + "/readme.txt", "text"));
    // Written without Driver(), so no driver.cat lies beside it. The file type is accepted and the
    // installation itself fails. The trailing underscore is there because unsigned is a keyword.
    const QString unsigned_ = folder.filePath("bare/bare.inf");
    ASSERT_TRUE(WriteTestFile(unsigned_, DriverInf("Net", nullptr)));
    BuildOptions().Drivers
        = { upper, folder.filePath("absent/gone.inf"), Drivers() + "/readme.txt", net, net, unsigned_ };

    LogCapture log;
    EXPECT_TRUE(builder->installDrivers(ToolInfo()));
    // The same package chosen twice is installed twice.
    EXPECT_EQ(InstalledDrivers(), QStringList({ "net.inf", "net.inf" }));
    struct Expected {
        qint32 code;
        const char* detail;
    };
    // In the order of the list, with the two net.inf entries passed over. An existing file with an
    // unsupported suffix and a path that doesn't exist get the same code; only the log messages
    // below tell them apart.
    const std::vector<Expected> expected {
        { ErrorStatus::UnsupportedFileType, "X.INF" },
        { ErrorStatus::UnsupportedFileType, "gone.inf" },
        { ErrorStatus::UnsupportedFileType, "readme.txt" },
        { ErrorStatus::DriverEmbedFailed, "bare.inf" },
    };
    // Has to end the test on a mismatch, as the loop would otherwise call at() past the end.
    ASSERT_EQ(Exceptions().size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Exceptions().at(qsizetype(i)).code, expected[i].code) << i;
        EXPECT_EQ(Exceptions().at(qsizetype(i)).detail, expected[i].detail) << i;
    }
    EXPECT_TRUE(log.Contains(QString("Unsupported driver file encountered: \"%1\"").arg(upper)));
    EXPECT_TRUE(log.Contains(
        QString("Invalid item encountered while adding drivers: \"%1\"").arg(folder.filePath("absent/gone.inf"))));
    EXPECT_TRUE(log.Contains(QString("  FAILED: \"%1\" \"Unable to embed driver: bare.inf\"").arg(unsigned_)));
}

TEST_F(DriverPhase, SystemDriversOfTheListedClassesOnlyAndEveryClassLogged)
{
    // The class net is in lower case here, unlike the Net of the other tests, and is still
    // accepted.
    const QJsonArray online {
        QJsonObject {
            { "publishedName", "oem1.inf" }, { "originalFileName", "C:\\store\\net.inf" }, { "className", "net" } },
        QJsonObject {
            { "publishedName", "oem2.inf" }, { "originalFileName", "C:\\store\\gpu.inf" }, { "className", "Display" } },
        QJsonObject {
            { "publishedName", "oem3.inf" }, { "originalFileName", "C:\\store\\hub.inf" }, { "className", "USB" } },
    };
    ASSERT_TRUE(
        machine.WriteFile("drives/C/Windows/System32/DriverStore/drivers.json", QJsonDocument(online).toJson()));
    BuildOptions().Drivers = { "chosen.inf" };
    LogCapture log;
    builder->includeSystemDrivers();
    // Found drivers go behind the ones already chosen, by original file name and not by published
    // name. gpu.inf is left out because of its class, though the log still lists it.
    EXPECT_EQ(BuildOptions().Drivers, QStringList({ "chosen.inf", "C:\\store\\net.inf", "C:\\store\\hub.inf" }));
    EXPECT_TRUE(Exceptions().isEmpty());
    EXPECT_TRUE(log.Contains("Found 1 Display drivers:\nC:\\store\\gpu.inf"))
        << log.Messages().join('\n').toStdString();
    EXPECT_TRUE(log.Contains("Found 1 net drivers:\nC:\\store\\net.inf"));

    // Without a session on the running Windows nothing is added and the build goes on.
    ASSERT_TRUE(machine.WriteFile("dism/faults.json", R"({"DismOpenSession": "0x80070005"})"));
    builder->includeSystemDrivers();
    // The three entries of the first call: a failure neither adds to the list nor clears it.
    EXPECT_EQ(BuildOptions().Drivers.size(), 3);
    ASSERT_EQ(Exceptions().size(), 1);
    EXPECT_EQ(Exceptions().at(0).code, ErrorStatus::ImageConfigureFailed);
    EXPECT_EQ(Exceptions().at(0).detail, "Unable to include any system drivers");
}

TEST_F(DriverPhase, ACabinetThatCannotBeExpandedSafelyInstallsNothing)
{
    // Short enough to cut off the tool of slow.cab, which would otherwise sleep for 30 seconds.
    ImageEditsAccess::setToolTimeout(*builder, std::chrono::milliseconds(300));
    struct Case {
        const char* name;
        QByteArray cabinet;
        const char* tool; // a machine tool of the name expand, which wins over the built-in
    };
    // Two cases yield a usable-looking ok.inf that must not be installed either: leaving.cab holds
    // it next to a path that climbs out, and the tool of failing.cab writes one before it exits
    // with 2. In the scripts $3 is the folder to expand into. corrupt.cab has the cabinet
    // signature MSCF but no valid header after it; noise.cab lacks even the signature.
    const std::vector<Case> cases {
        { "leaving.cab", CabinetOf({ { "ok.inf", DriverInf("Net") }, { "..\\..\\outside.inf", DriverInf("Net") } }),
          nullptr },
        { "rooted.cab", CabinetOf({ { "\\Windows\\outside.inf", DriverInf("Net") } }), nullptr },
        { "corrupt.cab", QByteArray("MSCF") + QByteArray(40, '\xff'), nullptr },
        { "noise.cab", QByteArray(200, 'x'), nullptr },
        { "slow.cab", CabinetOf({ { "ok.inf", DriverInf("Net") } }), "exec sleep 30" },
        { "failing.cab", CabinetOf({ { "ok.inf", DriverInf("Net") } }), "echo written > \"$3/ok.inf\"; exit 2" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A tool left by the case before would run in place of the built-in. When there is none,
        // the call just returns false.
        QFile::remove(machine.Path("tools/expand"));
        if (test.tool)
            machine.AddTool("expand", test.tool);
        const QString path = folder.filePath(QString("cabs/") + test.name);
        ASSERT_TRUE(WriteTestFile(path, test.cabinet));
        // Exceptions add up over calls, so the list is emptied to make the count of 1 belong to
        // this case.
        Exceptions().clear();
        LogCapture log;
        builder->addDriverCabinet(path);
        ASSERT_EQ(Exceptions().size(), 1);
        EXPECT_EQ(Exceptions().at(0).code, ErrorStatus::DriverExtractFailed);
        EXPECT_EQ(Exceptions().at(0).detail, test.name);
        EXPECT_TRUE(log.Contains("EXTRACTION OF CAB FILE FAILED: Unable to extract drivers from cabinet file:"));
        EXPECT_TRUE(InstalledDrivers().isEmpty());
        EXPECT_TRUE(QDir(TempFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        // Two places where outside.inf could land if the parent steps in its name were followed.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("outside.inf")));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("tmp/outside.inf")));
    }

    // A machine tool that expands is what runs: the built-in gives way to it.
    machine.AddTool("expand", "printf '%s' \"$(cat \"$0.inf\")\" > \"$3/tool.inf\"; cp \"$0.cat\" \"$3/driver.cat\"");
    ASSERT_TRUE(machine.WriteFile("tools/expand.inf", DriverInf("Net")));
    ASSERT_TRUE(machine.WriteFile("tools/expand.cat", "catalogue"));
    Exceptions().clear();
    builder->addDriverCabinet(folder.filePath("cabs/noise.cab"));
    EXPECT_TRUE(Exceptions().isEmpty()) << Exceptions().value(0).message(true).toStdString();
    EXPECT_EQ(InstalledDrivers(), QStringList({ "tool.inf" }));
}

TEST_F(DriverPhase, BluetoothInboxDriversAreStagedFromTheHostStoreWhenThere)
{
    // The first matching folder in name order; bthleenum.inf has none.
    const QString store = machine.Path("drives/C/Windows/System32/DriverStore/FileRepository");
    // Folder b is written before folder a, so going by creation order would pick the wrong one.
    // The x86 folder of bthleenum.inf doesn't match. No catalogue is written for these packages,
    // and still no exception is expected.
    ASSERT_TRUE(WriteTestFile(store + "/bth.inf_amd64_b/bth.inf", DriverInf("Bluetooth", nullptr)));
    ASSERT_TRUE(WriteTestFile(store + "/bth.inf_amd64_a/bth.inf", DriverInf("Bluetooth", nullptr)));
    ASSERT_TRUE(WriteTestFile(store + "/bthleenum.inf_x86_a/bthleenum.inf", DriverInf("Bluetooth", nullptr)));
    ToolInfo product;
    product.IncludeBluetoothStack = true;

    {
        LogCapture log;
        EXPECT_TRUE(builder->installDrivers(product));
        // No drivers were chosen, so the message announcing them is absent although an inbox
        // driver is staged.
        EXPECT_FALSE(log.Contains("Installing"));
        EXPECT_TRUE(
            log.Contains("\"bthleenum.inf\" not found in host FileRepository -- inbox driver will not be staged"));
    }
    EXPECT_TRUE(Exceptions().isEmpty());
    const QStringList events = machine.Events().filter("add-driver ");
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.at(0).contains("bth.inf_amd64_a\\bth.inf")) << events.at(0).toStdString();

    // Without the stack the phase only says it is done.
    LogCapture quiet;
    EXPECT_TRUE(builder->installDrivers(ToolInfo()));
    EXPECT_EQ(quiet.Messages(), QStringList({ "Driver installation phase complete" }));
}

TEST_F(DriverPhase, AnInterruptionTakesEffectAfterTheEntryBeingInstalled)
{
    DriverThread thread { Options() };
    ImageEditsAccess::image(thread) = ImageEditsAccess::image(*builder);
    // Moved, not copied, so the builder is without it until the last line of the test hands it
    // back.
    ImageEditsAccess::dism(thread) = std::move(ImageEditsAccess::dism(*builder));
    ImageEditsAccess::options(thread).Drivers
        = { Driver(Drivers() + "/one", "first.inf"), Driver(Drivers() + "/two", "second.inf") };
    QStringList seen;
    // The thread object belongs to the test's thread, while the signal is emitted on the new one.
    // A direct connection runs the lambda inside the emission, so the interruption is requested
    // while first.inf is being handled; a queued call would wait for an event loop that doesn't
    // run here.
    QObject::connect(
        &thread, &ImageBuilder::stageChanged, &thread,
        [&thread, &seen](BuildStage stage, const QString& description) {
            seen << (stage == BuildStage::Cancelled ? QStringLiteral("<canceled>") : description);
            thread.requestInterruption();
        },
        Qt::DirectConnection);
    // Starts as true, so the check for false passes only if installDrivers really returned false.
    bool finished = true;
    thread.body = [&] {
        finished = thread.installDrivers(ToolInfo());
    };
    thread.start();
    // The thread writes seen and finished, so they may be read only once it has ended. The limit
    // of 60 seconds keeps a hang from blocking the run.
    ASSERT_TRUE(thread.wait(QDeadlineTimer(60000)));
    EXPECT_FALSE(finished);
    // The phase itself ends the build as canceled, so that the outcome reads so.
    EXPECT_EQ(seen, QStringList({ "first.inf", "<canceled>" }));
    EXPECT_EQ(InstalledDrivers(), QStringList({ "first.inf" }));
    ImageEditsAccess::dism(*builder) = std::move(ImageEditsAccess::dism(thread));
}
