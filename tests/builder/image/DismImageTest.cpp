/*
 * Runs DismImage against real WIM files and checks the result with wimlib-imagex and cmp, tools
 * that do not depend on the class under test. Each test gets a fresh two-image WIM, a mount folder
 * and a running DismInitializer from the fixture. The bodies then follow the order the class works
 * in: mount, open a session, change drivers or packages, close the session, unmount with or
 * without a commit. Outcomes are read from the returned ErrorStatus, the captured log, and the
 * mount folder or the WIM itself. TestMachine supplies the record of calls made and takes the
 * faults a test wants to inject.
 */
#include "builder/image/DismImage.h"
#include "builder/image/DismInitializer.h"

#include "BuilderImageTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using BuilderImageTestSupport::RunTool;
using BuilderImageTestSupport::WriteFile;

// Image numbers start at 1, as in the WIM. Each entry is one full output line, so contains() needs
// the whole path with its leading slash. Dropping empty parts keeps the final newline from adding
// an entry.
QStringList Listing(const QString& wim, int image)
{
    return RunTool("wimlib-imagex", { "dir", wim, QString::number(image) }).split('\n', Qt::SkipEmptyParts);
}

// Takes all that follows the first colon and trims it, so a line "Boot Index: 1" gives "1".
// Without such a line the result is a null string, which no comparison with a number matches.
QString BootIndex(const QString& wim)
{
    for (const QString& line : RunTool("wimlib-imagex", { "info", wim }).split('\n'))
        if (line.startsWith("Boot Index:"))
            return line.section(':', 1).trimmed();
    return {};
}

// The driver test derives its variants from this text by replacing "net.cat" or "NTamd64", so both
// must stay in it literally. The provider is a %Maker% token resolved through [Strings]; the
// listing is expected to show "Maker Inc.", not the token.
constexpr const char* SignedInf = "[Version]\nSignature=\"$Windows NT$\"\nClass=Net\n"
                                  "ClassGuid={4d36e972-e325-11ce-bfc1-08002be10318}\nProvider=%Maker%\n"
                                  "CatalogFile=net.cat\n[Manufacturer]\n%Maker%=Maker,NTamd64\n"
                                  "[SourceDisksFiles]\nnet.sys=1\n[Strings]\nMaker=\"Maker Inc.\"\n";

// DismImage objects are locals of the test bodies, so their destructors, which may still close a
// session and discard a mount, run before TearDown ends DISM. A fatal failure in SetUp skips the
// body but still runs TearDown, where resetting an empty initializer does nothing.
class DismImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.SetDescription(QJsonObject { { "architecture", "x64" } });
        ASSERT_TRUE(folder.isValid());
        const QString tree = folder.filePath("tree");
        ASSERT_TRUE(WriteFile(tree + "/Windows/System32/winpeshl.ini", "[LaunchApps]\n"));
        ASSERT_TRUE(WriteFile(tree + "/Windows/System32/startnet.cmd", "wpeinit\n"));
        // The image's own driver: it must appear when getDrivers is asked for all drivers and stay
        // out of the list of added ones.
        ASSERT_TRUE(WriteFile(tree + "/Windows/INF/machine.inf",
                              "[Version]\nSignature=\"$Windows NT$\"\nClass=System\n"
                              "ClassGuid={4d36e97d-e325-11ce-bfc1-08002be10318}\nProvider=Inbox\n"));
        wim = folder.filePath("media/sources/boot.wim");
        QDir().mkpath(QFileInfo(wim).path());
        // The same tree becomes image 1 by capture and image 2 by append. The second one lets a
        // test show that a commit to the first leaves its neighbour alone.
        RunTool("wimlib-imagex", { "capture", tree, wim, "Boot PE" });
        RunTool("wimlib-imagex", { "append", tree, wim, "Setup" });
        // Only image 1 gets these properties and the boot mark. The three version numbers are what
        // getImageInfo joins to "10.0.26100", and ARCH=9 is what it reports as Amd64.
        RunTool("wimlib-imagex",
                { "info", wim, "1", "--boot", "--image-property", "WINDOWS/ARCH=9", "--image-property",
                  "WINDOWS/VERSION/MAJOR=10", "--image-property", "WINDOWS/VERSION/MINOR=0", "--image-property",
                  "WINDOWS/VERSION/BUILD=26100" });
        image.wimPath = wim;
        image.workingDirectory = folder.path();
        image.mountDirectory = folder.filePath("mount");
        image.architecture = Architecture::Amd64;
        ASSERT_TRUE(QDir().mkpath(image.mountDirectory));
        initializer = std::make_unique<DismInitializer>(QString());
        ASSERT_TRUE(initializer->initialized());
    }
    void TearDown() override { initializer.reset(); }

    QString Mount(const QString& relative) const { return image.mountDirectory + "/" + relative; }
    // Counts the recorded events that contain the text anywhere, so "mount" also counts an entry
    // that says "unmount".
    int Events(const QString& text) const { return int(machine.Events().filter(text).size()); }

    TestMachine machine;
    QTemporaryDir folder;
    QString wim;
    WorkingImage image;
    std::unique_ptr<DismInitializer> initializer;
};

TEST_F(DismImageTest, ImageInformationFromTheXml)
{
    // Reads by path alone, with nothing mounted. The list keeps the WIM's order, so entry 0 is
    // image 1.
    const QList<WimImageInfo> images = DismImage::getImageInfo(wim);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].index, 1);
    EXPECT_EQ(images[0].name, "Boot PE");
    EXPECT_EQ(images[0].version, "10.0.26100");
    EXPECT_EQ(images[0].architecture, Architecture::Amd64);
    EXPECT_EQ(images[1].name, "Setup");

    // The architecture number is mapped, not cast: 9 gave Amd64 above, 12 gives Arm64, and 0 has
    // no counterpart here and gives None.
    RunTool("wimlib-imagex", { "info", wim, "1", "--image-property", "WINDOWS/ARCH=0" });
    EXPECT_EQ(DismImage::getImageInfo(wim).value(0).architecture, Architecture::None);
    RunTool("wimlib-imagex", { "info", wim, "1", "--image-property", "WINDOWS/ARCH=12" });
    EXPECT_EQ(DismImage::getImageInfo(wim).value(0).architecture, Architecture::Arm64);

    // A file that cannot be read yields an empty list, so the log is the only place where the
    // reason shows.
    LogCapture log;
    EXPECT_TRUE(DismImage::getImageInfo(folder.filePath("absent.wim")).isEmpty());
    EXPECT_TRUE(log.Contains("DismGetImageInfo failed: \"The system cannot find the file specified.\""))
        << log.Messages().join('\n').toStdString();
}

TEST_F(DismImageTest, CommitWritesTheChangeAndKeepsTheOtherImageAndBootIndex)
{
    // Taken before the mount, as the reference for image 2 after the commit.
    const QStringList second = Listing(wim, 2);
    LogCapture log;
    {
        DismImage dism(image);
        QList<int> totals;
        dism.setProgressCallback([&totals](DismProgressType, int, int total) {
            totals << total;
        });
        ASSERT_EQ(dism.mountImage(true).code, 0);
        EXPECT_TRUE(
            log.Contains(QString("Image mounted: \"%1\" -> \"%2\" (read-write)").arg(wim, image.mountDirectory)));
        EXPECT_FALSE(totals.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(Mount("Windows/System32/winpeshl.ini")));
        // The three kinds of change a commit has to carry over: a file removed, one overwritten,
        // and one added in a folder that is new as well.
        ASSERT_TRUE(QFile::remove(Mount("Windows/System32/winpeshl.ini")));
        ASSERT_TRUE(WriteFile(Mount("Windows/System32/startnet.cmd"), "wpeinit\nX:\\product\\run.exe\n"));
        ASSERT_TRUE(WriteFile(Mount("product/run.exe"), "program"));
        ASSERT_EQ(dism.unmountImage(true).code, 0);
        EXPECT_FALSE(dism.mounted());
        EXPECT_TRUE(log.Contains(QString("Image unmounted: \"%1\" (changes committed)").arg(image.mountDirectory)));
        EXPECT_TRUE(QDir(image.mountDirectory).isEmpty());
    }
    const QStringList first = Listing(wim, 1);
    EXPECT_TRUE(first.contains("/product/run.exe")) << first.join(' ').toStdString();
    EXPECT_FALSE(first.contains("/Windows/System32/winpeshl.ini"));
    EXPECT_TRUE(first.contains("/Windows/System32/startnet.cmd"));
    EXPECT_EQ(Listing(wim, 2), second);
    EXPECT_EQ(BootIndex(wim), "1");
    // The listing shows names only. verify reads the stored data against its checksums, and the
    // extraction below proves that the new content arrived.
    RunTool("wimlib-imagex", { "verify", wim });
    QTemporaryDir out;
    RunTool("wimlib-imagex", { "extract", wim, "1", "/Windows/System32/startnet.cmd", "--dest-dir=" + out.path() });
    QFile startnet(out.filePath("startnet.cmd"));
    ASSERT_TRUE(startnet.open(QIODevice::ReadOnly));
    EXPECT_EQ(startnet.readAll(), "wpeinit\nX:\\product\\run.exe\n");
}

TEST_F(DismImageTest, DiscardLeavesTheWimIdenticalAndASecondMountMakesNoCall)
{
    const QString copy = folder.filePath("before.wim");
    ASSERT_TRUE(QFile::copy(wim, copy));
    DismImage dism(image);
    ASSERT_EQ(dism.mountImage(true).code, 0);
    ASSERT_EQ(dism.mountImage(true).code, 0);
    // The second mountImage succeeded without reaching DISM. The count has to be taken before the
    // unmount, whose entry could match the same text.
    EXPECT_EQ(Events("mount "), 1);
    ASSERT_TRUE(WriteFile(Mount("extra.txt"), "x"));
    ASSERT_EQ(dism.unmountImage(false).code, 0);
    // Compares byte for byte, so even rewritten metadata would show. A cmp that cannot start gives
    // a negative result and fails the check too.
    EXPECT_EQ(QProcess::execute("cmp", { "-s", copy, wim }), 0);
    EXPECT_TRUE(QDir(image.mountDirectory).isEmpty());

    // A read-only mount refuses a commit and stays mounted.
    ASSERT_EQ(dism.mountImage(false).code, 0);
    EXPECT_EQ(dism.unmountImage(true).code, 18);
    EXPECT_TRUE(dism.mounted());
    // The refused commit kept the mounted state, which is what makes this discard possible.
    EXPECT_EQ(dism.unmountImage(false).code, 0);
    EXPECT_EQ(QProcess::execute("cmp", { "-s", copy, wim }), 0);
}

TEST_F(DismImageTest, FailedCommitStaysMountedAndTheDestructorDiscards)
{
    // Declared outside the block so that it still records what the destructor logs at the block's
    // end.
    LogCapture log;
    {
        DismImage dism(image);
        ASSERT_EQ(dism.mountImage(true).code, 0);
        // A slowed call still does its work.
        ASSERT_TRUE(machine.WriteFile("dism/faults.json", R"({"DismOpenSession": {"delayMs": 20}})"));
        ASSERT_EQ(dism.openSession().code, 0);
        ASSERT_EQ(dism.closeSession().code, 0);
        ASSERT_TRUE(
            machine.WriteFile("dism/faults.json", R"({"DismUnmountImage": {"delayMs": 20, "hresult": "0x80070005"}})"));
        // 0x80070005 is the HRESULT form of Win32 error 5, hence "Access is denied." in the log.
        // The caller sees only 18, the same code as for the refused read-only commit.
        EXPECT_EQ(dism.unmountImage(true).code, 18);
        EXPECT_TRUE(dism.mounted());
        EXPECT_TRUE(log.Contains("DismUnmountImage failed: \"Access is denied.\" true"))
            << log.Messages().join('\n').toStdString();
    }
    // No call in the block asked for a discard. The object still counted as mounted after the
    // failed commit, so its destructor unmounted without saving.
    EXPECT_TRUE(log.Contains(QString("Image unmounted: \"%1\" (changes discarded)").arg(image.mountDirectory)));
    EXPECT_TRUE(QDir(image.mountDirectory).isEmpty());
}

// A commit that cannot walk the whole mounted folder changes nothing: a file the walk did not
// reach would count as removed from the image. Here a folder path longer than the kernel takes
// (PATH_MAX) holds a file, beside a real change.
TEST_F(DismImageTest, ACommitThatCannotWalkTheWholeFolderChangesNothing)
{
    const QString copy = folder.filePath("before.wim");
    ASSERT_TRUE(QFile::copy(wim, copy));
    DismImage dism(image);
    ASSERT_EQ(dism.mountImage(true).code, 0);
    ASSERT_TRUE(WriteFile(Mount("Windows/System32/startnet.cmd"), "wpeinit\nX:\\product\\run.exe\n"));
    ASSERT_TRUE(QDir().mkpath(Mount("deep")));
    // Each name stays under the usual limit of 255 bytes for one component, while 20 levels with
    // their separators make 20 * 251 = 5020 bytes, past the 4096 of PATH_MAX.
    const std::string level(250, 'd');
    int parent = ::open(QFile::encodeName(Mount("deep")).constData(), O_RDONLY | O_DIRECTORY);
    // Works relative to an open folder because the full path would soon be too long for any call.
    // Each round closes the parent once the child is open. A failed openat leaves -1 in parent,
    // which ends the loop and fails the check after it.
    for (int depth = 0; parent >= 0 && depth < 20; ++depth) {
        ASSERT_EQ(::mkdirat(parent, level.c_str(), 0755), 0);
        const int child = ::openat(parent, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(parent);
        parent = child;
    }
    ASSERT_GE(parent, 0);
    const int file = ::openat(parent, "kept.txt", O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(file, 0);
    ::close(file);
    ::close(parent);

    EXPECT_EQ(dism.unmountImage(true).code, 18);
    EXPECT_TRUE(dism.mounted());
    // The refusal is all or nothing: the changed startnet.cmd, which the walk could reach, was not
    // written either.
    EXPECT_EQ(QProcess::execute("cmp", { "-s", copy, wim }), 0) << "the image changed";
    RunTool("wimlib-imagex", { "verify", wim });
    // Paths past PATH_MAX are beyond QDir's removal; rm walks them relative to each folder.
    EXPECT_EQ(QProcess::execute("rm", { "-rf", Mount("deep") }), 0);
    // With the deep folder gone, the same mount commits, so the earlier failure neither ended the
    // mount nor lost the pending change.
    ASSERT_EQ(dism.unmountImage(true).code, 0);
    EXPECT_TRUE(QDir(image.mountDirectory).isEmpty());
    QTemporaryDir out;
    RunTool("wimlib-imagex", { "extract", wim, "1", "/Windows/System32/startnet.cmd", "--dest-dir=" + out.path() });
    QFile startnet(out.filePath("startnet.cmd"));
    ASSERT_TRUE(startnet.open(QIODevice::ReadOnly));
    EXPECT_EQ(startnet.readAll(), "wpeinit\nX:\\product\\run.exe\n");
    // startnet.cmd was only overwritten, so the names match the untouched copy, and nothing of the
    // deep folder got in.
    EXPECT_EQ(Listing(wim, 1), Listing(copy, 1));
}

// A DismImage made without a record stands for the running system. Mounting and unmounting report
// success without doing anything, so callers can use the same sequence for both kinds of image.
TEST_F(DismImageTest, OnlineImageIsNeverMountedAndOpensItsSessionByName)
{
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/C/Windows/INF")));
    LogCapture log;
    {
        DismImage online;
        EXPECT_EQ(online.mountImage(true).code, 0);
        EXPECT_EQ(online.unmountImage(true).code, 0);
        EXPECT_FALSE(online.mounted());
        ASSERT_EQ(online.openSession().code, 0);
        // This is the fixed name by which the DISM API addresses the running system in place of a
        // mount path.
        EXPECT_TRUE(log.Contains("DISM session opened for \"DISM_{53BFAE52-B167-4E2F-A258-0A37B57FF845}\""));
        EXPECT_TRUE(online.getDrivers(false).isEmpty());
    }
    // The test never closes the session; the destructor does.
    EXPECT_TRUE(log.Contains("DISM session closed"));
    EXPECT_FALSE(log.Contains("Image mounted"));
    EXPECT_FALSE(log.Contains("Image unmounted"));
    // Without a trailing space the text covers mounts and unmounts alike, so neither reached DISM.
    EXPECT_EQ(Events("mount"), 0);
}

TEST_F(DismImageTest, DriversAddedListedAcrossMountsAndRemoved)
{
    // Three packages: net is complete, bare names a catalogue that is not there, and arm has its
    // catalogue but is meant for another architecture than the image.
    const QString drivers = folder.filePath("drivers");
    ASSERT_TRUE(WriteFile(drivers + "/net/net.inf", SignedInf));
    ASSERT_TRUE(WriteFile(drivers + "/net/net.cat", "catalogue"));
    ASSERT_TRUE(WriteFile(drivers + "/net/net.sys", "driver"));
    ASSERT_TRUE(WriteFile(drivers + "/bare/bare.inf", QByteArray(SignedInf).replace("net.cat", "bare.cat")));
    ASSERT_TRUE(WriteFile(drivers + "/bare/net.sys", "driver"));
    ASSERT_TRUE(WriteFile(drivers + "/arm/arm.inf", QByteArray(SignedInf).replace("NTamd64", "NTarm64")));
    ASSERT_TRUE(WriteFile(drivers + "/arm/net.cat", "catalogue"));
    ASSERT_TRUE(WriteFile(drivers + "/arm/net.sys", "driver"));
    {
        DismImage dism(image);
        ASSERT_EQ(dism.mountImage(true).code, 0);
        ASSERT_EQ(dism.openSession().code, 0);
        EXPECT_EQ(dism.addDriver(drivers + "/net/net.inf", false).code, 0);
        LogCapture log;
        // The detail holds the file name alone, while the log has the full path, followed by the
        // value of the force argument.
        const ErrorStatus unsignedDriver = dism.addDriver(drivers + "/bare/bare.inf", false);
        EXPECT_EQ(unsignedDriver.code, 21);
        EXPECT_EQ(unsignedDriver.detail, "bare.inf");
        EXPECT_TRUE(
            log.Contains(QString("DismAddDriver failed: \"No signature was present in the subject.\" \"%1\" false")
                             .arg(drivers + "/bare/bare.inf")))
            << log.Messages().join('\n').toStdString();
        // The catalogue is present here, so the refusal comes from the architecture. It shares
        // code 21 with the missing signature.
        EXPECT_EQ(dism.addDriver(drivers + "/arm/arm.inf", false).code, 21);
        // The package refused above is accepted once unsigned drivers are allowed.
        EXPECT_EQ(dism.addDriver(drivers + "/bare/bare.inf", true).code, 0);

        // Refused packages use up no number: of four attempts two succeeded, and they are oem0.inf
        // and oem1.inf.
        const QList<DriverInfo> added = dism.getDrivers(false);
        ASSERT_EQ(added.size(), 2);
        EXPECT_EQ(added[0].publishedName, "oem0.inf");
        EXPECT_EQ(added[0].className, "Net");
        EXPECT_EQ(added[0].classGuid, "{4d36e972-e325-11ce-bfc1-08002be10318}");
        EXPECT_EQ(added[0].providerName, "Maker Inc.");
        // Only the start of the store folder's name is checked, the INF name with the
        // architecture; what follows is left open.
        EXPECT_TRUE(added[0].originalFileName.contains("/Windows/System32/DriverStore/FileRepository/net.inf_amd64_"))
            << added[0].originalFileName.toStdString();
        EXPECT_TRUE(QFileInfo::exists(added[0].originalFileName));
        EXPECT_EQ(added[1].publishedName, "oem1.inf");
        EXPECT_TRUE(QFileInfo::exists(Mount("Windows/INF/oem0.inf")));
        // The image's own driver comes after the added ones, hence index 2.
        const QList<DriverInfo> all = dism.getDrivers(true);
        ASSERT_EQ(all.size(), 3);
        EXPECT_EQ(all[2].publishedName, "machine.inf");
        EXPECT_EQ(all[2].className, "System");
        ASSERT_EQ(dism.closeSession().code, 0);
        ASSERT_EQ(dism.unmountImage(true).code, 0);
    }
    // A new object on the same record knows nothing of the first one, so what it lists was read
    // back from the committed WIM.
    DismImage again(image);
    ASSERT_EQ(again.mountImage(true).code, 0);
    ASSERT_EQ(again.openSession().code, 0);
    const QList<DriverInfo> kept = again.getDrivers(false);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].publishedName, "oem0.inf");
    // Removal takes away both copies, the published one in Windows/INF and the original in the
    // driver store.
    ASSERT_EQ(again.removeDriver(kept[0]).code, 0);
    EXPECT_FALSE(QFileInfo::exists(Mount("Windows/INF/oem0.inf")));
    EXPECT_FALSE(QFileInfo::exists(kept[0].originalFileName));
    ASSERT_EQ(again.getDrivers(false).size(), 1);
    // The record is now stale. Removing it again is an error, with the published name as its
    // detail, and not a silent success.
    const ErrorStatus gone = again.removeDriver(kept[0]);
    EXPECT_EQ(gone.code, 21);
    EXPECT_EQ(gone.detail, "oem0.inf");
}

TEST_F(DismImageTest, CabinetsExpandedAndACorruptOneRefused)
{
    const QString content = folder.filePath("cab");
    ASSERT_TRUE(WriteFile(content + "/update.mum", "<assembly/>"));
    ASSERT_TRUE(WriteFile(content + "/wmi.dll", QByteArray(20000, 'w')));
    const QString cabinet = folder.filePath("WinPE-WMI.cab");
    QProcess gcab;
    // Run inside the folder so that the cabinet stores bare file names without a path.
    gcab.setWorkingDirectory(content);
    gcab.start("gcab", { "-c", "-z", cabinet, "update.mum", "wmi.dll" });
    ASSERT_TRUE(gcab.waitForFinished(30000));
    ASSERT_EQ(gcab.exitCode(), 0) << gcab.readAllStandardError().toStdString();
    QFile whole(cabinet);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // The first half of a valid cabinet: it begins correctly and then breaks off.
    const QString corrupt = folder.filePath("sub/WinPE-Broken.cab");
    ASSERT_TRUE(WriteFile(corrupt, bytes.left(bytes.size() / 2)));

    DismImage dism(image);
    QList<DismProgressType> types;
    dism.setProgressCallback([&types](DismProgressType type, int, int) {
        types << type;
    });
    ASSERT_EQ(dism.mountImage(true).code, 0);
    ASSERT_EQ(dism.openSession().code, 0);
    ASSERT_EQ(dism.addPackage(cabinet).code, 0);
    EXPECT_TRUE(types.contains(DismProgressType::AddPackage));
    // The package's folder is named after the cabinet without its extension: WinPE-WMI.cab expands
    // into WinPE-WMI.
    QFile expanded(Mount("Windows/servicing/Packages/WinPE-WMI/wmi.dll"));
    ASSERT_TRUE(expanded.open(QIODevice::ReadOnly));
    EXPECT_EQ(expanded.readAll(), QByteArray(20000, 'w'));
    // Package failures have their own code, 22, and like the driver ones give only the file name,
    // without the "sub" folder.
    const ErrorStatus broken = dism.addPackage(corrupt);
    EXPECT_EQ(broken.code, 22);
    EXPECT_EQ(broken.detail, "WinPE-Broken.cab");
}

TEST_F(DismImageTest, HostileWimsAreNotMountedAndWriteNothingOutside)
{
    QTemporaryDir outside;
    const QString tree = folder.filePath("hostile");
    const QString outsideLink = folder.filePath("outside-link.wim");
    const QString parentLink = folder.filePath("parent-link.wim");
    ASSERT_TRUE(WriteFile(tree + "/a/file.txt", "x"));
    // An absolute link to a folder outside the image; --norpfix makes the capture store link
    // targets as they are.
    ASSERT_TRUE(QFile::link(outside.path(), tree + "/a/out"));
    RunTool("wimlib-imagex", { "capture", tree, outsideLink, "A", "--norpfix" });
    QDir(tree).removeRecursively();
    ASSERT_TRUE(WriteFile(tree + "/readme.txt", "x"));
    // Here Windows itself is a relative link that climbs out of the mount folder, so a write below
    // Windows would land elsewhere.
    ASSERT_TRUE(QFile::link("../..", tree + "/Windows"));
    RunTool("wimlib-imagex", { "capture", tree, parentLink, "B", "--norpfix" });
    const QString text = folder.filePath("text/boot.wim");
    ASSERT_TRUE(WriteFile(text, "this is no WIM file\n"));
    const QString empty = folder.filePath("empty/temp.wim");
    ASSERT_TRUE(WriteFile(empty, ""));

    for (const QString& hostile : { outsideLink, parentLink, text, empty }) {
        // A copy, so that the fixture's record keeps its own WIM path.
        WorkingImage record = image;
        record.wimPath = hostile;
        DismImage dism(record);
        // A new capture for each WIM, so a message from an earlier round cannot satisfy the check.
        LogCapture log;
        EXPECT_EQ(dism.mountImage(true).code, 17) << hostile.toStdString();
        EXPECT_FALSE(dism.mounted());
        EXPECT_TRUE(log.Contains("DismMountImage failed:")) << hostile.toStdString();
        // The refusal must also leave no partly unpacked files, neither in the mount folder nor
        // behind the link.
        EXPECT_TRUE(QDir(image.mountDirectory).isEmpty()) << hostile.toStdString();
        EXPECT_TRUE(QDir(outside.path()).isEmpty());
    }
}

} // namespace
