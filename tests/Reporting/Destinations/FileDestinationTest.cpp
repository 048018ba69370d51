/*
 * Checks how FileDestination puts report files into a folder: naming, overwriting, permissions,
 * and what remains after a failure. The tests build FileInfo values with File, pass them to Save
 * and compare both the returned status entries and the bytes that Read finds on disk. Real
 * conditions are produced instead of simulated ones, with small or read-only tmpfs mounts for
 * storage errors and a changed TMPDIR and umask for the shared temporary folder. The mounts depend
 * on a private mount namespace that is set up during static initialization, so the tests that
 * mount look at its result first.
 */
#include "Reporting/Destinations/FileDestination.h"

#include "Reporting/Destinations/DestinationTestSupport.h"
#include "common/Utils/FileSystem.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

using Common::DataStructs::StatusMessageList;
using Reporting::FileInfo;
using Reporting::Destinations::FileDestination;

namespace {

using DestinationTestSupport::File;
using DestinationTestSupport::Read;

// Before any thread starts: a mount namespace of this process alone, so the tests can
// mount small and read-only file systems without the host seeing them.
const bool privateMounts = [] {
    // A new namespace can still pass mounts back to the host where the root is shared, so
    // everything below / is made private as well. Both calls need privileges; if unshare is
    // refused, the && skips the second call, which would otherwise change the host's own mounts.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// Gives each test a fresh folder, removed with the fixture, and a report of which only the UUID is
// set.
class FileDestinationTest : public ::testing::Test {
protected:
    void SetUp() override { report.Uuid = "0b7e-report"; }

    // Takes relative names only, since QTemporaryDir returns an empty string for an absolute one.
    // An empty name stands for the folder itself.
    QString Path(const QString& relative) const { return folder.filePath(relative); }

    TestMachine machine;
    QTemporaryDir folder;
    Common::DataStructs::Report report;
};

TEST_F(FileDestinationTest, FolderCases)
{
    // Parents are made; a second save without overwrite gets "-1"; a folder called xml
    // does not disturb the renaming.
    for (const QString& sub : { QStringLiteral("a/b/c"), QStringLiteral("xml") }) {
        // One destination object serves three saves of the same name: the first gives r.xml, the
        // second r-1.xml, and the third, with overwrite, replaces r.xml without using up the name
        // r-2.xml.
        FileDestination destination(Path(sub));
        const QList<FileInfo> files { File(QStringLiteral("r"), QStringLiteral("xml"), "<one/>") };
        StatusMessageList result = destination.Save(report, files);
        ASSERT_EQ(result.size(), 1u) << sub.toStdString();
        EXPECT_TRUE(result[0].Success);
        EXPECT_EQ(result[0].Message, "r.xml");
        result = destination.Save(report, { File(QStringLiteral("r"), QStringLiteral("xml"), "<two/>") });
        EXPECT_EQ(result.at(0).Message, "r-1.xml") << sub.toStdString();
        EXPECT_EQ(Read(Path(sub + "/r.xml")), "<one/>");
        EXPECT_EQ(Read(Path(sub + "/r-1.xml")), "<two/>");
        // The last argument sets overwrite, which makes the save keep the plain name although the
        // file exists.
        result = destination.Save(report, { File(QStringLiteral("r"), QStringLiteral("xml"), "<new/>", true) });
        EXPECT_EQ(result.at(0).Message, "r.xml");
        EXPECT_EQ(Read(Path(sub + "/r.xml")), "<new/>");
        EXPECT_FALSE(QFile::exists(Path(sub + "/r-2.xml")));
    }

    // No folder: the temporary one.
    const QString unique = QStringLiteral("qm-file-destination-%1").arg(QCoreApplication::applicationPid());
    FileDestination temporary({});
    ASSERT_TRUE(temporary.Save(report, { File(unique, QStringLiteral("json"), "{}") }).at(0).Success);
    const QString inTemp
        = QString::fromStdString(Common::Utils::FileSystem::GetTempDirectory()) + "/" + unique + ".json";
    EXPECT_EQ(Read(inTemp), "{}");
    // The file lies outside the fixture's folder, so nothing else would remove it.
    QFile::remove(inTemp);

    // No files at all.
    FileDestination destination(Path(QStringLiteral("out")));
    // An empty list still yields an entry, so the caller has something to report.
    StatusMessageList result = destination.Save(report, {});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_FALSE(result[0].Success);
    EXPECT_EQ(result[0].Message, "No file formats have been selected to be saved!");

    // An empty prepared file fails and leaves nothing; the next file still goes.
    const QString prepared = Path(QStringLiteral("prepared.pdf"));
    // The unnamed QFile creates an empty file and closes it again at the end of the statement.
    QFile(prepared).open(QIODevice::WriteOnly);
    FileInfo empty = File(QStringLiteral("p"), QStringLiteral("pdf"), {});
    // With filePath set, the data comes from that prepared file, and the content string stays
    // empty.
    empty.filePath = prepared;
    result = destination.Save(report, { empty, File(QStringLiteral("q"), QStringLiteral("xml"), "<q/>") });
    ASSERT_EQ(result.size(), 2u);
    EXPECT_FALSE(result[0].Success);
    EXPECT_EQ(result[0].Message, "Error saving report to file: p.pdf : File has no contents!");
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("out/p.pdf"))));
    EXPECT_TRUE(result[1].Success);

    // A prepared file with contents is copied.
    QFile full(prepared);
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    full.write("%PDF-1.4 body");
    // Flushes the text to disk; Save opens the file separately and would miss buffered bytes.
    full.close();
    FileInfo copied = File(QStringLiteral("p"), QStringLiteral("pdf"), {});
    copied.filePath = prepared;
    EXPECT_TRUE(destination.Save(report, { copied }).at(0).Success);
    EXPECT_EQ(Read(Path(QStringLiteral("out/p.pdf"))), "%PDF-1.4 body");

    // A name that climbs out stays inside: refused, nothing written outside.
    result = destination.Save(report,
                              { File(QStringLiteral("..\\..\\escape"), QStringLiteral("xml"), "<x/>"),
                                File(QStringLiteral("../escape"), QStringLiteral("xml"), "<x/>") });
    for (const auto& entry : result) {
        EXPECT_FALSE(entry.Success);
        EXPECT_NE(entry.Message.find("the file name leaves the destination folder"), std::string::npos)
            << entry.Message;
    }
    // The destination is the subfolder "out". One step up would land in the fixture's folder and
    // two steps up beside it, so both places are looked at.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("escape.xml"))));
    EXPECT_FALSE(QFile::exists(QDir(Path({})).absoluteFilePath(QStringLiteral("../escape.xml"))));
}

// With no folder named, reports go to the temporary folder every local user shares: there
// they are this user's alone (0600 whatever the umask), and names planted where the save
// puts its temporary copy neither stop it nor are touched. A folder the operator named
// keeps the umask's mode.
TEST_F(FileDestinationTest, ReportsInTheSharedTemporaryFolderAreThisUsersAlone)
{
    const QString shared = Path(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // World-writable with the sticky bit, the usual mode of a shared temporary folder.
    ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), 01777), 0);
    const QByteArray previousTemp = qgetenv("TMPDIR");
    // Redirects the temporary folder, so the planted names do not litter the real one.
    qputenv("TMPDIR", shared.toLocal8Bit());
    // A fixed mask makes the mode expected below independent of the shell that started the tests.
    const mode_t previousMask = ::umask(022);

    const QString pid = QString::number(QCoreApplication::applicationPid());
    // Occupies 256 names of the form ".r.json.<pid>-<number>.part". A save that tried only these
    // would fail, and one that opened them without asking for a new file would write into them.
    for (int n = 1; n <= 256; ++n) {
        QFile planted(shared + "/.r.json." + pid + "-" + QString::number(n) + ".part");
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("planted");
    }
    // Both results are only collected here and judged once the umask is back, because a failing
    // ASSERT leaves the test at once.
    const StatusMessageList inTemp = FileDestination({}).Save(
        report, { File(QStringLiteral("r"), QStringLiteral("json"), "{\"serial\":\"S1\"}") });
    const StatusMessageList named = FileDestination(Path(QStringLiteral("named")))
                                        .Save(report, { File(QStringLiteral("r"), QStringLiteral("json"), "{}") });
    ::umask(previousMask);
    qputenv("TMPDIR", previousTemp);

    ASSERT_EQ(inTemp.size(), 1u);
    EXPECT_TRUE(inTemp[0].Success) << inTemp[0].Message;
    EXPECT_EQ(Read(shared + "/r.json"), "{\"serial\":\"S1\"}");
    struct stat info {};
    ASSERT_EQ(::stat((shared + "/r.json").toLocal8Bit().constData(), &info), 0);
    // The mask 07777 drops the file type and keeps the permission and special bits. The umask of
    // 022 alone would have left 0644, so 0600 must come from the save itself.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const QStringList left = QDir(shared).entryList(QDir::Files | QDir::Hidden);
    // The 256 planted files plus r.json make 257; one more would be a temporary copy left behind.
    // The Hidden filter is needed because the planted names begin with a dot.
    EXPECT_EQ(left.size(), 257) << left.join(' ').toStdString();
    EXPECT_EQ(Read(shared + "/.r.json." + pid + "-1.part"), "planted");

    ASSERT_EQ(named.size(), 1u);
    EXPECT_TRUE(named[0].Success) << named[0].Message;
    ASSERT_EQ(::stat(Path(QStringLiteral("named/r.json")).toLocal8Bit().constData(), &info), 0);
    // The ordinary creation mode under the mask: 0666 without 022 is 0644.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// The expected size is a lower bound. With ten bytes on disk, 5 and 10 are accepted, while 11 is
// refused and the file deleted.
TEST_F(FileDestinationTest, SavedFilesAreValidatedBySize)
{
    FileDestination destination(Path({}));
    const QString written = Path(QStringLiteral("ten.bin"));
    for (const auto& [expected, keeps] : { std::pair { 5, true }, std::pair { 10, true }, std::pair { 11, false } }) {
        // Written anew in each round, so that no round depends on what the previous one kept or
        // deleted.
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
        file.close();
        EXPECT_EQ(destination.ValidateSavedFile(written.toStdString(), std::uint64_t(expected)), keeps) << expected;
        EXPECT_EQ(QFile::exists(written), keeps) << expected;
    }
    // An empty file is refused and deleted even when zero bytes are expected. The last call then
    // meets a path that no longer exists and must fail too.
    QFile(written).open(QIODevice::WriteOnly);
    EXPECT_FALSE(destination.ValidateSavedFile(written.toStdString(), 0));
    EXPECT_FALSE(QFile::exists(written));
    EXPECT_FALSE(destination.ValidateSavedFile(written.toStdString(), 0));
}

TEST_F(FileDestinationTest, TestWritesAndRemovesItsFile)
{
    // A leftover under the name that Test itself uses must not get in its way, and is gone
    // afterwards.
    const QString stale = Path(QStringLiteral("qjv_test_file.tmp"));
    QFile file(stale);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("stale");
    file.close();
    FileDestination destination(Path({}));
    const auto answer = destination.Test();
    EXPECT_TRUE(answer.Success);
    // The message shows the path with backslashes. The copy is needed because replace() works in
    // place and stale is still used as a real path below.
    EXPECT_EQ(answer.Message, "Testing destination: " + QString(stale).replace('/', '\\').toStdString());
    EXPECT_FALSE(QFile::exists(stale));
    // Unlike Save, which makes the folders it needs, Test reports a missing folder and does not
    // create it.
    EXPECT_FALSE(FileDestination(Path(QStringLiteral("missing"))).Test().Success);
    EXPECT_FALSE(QDir(Path(QStringLiteral("missing"))).exists());
}

TEST_F(FileDestinationTest, FullAndReadOnlyTargetsLoseNothing)
{
    // Checked before the first mount, which would otherwise take place in the namespace of the
    // host.
    ASSERT_TRUE(privateMounts) << "no private mount namespace";
    const QString small = Path(QStringLiteral("small"));
    const QString locked = Path(QStringLiteral("locked"));
    QDir().mkpath(small);
    QDir().mkpath(locked);
    // Room for 64 KiB: the 1 KiB XML fits, and neither of the 200 KiB files does.
    ASSERT_EQ(::mount("tmpfs", small.toLocal8Bit().constData(), "tmpfs", 0, "size=64k"), 0);
    ASSERT_EQ(::mount("tmpfs", locked.toLocal8Bit().constData(), "tmpfs", MS_RDONLY, "size=1m"), 0);

    const std::string xml(1024, 'x');
    const std::string pdf(200 * 1024, 'p');
    // The same bytes once more as a prepared file, which is copied instead of written.
    const QString preparedPath = Path(QStringLiteral("prepared.pdf"));
    QFile preparedFile(preparedPath);
    ASSERT_TRUE(preparedFile.open(QIODevice::WriteOnly));
    preparedFile.write(pdf.data(), qint64(pdf.size()));
    preparedFile.close();
    FileInfo prepared = File(QStringLiteral("copied"), QStringLiteral("pdf"), {});
    prepared.filePath = preparedPath;
    // The small file comes first and the two large ones after it, so the results show a success
    // followed by a failure on each path, written and copied.
    const QList<FileInfo> files { File(QStringLiteral("r"), QStringLiteral("xml"), xml),
                                  File(QStringLiteral("r"), QStringLiteral("pdf"), pdf), prepared };
    FileDestination full(small);
    StatusMessageList result = full.Save(report, files);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_TRUE(result[0].Success);
    EXPECT_FALSE(result[1].Success);
    // The reason is the system's own error text, so the user learns why the file is missing.
    EXPECT_EQ(result[1].Message, "Error saving report to file: r.pdf : No space left on device");
    EXPECT_FALSE(result[2].Success);
    EXPECT_EQ(result[2].Message, "Error saving report to file: copied.pdf : No space left on device");
    EXPECT_FALSE(QFile::exists(small + "/r.pdf"));
    EXPECT_FALSE(QFile::exists(small + "/copied.pdf"));
    // Listing hidden files as well shows that no partial temporary copy remains to fill the
    // storage.
    EXPECT_EQ(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList { "r.xml" });
    // A failed save must leave its input intact, both the content in memory and the prepared file,
    // or it could not be repeated.
    EXPECT_EQ(files[1].content, pdf);
    EXPECT_EQ(Read(preparedPath).size(), qsizetype(pdf.size()));

    FileDestination readOnly(locked);
    result = readOnly.Save(report, files);
    ASSERT_EQ(result.size(), 3u);
    for (const auto& entry : result) {
        EXPECT_FALSE(entry.Success);
        EXPECT_NE(entry.Message.find(": Read-only file system"), std::string::npos) << entry.Message;
    }
    EXPECT_FALSE(readOnly.Test().Success);
    // A folder still to be made on a read-only stick says so, not that it is missing.
    result = FileDestination(locked + "/reports").Save(report, files);
    ASSERT_EQ(result.size(), 3u);
    for (const auto& entry : result)
        EXPECT_NE(entry.Message.find(": Read-only file system"), std::string::npos) << entry.Message;

    // Once there is room, or the mount is writable, the same save succeeds.
    QFile::remove(small + "/r.xml");
    // A remount changes the limits and keeps the contents. With 1 MiB there is room for all three
    // files, about 401 KiB. For the second folder, leaving out MS_RDONLY is what makes it
    // writable.
    ASSERT_EQ(::mount(nullptr, small.toLocal8Bit().constData(), nullptr, MS_REMOUNT, "size=1m"), 0);
    ASSERT_EQ(::mount(nullptr, locked.toLocal8Bit().constData(), nullptr, MS_REMOUNT, "size=1m"), 0);
    // The same list is saved again without overwrite. The plain names are expected because r.xml
    // was removed above; had it stayed, the new file would be called r-1.xml.
    for (const QString& target : { small, locked }) {
        FileDestination destination(target);
        result = destination.Save(report, files);
        ASSERT_EQ(result.size(), 3u);
        EXPECT_TRUE(result[0].Success && result[1].Success && result[2].Success) << target.toStdString();
        EXPECT_EQ(Read(target + "/r.xml").toStdString(), xml);
        EXPECT_EQ(Read(target + "/r.pdf").toStdString(), pdf);
        EXPECT_EQ(Read(target + "/copied.pdf").toStdString(), pdf);
    }
    ::umount(small.toLocal8Bit().constData());
    ::umount(locked.toLocal8Bit().constData());

    // A folder below a regular file cannot exist.
    QFile plain(Path(QStringLiteral("plain")));
    // Creates the regular file that stands where a folder would be needed.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    FileDestination below(Path(QStringLiteral("plain/sub")));
    result = below.Save(report, files);
    ASSERT_EQ(result.size(), 3u);
    for (const auto& entry : result) {
        EXPECT_FALSE(entry.Success);
        // The message must name the real obstacle, an ordinary file in the path, for all three
        // files.
        EXPECT_NE(entry.Message.find(": Not a directory"), std::string::npos) << entry.Message;
    }
}

TEST_F(FileDestinationTest, OverwriteReplacesTheEarlierFileOnlyWithAWholeOne)
{
    // Where mounting is not permitted this test is skipped, since it cannot limit the space
    // without a mount.
    if (!privateMounts)
        GTEST_SKIP() << "no private mount namespace: mounting a small tmpfs is not permitted here";
    const QString small = Path(QStringLiteral("small"));
    QDir().mkpath(small);
    ASSERT_EQ(::mount("tmpfs", small.toLocal8Bit().constData(), "tmpfs", 0, "size=64k"), 0);
    // Two versions of 40 KiB need 80 KiB together. That exceeds the 64 KiB mount, although either
    // fits alone, so a save that emptied the old file first would succeed here and go unnoticed
    // only without the checks below.
    const std::string earlier(40 * 1024, 'e');
    {
        // The block closes the file, so the earlier version is on the mount in full before the
        // save begins.
        QFile file(small + "/r.pdf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier.data(), qint64(earlier.size()));
    }
    const std::string later(40 * 1024, 'l');
    FileDestination destination(small);
    // Both copies do not fit at once: the new one fails, the earlier one stays whole.
    StatusMessageList result
        = destination.Save(report, { File(QStringLiteral("r"), QStringLiteral("pdf"), later, true) });
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].Message, "Error saving report to file: r.pdf : No space left on device");
    // The old report survives in full, which shows that it is not given up before the new one is
    // complete.
    EXPECT_EQ(Read(small + "/r.pdf").toStdString(), earlier);
    EXPECT_EQ(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList { "r.pdf" });

    // Now both versions fit side by side, and the same save goes through.
    ASSERT_EQ(::mount(nullptr, small.toLocal8Bit().constData(), nullptr, MS_REMOUNT, "size=1m"), 0);
    result = destination.Save(report, { File(QStringLiteral("r"), QStringLiteral("pdf"), later, true) });
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].Success) << result[0].Message;
    EXPECT_EQ(Read(small + "/r.pdf").toStdString(), later);
    // One name remains: the new file took the place of the old one, with neither an r-1.pdf nor a
    // temporary copy next to it.
    EXPECT_EQ(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList { "r.pdf" });
    ::umount(small.toLocal8Bit().constData());
}

} // namespace
