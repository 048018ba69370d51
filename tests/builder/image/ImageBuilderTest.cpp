/*
 * Runs complete image builds against small real WIM files and a simulated Windows machine, then
 * checks the stages shown, the errors raised, the bytes in the finished image and what is left
 * behind. A fixture prepares a source WIM, a product package and a fake host for each test, and
 * tests alter the package or the options before handing them to a build. The build runs on its own
 * thread while direct signal handlers fill a mutex-guarded record, which the test reads once the
 * thread has ended. Mounts, unmounts and added packages are counted from the simulated machine's
 * event list, and statistics are read back from a local web server.
 */
#include "builder/image/HostArchitecture.h"
#include "builder/image/ImageBuilder.h"

#include "winapi/machine/PathMap.h"
#include "winapi/registry/HiveFile.h"
#include "winapi/registry/Registry.h"

#include "BuilderImageTestSupport.h"
#include "support/LogCapture.h"
#include "support/ProductPackages.h"
#include "support/SavedEnvironment.h"
#include "support/StandInPortal.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

const QString StatisticsPath = QStringLiteral("/api/ust/una");

using BuilderImageTestSupport::HostCertificate;
using BuilderImageTestSupport::NetDriverInf;
using BuilderImageTestSupport::RunTool;
using BuilderImageTestSupport::WriteFile;

// Gives one list entry for each path in image 1. Calling contains() on the result therefore
// compares whole paths, while filter() also finds parts of them.
QStringList FirstImageListing(const QString& wim)
{
    return RunTool("wimlib-imagex", { "dir", wim, "1" }).split('\n', Qt::SkipEmptyParts);
}

// Unpacks one file into a folder that is gone again on return. That folder lies under the TMPDIR
// the build also uses, so it must not outlive the call: several tests expect the temporary folder
// to be empty afterwards.
QByteArray Extracted(const QString& wim, const QString& path)
{
    QTemporaryDir out;
    RunTool("wimlib-imagex", { "extract", wim, "1", path, "--dest-dir=" + out.path(), "--no-acls" });
    QFile file(out.filePath(QFileInfo(path).fileName()));
    // The marker keeps an absent file apart from one that is present but empty; a plain empty
    // result would make the two look alike.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The assertions here leave only this helper, not the test that called it, so a registry failure
// is recorded while the caller goes on.
void SetWindowsBuild(const char* build)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value counts its terminating zero, hence the extra one: "26100" is
    // stored as 6 bytes.
    ASSERT_EQ(RegSetValueExA(key, "CurrentBuildNumber", 0, REG_SZ, reinterpret_cast<const BYTE*>(build),
                             DWORD(qstrlen(build) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// What one build showed through its signals, recorded on the build thread as emitted.
struct Recording {
    struct Stage {
        BuildStage stage;
        QString description;
    };
    // A mutex can be neither copied nor moved. Holding it through a shared pointer lets a
    // Recording be returned by value from BuildWith.
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>(); // guards everything below
    QList<Stage> stages;
    QList<ErrorStatus> fatal;
    // One entry for each time the signal came, not for each failure, so a size of 1 means that all
    // the failures of a build arrived together in a single list.
    QList<QList<ErrorStatus>> exceptions;
    int progress = 0;
    // The stages seen when the exceptions came.
    qsizetype stagesBeforeExceptions = -1;

    // Reduces the record to the bare stages, so that a whole run can be compared with an expected
    // list without regard to the descriptions.
    QList<BuildStage> StageValues() const
    {
        std::lock_guard<std::mutex> guard(*lock);
        QList<BuildStage> values;
        for (const Stage& stage : stages)
            values << stage.stage;
        return values;
    }
};

// A build from a small real WIM in a temporary folder, to a WIM copy, on a machine of
// its own; the host's Windows folder and the temporary folder are fake roots, and the
// statistics go to a stand-in on loopback.
class ImageBuilderTest : public ::testing::Test {
public:
    // One set of certificates serves all the tests of the suite; SetUp only asks it for a path
    // when it creates the portal.
    static void SetUpTestSuite() { certificates = new TestCertificates; }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }

    void SetUp() override
    {
        // The description is set before anything else, so the rest of the preparation and the
        // build itself meet an x64 machine.
        machine.SetDescription(QJsonObject { { "architecture", "x64" } });
        ASSERT_TRUE(host.isValid() && temp.isValid() && files.isValid());
        portal = std::make_unique<StandInPortal>(certificates->Path({}));
        ASSERT_TRUE(portal->Start());
        // The three temporary folders already exist by now, as they are fixture members. Only what
        // is created from here on lands in temp, which is why an empty temp after a build shows
        // that the build removed its working folder.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        qputenv("WINDIR", Host("Windows").toLocal8Bit());
        qputenv("ProgramFiles", Host("Program Files").toLocal8Bit());
        qputenv("ProgramFiles(x86)", Host("Program Files (x86)").toLocal8Bit());
        qputenv("SystemDrive", Host("").toLocal8Bit());
        // The portal has to be running before this line, because the address handed to the build
        // is the one the started server reports.
        qputenv("JXW_UST_URL", (portal->HttpUrl() + StatisticsPath).toUtf8());
        ASSERT_TRUE(QDir().mkpath(Host("Windows/System32")));
        // The build reports this value twice: in its log as Version: "1.2.8" and in the statistics
        // as "product version 1.2.8". Tests check both texts, so they change together with it.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.8"));

        const QString tree = files.filePath("tree");
        ASSERT_TRUE(WriteFile(tree + "/Windows/System32/winpeshl.ini", "[LaunchApps]\n"));
        ASSERT_TRUE(WriteFile(tree + "/Windows/System32/startnet.cmd", "wpeinit\n"));
        ASSERT_TRUE(QDir().mkpath(tree + "/Windows/INF"));
        // The build copies the host's certificate stores into the image's SOFTWARE hive.
        ASSERT_TRUE(WriteFile(tree + "/Windows/System32/config/SOFTWARE", winapi::HiveFile::EmptyHive()));
        // The three stores get a certificate on the host side, so the copy into the image's hive
        // has something to read from each of them.
        for (const char* store : { "AuthRoot", "CA", "ROOT" })
            HostCertificate(store);
        wim = files.filePath("source.wim");
        RunTool("wimlib-imagex", { "capture", tree, wim, "Boot PE" });
        // A freshly captured tree carries no Windows version or architecture of its own choosing,
        // so they are written into the WIM's properties. With "9" the build logs the image as
        // "10.0.26100" and "amd64".
        SetWimArchitecture("9");
        destination = files.filePath("out/boot.wim");
        // The default product has one setting for every method and one limited to "simple". Of the
        // two, only the first reaches the options file, which then reads level=3 and a line end;
        // the item "simple-only" shows that the limit is applied.
        SetProduct(ManifestJson("Eraser", "amd64",
                                R"("configurationFile":"opts.cfg","configuration":[)"
                                R"({"type":"text","key":"level","value":"3"},)"
                                R"({"type":"text","key":"simple-only","value":"x","appearsOn":"simple"}])"));
    }
    // Runs even when a test stopped at a failed assertion, so a host architecture forced by one
    // test or a changed environment variable does not carry over to the next.
    void TearDown() override
    {
        overrideHostArchitecture(std::nullopt);
        environment.Restore();
    }

    // Rewrites the properties of image 1 in place and marks it bootable. The version stays
    // 10.0.26100 whatever the architecture, and the arm64 test relies on that when it compares the
    // image with the host's build number.
    void SetWimArchitecture(const char* arch)
    {
        RunTool("wimlib-imagex",
                { "info", wim, "1", "--boot", "--image-property", QString("WINDOWS/ARCH=") + arch, "--image-property",
                  "WINDOWS/VERSION/MAJOR=10", "--image-property", "WINDOWS/VERSION/MINOR=0", "--image-property",
                  "WINDOWS/VERSION/BUILD=26100" });
    }
    // The package's one product, with the start item /p/p and a payload file.
    void SetProduct(const QByteArray& manifest,
                    std::vector<std::pair<QByteArray, QByteArray>> payload = { { "p/p", "program" } })
    {
        // The payload is taken by value so that the manifest can be put in front of the caller's
        // entries, or of the default one, without touching theirs.
        payload.insert(payload.begin(), { "manifest.json", manifest });
        package = Package::fromBytes(ZipOf(payload));
        ASSERT_TRUE(package.hasProducts());
    }
    // The common starting point: an amd64 build from one WIM file to another, with no drivers,
    // preferences or fallback. It copies the current package, so a test calls SetProduct first, or
    // assigns ProductPackage again when it changes the package afterwards.
    Options BuildOptions() const
    {
        Options options;
        options.ConsoleMode = true;
        options.Architecture = Architecture::Amd64;
        options.ProductPackage = package;
        options.ProductIndex = 0;
        options.SelectedProductName = package.products(Architecture::None).value(0).Name;
        options.SelectedProductConfiguration = package.products(Architecture::None).value(0).Configuration;
        options.SourceType = SourceType::WimFile;
        options.SourceLocation = wim;
        options.DestinationType = DestinationType::WimFile;
        options.DestinationLocation = destination;
        return options;
    }

    // Runs one build to its end, the event loop turning meanwhile; interrupt, when given,
    // may ask for the cancel when it sees a stage.
    void Build(ImageBuilder& builder, Recording& seen, std::function<bool(BuildStage, const QString&)> interruptOn = {},
               std::chrono::milliseconds pause = 0ms) const
    {
        // Set on every call because a builder may be used for several builds; the default is no
        // pause, which keeps the tests quick.
        builder.setPause(pause);
        // The handlers are direct, so they run on the thread that emits. With the default
        // connection type they would be queued to the test's thread, and an interruption meant for
        // one stage would be asked for only after the build had moved on.
        const auto connections = {
            QObject::connect(
                &builder, &ImageBuilder::stageChanged, &builder,
                [&](BuildStage stage, const QString& description) {
                    {
                        // The lock covers only the append and is released before the callback
                        // runs, so a callback could read the record without blocking on itself.
                        std::lock_guard<std::mutex> guard(*seen.lock);
                        seen.stages.append({ stage, description });
                    }
                    if (interruptOn && interruptOn(stage, description))
                        builder.requestInterruption();
                },
                Qt::DirectConnection),
            QObject::connect(
                &builder, &ImageBuilder::fatalErrorOccurred, &builder,
                [&](const ErrorStatus& status) {
                    std::lock_guard<std::mutex> guard(*seen.lock);
                    seen.fatal.append(status);
                },
                Qt::DirectConnection),
            QObject::connect(
                &builder, &ImageBuilder::buildExceptionsOccurred, &builder,
                [&](const QList<ErrorStatus>& exceptions) {
                    std::lock_guard<std::mutex> guard(*seen.lock);
                    seen.exceptions.append(exceptions);
                    // Remembers how many stages had been shown at that moment. If the number
                    // equals the final count, no stage followed the exceptions; with Finished
                    // last, they came after it.
                    seen.stagesBeforeExceptions = seen.stages.size();
                },
                Qt::DirectConnection),
            QObject::connect(
                &builder, &ImageBuilder::progressChanged, &builder,
                [&](int, int) {
                    std::lock_guard<std::mutex> guard(*seen.lock);
                    ++seen.progress;
                },
                Qt::DirectConnection),
        };
        QEventLoop loop;
        // Connected before start(), so the end of even a very short build is not missed. The loop
        // belongs to this thread, so the quit is queued and still takes effect if the build ends
        // before exec() is entered.
        QObject::connect(&builder, &QThread::finished, &loop, &QEventLoop::quit);
        // Bounds the test: a build that hangs lets the loop go after two minutes, and the wait
        // below then reports it as a failure instead of blocking the suite.
        QTimer::singleShot(120s, &loop, &QEventLoop::quit);
        builder.start();
        loop.exec();
        EXPECT_TRUE(builder.wait(QDeadlineTimer(5000))) << "the build did not end";
        // The handlers hold references to this call's record and callback. When the same builder
        // runs again, as one test does, connections left in place would write into a record that
        // no longer exists.
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
    }
    Recording BuildWith(const Options& options, std::function<bool(BuildStage, const QString&)> interruptOn = {},
                        std::chrono::milliseconds pause = 0ms)
    {
        ImageBuilder builder(options);
        Recording seen;
        Build(builder, seen, std::move(interruptOn), pause);
        // The builder ends with this function, so its two outcome flags are kept in the fixture.
        // They describe the latest build made through BuildWith; tests that own their builder ask
        // it directly.
        canceled = builder.isCanceled();
        failedFlag = builder.hasFailed();
        return seen;
    }
    // The host's system drive is the machine's C:, where the online image's DISM session looks too.
    static QString Host(const QString& relative)
    {
        // Cleaning the joined path removes doubled and trailing slashes, so the empty name used
        // for SystemDrive gives the drive's folder itself.
        return QDir::cleanPath(winapi::PathMap::NativePath(QStringLiteral("C:\\")) + QLatin1Char('/') + relative);
    }
    // Counts over the machine's whole event list, not over one build. Tests that build several
    // times take the number before and after and compare the difference.
    int Mounts() const { return int(machine.Events().filter(QRegularExpression("^dism mount ")).size()); }
    int Unmounts() const { return int(machine.Events().filter(QRegularExpression("^dism unmount ")).size()); }
    // The statistics the stand-in received, "category action label" each.
    QStringList Statistics() const
    {
        // A field that is missing or not a string becomes empty, but the spaces between the fields
        // stay. An empty label therefore gives a text with a space at its end, such as "os
        // resolution ".
        QStringList hits;
        for (const StandInPortal::Request& request : portal->RequestsTo(StatisticsPath)) {
            const QJsonObject hit = QJsonDocument::fromJson(request.body).object().value("hit").toObject();
            hits << QStringLiteral("%1 %2 %3")
                        .arg(hit.value("category").toString(), hit.value("action").toString(),
                             hit.value("label").toString());
        }
        return hits;
    }

    TestMachine machine;
    // Filled when the fixture is constructed, before SetUp changes anything. It names the same six
    // variables that SetUp sets; one added there belongs in this list too, so that TearDown can
    // bring it back.
    SavedEnvironment environment {
        "TMPDIR", "WINDIR", "ProgramFiles", "ProgramFiles(x86)", "SystemDrive", "JXW_UST_URL"
    };
    QTemporaryDir host;
    QTemporaryDir temp;
    QTemporaryDir files;
    inline static TestCertificates* certificates = nullptr;
    std::unique_ptr<StandInPortal> portal;
    QString wim;
    QString destination;
    Package package;
    bool canceled = false;
    bool failedFlag = false;
};

TEST_F(ImageBuilderTest, SuccessfulBuildShowsItsStagesInOrderAndLeavesOnlyTheMedium)
{
    ASSERT_TRUE(WriteFile(files.filePath("drivers/net.inf"), NetDriverInf));
    ASSERT_TRUE(WriteFile(files.filePath("drivers/net.cat"), "catalog"));
    ASSERT_TRUE(WriteFile(files.filePath("drivers/net.sys"), "driver"));
    Options options = BuildOptions();
    options.Drivers = QStringList { files.filePath("drivers/net.inf") };
    LogCapture log;
    const Recording seen = BuildWith(options);

    // An assertion rather than an expectation, because the checks below index into the stages and
    // open the finished WIM, neither of which makes sense after a fatal error. The message shows
    // the error that came.
    ASSERT_TRUE(seen.fatal.isEmpty()) << seen.fatal.value(0).message(true).toStdString();
    EXPECT_EQ(seen.StageValues(),
              (QList<BuildStage> { BuildStage::Starting, BuildStage::MountingImage, BuildStage::InstallingDriver,
                                   BuildStage::InstallingPackage, BuildStage::FinalizingImage,
                                   BuildStage::SavingToDestination, BuildStage::Finished }));
    // The positions follow the list above: the driver is named by its file name alone, the package
    // by the product's name and the save by the full destination path, while Finished carries no
    // description.
    EXPECT_EQ(seen.stages.at(2).description, "net.inf");
    EXPECT_EQ(seen.stages.at(3).description, "Eraser");
    EXPECT_EQ(seen.stages.at(5).description, destination);
    EXPECT_TRUE(seen.stages.at(6).description.isEmpty());
    EXPECT_GT(seen.progress, 0);
    EXPECT_TRUE(seen.exceptions.isEmpty()) << seen.exceptions.value(0).value(0).message(true).toStdString();
    EXPECT_FALSE(canceled);
    EXPECT_FALSE(failedFlag);

    const QStringList listing = FirstImageListing(destination);
    EXPECT_TRUE(listing.contains("/p/p")) << listing.join(' ').toStdString();
    // Only the items of every method reach the options file.
    EXPECT_EQ(Extracted(destination, "/p/opts.cfg"), "level=3\r\n");
    // By this point the helper folders used for extracting are gone as well, so anything listed
    // here would be the build's own leftover.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(Mounts(), 1);
    EXPECT_EQ(Unmounts(), 1);
    EXPECT_TRUE(log.Contains("Image source is available, copying PE image for architecture: \"amd64\""));
    EXPECT_TRUE(log.Contains("WIM Index: 1 Build: \"10.0.26100\" Architecture: \"amd64\""));
    EXPECT_TRUE(log.Contains("Build completed successfully"));
    EXPECT_TRUE(log.Contains("Version: \"1.2.8\""));
    EXPECT_TRUE(log.Contains(QString("Options: {ConsoleMode: true, Reboot: false, Mode: \"undetermined\", "
                                     "Architecture: \"amd64\", FallbackSourceLocation: \"\", FallbackSourceType: \"\", "
                                     "SourceLocation: \"%1\", SourceType: \"wim\", ProductIndex: 0, ")
                                 .arg(wim)));
    EXPECT_TRUE(log.Contains(QString("Drivers: QList(\"%1\"), IncludeSystemDrivers: false").arg(options.Drivers[0])));
}

TEST_F(ImageBuilderTest, FatalErrorsStopWithTheirCodeAndLeaveNoWorkingFolder)
{
    // Each case gets both the fixture and the options, since some faults lie in the machine or the
    // package and others in a single option. The expected code and detail are those of the one
    // fatal error.
    struct Case {
        const char* name;
        std::function<void(ImageBuilderTest&, Options&)> setUp;
        int code;
        QString detail;
        // The destination was reached by none of these; whether the image was mounted.
        bool mounted;
    };
    // Several cases replace the fixture's package, so the first one is kept and put back before
    // each case; otherwise a case would inherit the product of the one before.
    const Package initial = package;
    const Case cases[] = {
        { "a fresh record's product index",
          [](ImageBuilderTest&, Options& o) {
              o.ProductIndex = -1;
          },
          4, "no amd64 product has the index -1", false },
        { "an index past the products",
          [](ImageBuilderTest&, Options& o) {
              o.ProductIndex = 1;
          },
          4, "no amd64 product has the index 1", false },
        { "no product of the architecture",
          [](ImageBuilderTest&, Options& o) {
              o.Architecture = Architecture::Arm64;
          },
          4, "this builder carries no arm64 product", false },
        { "source not allowed, fallback never tried",
          [](ImageBuilderTest& t, Options& o) {
              // The WIM source is present but not in the product's list. Although the fallback is
              // an allowed kind, the build ends with the first source's refusal, so a ban does not
              // lead to the fallback as unavailability does.
              t.SetProduct(ManifestJson("Eraser", "amd64", R"("allowedSources":["adk"])"));
              o.ProductPackage = t.package;
              o.FallbackSourceType = SourceType::Adk;
          },
          26, "WIM File", false },
        { "unknown source",
          [](ImageBuilderTest&, Options& o) {
              o.SourceType = SourceType::None;
          },
          24, "", false },
        { "unavailable without fallback",
          [&](ImageBuilderTest&, Options& o) {
              // An empty location makes the WIM source unavailable. The detail then names only
              // "wim"; the cases further down add "(fall-back)" when the second source is the one
              // at fault.
              o.SourceLocation = "";
          },
          25, "wim", false },
        { "unavailable with an unknown fallback",
          [&](ImageBuilderTest&, Options& o) {
              o.SourceLocation = "";
              // A value for which the builder has no source. It takes the same code as None does
              // for the main source, with the fall-back marker as its detail.
              o.FallbackSourceType = SourceType(7);
          },
          24, "(fall-back)", false },
        { "fallback not allowed",
          [](ImageBuilderTest& t, Options& o) {
              // The product allows the first source, which is unavailable, but not the second. The
              // fallback is thus held to the same list of allowed sources before it is used.
              t.SetProduct(ManifestJson("Eraser", "amd64", R"("allowedSources":["wim"])"));
              o.ProductPackage = t.package;
              o.SourceLocation = "";
              o.FallbackSourceType = SourceType::Adk;
          },
          26, "Windows ADK (fall-back)", false },
        { "fallback unavailable too",
          [](ImageBuilderTest&, Options& o) {
              o.SourceLocation = "";
              o.FallbackSourceType = SourceType::WimFile;
          },
          25, "wim (fall-back)", false },
        { "unknown destination, after the image was prepared",
          [](ImageBuilderTest&, Options& o) {
              // An unknown destination is refused before the mount, so no image has to be
              // unmounted again.
              o.DestinationType = DestinationType::None;
          },
          31, "", false },
        { "the mount fails",
          [](ImageBuilderTest& t, Options&) {
              // The faults file names a DISM call and the result it is to fail with. Here nothing
              // was mounted, so no unmount is expected either.
              ASSERT_TRUE(t.machine.WriteFile("dism/faults.json", R"({"DismMountImage": "0x80070005"})"));
          },
          17, "", false },
        { "the session cannot be opened",
          [](ImageBuilderTest& t, Options&) {
              // The image is already mounted when the session fails to open, so the build still
              // owes an unmount before it reports the error.
              ASSERT_TRUE(t.machine.WriteFile("dism/faults.json", R"({"DismOpenSession": "0x80070005"})"));
          },
          19, "", true },
        { "the commit fails",
          [](ImageBuilderTest& t, Options&) {
              ASSERT_TRUE(t.machine.WriteFile("dism/faults.json", R"({"DismUnmountImage": "0x80070005"})"));
          },
          18, "", true },
        { "a payload name leaving the image",
          [](ImageBuilderTest& t, Options& o) {
              // The entry's name climbs out of the image's folder. The build refuses it with the
              // name as detail, and the mounted image is given back without being saved.
              t.SetProduct(ManifestJson("Eraser", "amd64"), { { "p/p", "program" }, { "../outside", "x" } });
              o.ProductPackage = t.package;
          },
          1, "../outside", true },
        { "the options file cannot be written",
          [](ImageBuilderTest& t, Options& o) {
              // A folder in the options file's place; not a .cfg, which the variables step would meet first.
              t.SetProduct(ManifestJson("Eraser", "amd64", R"("configurationFile":"opts.ini")"),
                           { { "p/p", "program" }, { "p/opts.ini/", "" } });
              o.ProductPackage = t.package;
          },
          39, "<mount>/p/opts.cfg", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        package = initial;
        // The faults file lasts beyond a single build. It is cleared before each case and again at
        // its end, so the build after the loop also starts without faults.
        machine.WriteFile("dism/faults.json", "{}");
        const int mountsBefore = Mounts();
        const int unmountsBefore = Unmounts();
        Options options = BuildOptions();
        c.setUp(*this, options);
        LogCapture log;
        const Recording seen = BuildWith(options);
        // The next checks read the first fatal error, so the case cannot go on without one.
        // Exactly one is expected: a failure while cleaning up must not raise a second.
        ASSERT_EQ(seen.fatal.size(), 1);
        EXPECT_EQ(seen.fatal[0].code, c.code);
        if (c.detail.startsWith("<mount>")) {
            EXPECT_TRUE(seen.fatal[0].detail.endsWith("/mount/p/opts.ini")) << seen.fatal[0].detail.toStdString();
        } else {
            EXPECT_EQ(seen.fatal[0].detail, c.detail);
        }
        EXPECT_TRUE(failedFlag);
        EXPECT_FALSE(canceled);
        EXPECT_FALSE(seen.StageValues().contains(BuildStage::Finished));
        EXPECT_FALSE(seen.StageValues().contains(BuildStage::SavingToDestination));
        EXPECT_TRUE(seen.exceptions.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(destination));
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        EXPECT_EQ(Mounts() - mountsBefore, c.mounted ? 1 : 0);
        EXPECT_EQ(Unmounts() - unmountsBefore, c.mounted ? 1 : 0);
        if (c.code == 39) {
            EXPECT_TRUE(log.Contains("Unable to create the configuration file:"));
        }
        // The image went back discarded: the source WIM is the one it was.
        EXPECT_FALSE(FirstImageListing(wim).contains("/p/p"));
        machine.WriteFile("dism/faults.json", "{}");
    }

    // A destination that fails stops the build after the commit with its own status.
    package = initial;
    Options options = BuildOptions();
    // The destination lies beneath a regular file, so its folder cannot be made: for
    // source.wim/boot.wim the error's detail is the path of source.wim. The commit has succeeded
    // by then, which is why the last stage shown is the saving one.
    options.DestinationLocation = wim + "/boot.wim";
    const Recording seen = BuildWith(options);
    ASSERT_EQ(seen.fatal.size(), 1);
    EXPECT_EQ(seen.fatal[0].code, 9);
    EXPECT_EQ(seen.fatal[0].detail, wim);
    EXPECT_EQ(seen.StageValues().last(), BuildStage::SavingToDestination);
    EXPECT_TRUE(failedFlag);
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(seen.exceptions.isEmpty());
}

TEST_F(ImageBuilderTest, AnUnavailableSourceFallsBackToAnAvailableOne)
{
    // No deployment kit is installed.
    Options options = BuildOptions();
    options.SourceType = SourceType::Adk;
    options.FallbackSourceType = SourceType::WimFile;
    options.FallbackSourceLocation = wim;
    LogCapture log;
    const Recording seen = BuildWith(options);
    EXPECT_TRUE(seen.fatal.isEmpty()) << seen.fatal.value(0).message(true).toStdString();
    EXPECT_EQ(seen.StageValues().value(seen.stages.size() - 1), BuildStage::Finished);
    EXPECT_TRUE(FirstImageListing(destination).contains("/p/p"));
    // The count of one shows that only the fallback was found available; the missing kit did not
    // log the same line first.
    EXPECT_EQ(log.Count("Image source is available, copying PE image for architecture: \"amd64\""), 1);
}

TEST_F(ImageBuilderTest, CollectedFailuresComeAfterFinishedAndABuilderReusedStartsAfresh)
{
    // All three optional stacks are asked for, although the fake host has none of their files.
    // This gives a build that collects many failures and still finishes.
    SetProduct(ManifestJson("Eraser", "amd64",
                            R"("includeCameraStack":true,"include8021xStack":true,"includeBluetoothStack":true)"));
    Options options = BuildOptions();
    options.PreferencesFile = files.filePath("absent-preferences.xml");
    ImageBuilder builder(options);
    // The same builder runs twice with a fresh record each time. Had it kept the failures of the
    // first run, the second list would hold 24 entries instead of 12.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Recording seen;
        LogCapture log;
        Build(builder, seen);
        ASSERT_TRUE(seen.fatal.isEmpty()) << seen.fatal.value(0).message(true).toStdString();
        EXPECT_FALSE(builder.hasFailed());
        ASSERT_EQ(seen.exceptions.size(), 1);
        // In the order they happened, on a host that has none of the stacks' files: the
        // camera during the drivers, the preferences with the product's files, then the
        // 802.1x stack and the Bluetooth stack (its stubs' import first) among the offline edits.
        QStringList collected;
        // Each failure is cut down to its code and the part of its detail after the last slash and
        // before the first colon. The temporary folder's name and the system's reason for the
        // error then do not matter to the comparison.
        for (const ErrorStatus& status : seen.exceptions[0])
            collected << QStringLiteral("%1 %2")
                             .arg(status.code)
                             .arg(QFileInfo(status.detail).fileName().trimmed().section(QLatin1Char(':'), 0, 0));
        EXPECT_EQ(collected,
                  (QStringList { "11 WinUSB.sys", "11 WinUSB.dll", "11 winusb.inf", "11 absent-preferences.xml",
                                 "11 802.1x stack DLL(s) not found", "44 kernel32.dll (required by ostrelvane.dll)",
                                 "11 BthPort.sys", "11 BthEnum.sys", "11 BthUsb.sys",
                                 "45 The system cannot find the file specified.",
                                 "45 The system cannot find the file specified.", "39 Bluetooth stack" }))
            << collected.join('|').toStdString();
        EXPECT_EQ(seen.stagesBeforeExceptions, seen.stages.size());
        EXPECT_EQ(seen.stages.last().stage, BuildStage::Finished);
        EXPECT_TRUE(log.Contains("Queued 0 Bluetooth vendor driver(s) for injection"));
        QFile::remove(destination);
    }
}

// The preferences the image carries are the bytes of the operator's own file; one that
// another user could have changed between the wizard's look and the copy is not carried.
TEST_F(ImageBuilderTest, PreferencesAreCarriedOnlyFromTheOperatorsOwnFile)
{
    SetProduct(ManifestJson("Eraser", "amd64"));
    const QByteArray preferences = R"(<preferences version="5"><general lang="fr"/></preferences>)";
    const QString own = files.filePath("own-preferences.xml");
    ASSERT_TRUE(WriteFile(own, preferences));
    const QString shared = files.filePath("shared-preferences.xml");
    ASSERT_TRUE(WriteFile(shared, preferences));
    // Both files hold the same bytes, so the added write permission for group and others is the
    // only thing that can make the build treat them differently.
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::permissions(shared) | QFile::WriteOther | QFile::WriteGroup));

    Options options = BuildOptions();
    options.PreferencesFile = own;
    Recording carried = BuildWith(options);
    ASSERT_TRUE(carried.fatal.isEmpty()) << carried.fatal.value(0).message(true).toStdString();
    EXPECT_TRUE(carried.exceptions.isEmpty()) << carried.exceptions.value(0).value(0).message(true).toStdString();
    EXPECT_EQ(Extracted(destination, "/p/config/preferences.xml"), preferences);
    // Removing the first result makes sure that the listing checked at the end comes from the
    // second build, not from the image that does carry the preferences.
    QFile::remove(destination);

    options.PreferencesFile = shared;
    Recording refused = BuildWith(options);
    ASSERT_TRUE(refused.fatal.isEmpty()) << refused.fatal.value(0).message(true).toStdString();
    // A refused preferences file is a collected failure, not a fatal one: the image is still
    // built, only without that file. The detail holds the path followed by a reason in brackets,
    // of which only the opening is compared.
    ASSERT_EQ(refused.exceptions.size(), 1);
    ASSERT_EQ(refused.exceptions[0].size(), 1);
    EXPECT_EQ(refused.exceptions[0][0].code, ErrorStatus::FileReadFailed);
    EXPECT_TRUE(refused.exceptions[0][0].detail.startsWith(shared + " ("))
        << refused.exceptions[0][0].detail.toStdString();
    EXPECT_FALSE(FirstImageListing(destination).contains("/p/config/preferences.xml"));
}

TEST_F(ImageBuilderTest, CancelAtEachPointLeavesNothingMountedAndReportsNothingElse)
{
    ASSERT_TRUE(WriteFile(files.filePath("drivers/net.inf"), NetDriverInf));
    ASSERT_TRUE(WriteFile(files.filePath("drivers/net.cat"), "catalog"));
    ASSERT_TRUE(WriteFile(files.filePath("drivers/net.sys"), "driver"));
    // On this host the camera stack's files are missing, which a finished build reports as
    // collected failures. Asking for it here shows that a canceled build keeps such failures to
    // itself.
    SetProduct(ManifestJson("Eraser", "amd64", R"("includeCameraStack":true)"));
    struct Case {
        const char* name;
        BuildStage askedOn;
        // The stages before Canceled.
        QList<BuildStage> shown;
        // Whether the destination exists after the cancel. Only a cancel asked for while saving
        // leaves a file: the copy is completed and the build still ends as canceled.
        bool saved;
    };
    const Case cases[] = {
        { "while the image is prepared", BuildStage::Starting, { BuildStage::Starting }, false },
        { "while it mounts", BuildStage::MountingImage, { BuildStage::Starting, BuildStage::MountingImage }, false },
        { "after a driver entry",
          BuildStage::InstallingDriver,
          { BuildStage::Starting, BuildStage::MountingImage, BuildStage::InstallingDriver },
          false },
        { "with the product's files",
          BuildStage::InstallingPackage,
          { BuildStage::Starting, BuildStage::MountingImage, BuildStage::InstallingDriver, BuildStage::InstallingDriver,
            BuildStage::InstallingPackage },
          false },
        { "during the commit",
          BuildStage::FinalizingImage,
          { BuildStage::Starting, BuildStage::MountingImage, BuildStage::InstallingDriver, BuildStage::InstallingDriver,
            BuildStage::InstallingPackage, BuildStage::FinalizingImage },
          false },
        { "while saving",
          BuildStage::SavingToDestination,
          { BuildStage::Starting, BuildStage::MountingImage, BuildStage::InstallingDriver, BuildStage::InstallingDriver,
            BuildStage::InstallingPackage, BuildStage::FinalizingImage, BuildStage::SavingToDestination },
          true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(destination);
        Options options = BuildOptions();
        // The same driver is listed twice to give two driver stages. A cancel at the first is
        // taken before the second entry, so that case expects one InstallingDriver, while the
        // later cases expect two.
        options.Drivers = QStringList { files.filePath("drivers/net.inf"), files.filePath("drivers/net.inf") };
        // The portal and the machine keep their records across the cases, so each case notes the
        // counts it starts from.
        const int hitsBefore = int(portal->RequestsTo(StatisticsPath).size());
        const int mountsBefore = Mounts();
        const int unmountsBefore = Unmounts();
        const Recording seen = BuildWith(
            options,
            [&](BuildStage stage, const QString&) {
                return stage == c.askedOn;
            },
            ImageBuilder::Pause);
        QList<BuildStage> expected = c.shown;
        expected << BuildStage::Cancelled;
        EXPECT_EQ(seen.StageValues(), expected);
        EXPECT_TRUE(seen.fatal.isEmpty());
        EXPECT_TRUE(seen.exceptions.isEmpty());
        // Canceled and failed exclude each other here: a canceled build shows no fatal error and
        // does not set the failed flag.
        EXPECT_TRUE(canceled);
        EXPECT_FALSE(failedFlag);
        EXPECT_EQ(QFileInfo::exists(destination), c.saved);
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        EXPECT_EQ(Mounts() - mountsBefore, 1);
        EXPECT_EQ(Unmounts() - unmountsBefore, 1);
        // Hits may reach the portal after the build thread has ended. Waiting for all 22 of this
        // build also keeps late ones from being counted for the next case. The number is 9
        // configuration hits and 13 about the system, the product and the outcome.
        ASSERT_TRUE(WaitUntil([&] {
            return portal->RequestsTo(StatisticsPath).size() >= hitsBefore + 22;
        }));
        EXPECT_EQ(Statistics().last(), "operation success false");
    }
}

TEST_F(ImageBuilderTest, StatisticsOfTheBuildInOrderThenItsOutcome)
{
    // The first round succeeds. The second names a fallback and has no valid destination, so it
    // adds one hit and ends in failure, which covers both outcomes of the last statistic.
    for (const bool withFallback : { false, true }) {
        SCOPED_TRACE(withFallback);
        QFile::remove(destination);
        const int before = int(portal->RequestsTo(StatisticsPath).size());
        Options options = BuildOptions();
        options.Mode = BuildMode::Advanced;
        // The file does not exist, yet include_custom_drivers is sent as true, since it tells what
        // was configured. The missing driver does not stop the build either: the first round still
        // reports success.
        options.Drivers = QStringList { files.filePath("no-such.inf") };
        if (withFallback) {
            options.FallbackSourceType = SourceType::Adk;
            options.DestinationType = DestinationType::None;
        }
        ImageBuilder builder(options);
        Recording seen;
        Build(builder, seen, {}, ImageBuilder::Pause);
        const int count = withFallback ? 23 : 22;
        ASSERT_TRUE(WaitUntil([&] {
            return portal->RequestsTo(StatisticsPath).size() >= before + count;
        }));
        const QStringList hits = Statistics().mid(before);
        // Checked before the slices below, because mid() and value() accept positions past the end
        // and would turn a missing hit into a confusing mismatch.
        ASSERT_EQ(hits.size(), count) << hits.join('\n').toStdString();
        QStringList expected { "configuration mode advanced",
                               "configuration cli true",
                               "configuration product Eraser",
                               "configuration include_system_drivers false",
                               "configuration include_custom_drivers true",
                               "configuration include_wifi false",
                               "configuration image_source wim" };
        if (withFallback)
            expected << "configuration fallback_image_source adk";
        // With no valid destination type the label is sent empty, so the expected text ends in a
        // space after image_destination.
        expected << QStringLiteral("configuration image_destination %1").arg(withFallback ? "" : "wim")
                 << "configuration loaded_config false";
        EXPECT_EQ(hits.mid(0, expected.size()), expected);
        QStringList actions;
        for (const QString& hit : hits.mid(expected.size()))
            actions << hit.section(' ', 0, 1);
        // Only category and action are compared for these, since most of their labels depend on
        // the machine. The 13 entries follow the 9 or 10 configuration hits and bring the total to
        // 22 or 23.
        EXPECT_EQ(actions,
                  (QStringList { "os version", "os architecture", "os has_winre", "os has_adk", "os efi",
                                 "os efi_secured_core", "os resolution", "os locale_input", "os locale_system",
                                 "os locale_ui", "product version", "product architecture", "operation success" }));
        EXPECT_EQ(hits.value(count - 3), "product version 1.2.8");
        EXPECT_EQ(hits.value(count - 2), "product architecture amd64");
        // A core application has no screen: the resolution is sent empty.
        EXPECT_EQ(hits.value(expected.size() + 6), "os resolution ");
        EXPECT_EQ(hits.last(), withFallback ? "operation success false" : "operation success true");
    }
}

TEST_F(ImageBuilderTest, FeaturePacksTakeEveryPackageHoldingTheirNameInTheSourcesOrder)
{
    // Builds just enough of an installed deployment kit under the fake Program Files folder for
    // the source to be found: the boot manager, the boot image and the folder of optional
    // packages.
    const QString addOn = Host("Program Files (x86)/Windows Kits/10/Assessment and Deployment Kit/"
                               "Windows Preinstallation Environment/amd64");
    ASSERT_TRUE(WriteFile(addOn + "/Media/bootmgr", "boot manager"));
    ASSERT_TRUE(QDir().mkpath(addOn + "/en-us"));
    ASSERT_TRUE(QFile::copy(wim, addOn + "/en-us/winpe.wim"));
    const QString components = addOn + "/WinPE_OCs";
    for (const char* name :
         { "WinPE-NetFx", "WinPE-Scripting", "WinPE-WMI-Extended", "WinPE-WMI", "WinPE-WMI_en-us" }) {
        const QString content = files.filePath(QString(name) + ".txt");
        ASSERT_TRUE(WriteFile(content, name));
        QDir().mkpath(components);
        RunTool("gcab", { "-c", "-n", components + "/" + name + ".cab", content });
    }
    // The names match as parts of a file name, regardless of case. "WinPE-WMI" takes three
    // packages, "winpe-netfx" one, "Absent" none and without an error, and "wmi_EN" takes
    // WinPE-WMI_en-us once more.
    SetProduct(ManifestJson("Eraser", "amd64", R"("featurePacks":["WinPE-WMI","winpe-netfx","Absent","wmi_EN"])"));
    Options options = BuildOptions();
    options.SourceType = SourceType::Adk;
    LogCapture log;
    const Recording seen = BuildWith(options);
    ASSERT_TRUE(seen.fatal.isEmpty()) << seen.fatal.value(0).message(true).toStdString();
    QStringList packages;
    for (const Recording::Stage& stage : seen.stages)
        if (stage.stage == BuildStage::InstallingPackage)
            packages << stage.description;
    // Packages are grouped by the product's list of names first and keep the source's order only
    // within a name. One that two names match is added twice, which gives 5 additions from 4
    // different files.
    EXPECT_EQ(packages,
              (QStringList { "WinPE-WMI-Extended.cab", "WinPE-WMI.cab", "WinPE-WMI_en-us.cab", "WinPE-NetFx.cab",
                             "WinPE-WMI_en-us.cab", "Eraser" }));
    EXPECT_TRUE(log.Contains("Found 5 available package(s) from source"));
    EXPECT_EQ(machine.Events().filter(QRegularExpression("^dism add-package ")).size(), 5);
    EXPECT_TRUE(seen.exceptions.isEmpty()) << seen.exceptions.value(0).value(0).message(true).toStdString();
    EXPECT_TRUE(FirstImageListing(destination).filter("WinPE-Scripting").isEmpty());

    // A cancel asked for at a package is taken once the packages of its name are added;
    // their stages are not shown meanwhile.
    QFile::remove(destination);
    // The event list still holds the first build's 5 additions, so the second build is measured by
    // the difference.
    const qsizetype added = machine.Events().filter(QRegularExpression("^dism add-package ")).size();
    const Recording stopped = BuildWith(options, [](BuildStage stage, const QString& description) {
        return stage == BuildStage::InstallingPackage && description == "WinPE-WMI-Extended.cab";
    });
    // The first two stages, Starting and MountingImage, are left out of the comparison. Of the
    // three packages that match "WinPE-WMI" only the first is shown, yet all three are added
    // before the cancel takes effect.
    EXPECT_EQ(stopped.StageValues().mid(2),
              (QList<BuildStage> { BuildStage::InstallingPackage, BuildStage::Cancelled }));
    EXPECT_EQ(machine.Events().filter(QRegularExpression("^dism add-package ")).size() - added, 3);
    EXPECT_TRUE(canceled);
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(ImageBuilderTest, Arm64ImageOnAnArm64HostGetsTheGraphicsFilesAndAVersionCheck)
{
    overrideHostArchitecture(Architecture::Arm64);
    SetWimArchitecture("12");
    SetProduct(ManifestJson("Eraser", "arm64", R"("featurePacks":["winpe-hta"])"));
    // This is the one graphics file the fake host has. The source WIM does not contain it, so
    // finding these bytes in the result proves that the file came from the host.
    ASSERT_TRUE(WriteFile(Host("Windows/System32/d2d1.dll"), "host d2d1"));
    struct Case {
        const char* build;
        bool mismatch;
    };
    // The image says build 26100. A host with the same number gives no warning, while 22631
    // differs and adds one failure ahead of the 16 missing files, which makes 17.
    for (const Case& c : { Case { "26100", false }, Case { "22631", true } }) {
        SCOPED_TRACE(c.build);
        QFile::remove(destination);
        SetWindowsBuild(c.build);
        Options options = BuildOptions();
        options.Architecture = Architecture::Arm64;
        const Recording seen = BuildWith(options);
        ASSERT_TRUE(seen.fatal.isEmpty()) << seen.fatal.value(0).message(true).toStdString();
        ASSERT_EQ(seen.exceptions.size(), 1);
        const QList<ErrorStatus>& exceptions = seen.exceptions[0];
        // Every DirectX file but the one the host has is missing there.
        ASSERT_EQ(exceptions.size(), c.mismatch ? 17 : 16);
        if (c.mismatch) {
            EXPECT_EQ(exceptions[0].code, 42);
            EXPECT_EQ(exceptions[0].detail,
                      "The DirectX subsystem may be in an invalid state and the resulting "
                      "image may not boot. For best results, ensure your Windows installation "
                      "is up to date.");
        }
        // The missing files come after the version warning, so the end of the list is the same in
        // both cases.
        EXPECT_EQ(exceptions.last().code, 11);
        EXPECT_TRUE(exceptions.last().detail.endsWith("dxva2.dll"));
        EXPECT_EQ(Extracted(destination, "/Windows/System32/d2d1.dll"), "host d2d1");
    }
    // On an amd64 host the step is skipped, whatever the product lists.
    overrideHostArchitecture(Architecture::Amd64);
    QFile::remove(destination);
    Options options = BuildOptions();
    options.Architecture = Architecture::Arm64;
    // The registry still says 22631 from the last round. An empty list of failures therefore shows
    // that the version comparison is skipped on this host along with the copying of the files.
    const Recording seen = BuildWith(options);
    EXPECT_TRUE(seen.fatal.isEmpty());
    EXPECT_TRUE(seen.exceptions.isEmpty());
}

} // namespace
