/*
 * Tests the FileSystem functions on a simulated Windows machine and a real temporary directory, so
 * that drive paths and native paths go through the same calls. The base fixture holds the machine,
 * the directory and a log capture; derived fixtures add search folders, a start medium, a volume
 * without a letter or a Samba server. Beside the returned value, many tests compare the exact
 * warnings logged meanwhile, so a new or reworded message can fail them. Some change state of the
 * whole process, such as HOME, the current folder or the message handler, and put it back
 * afterwards, so they must not run side by side in one process.
 */
#include "common/Utils/FileSystem.h"

#include "support/SambaServer.h"
#include "support/TestMachine.h"

#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/net/NetConnections.h"
#include "winapi/registry/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace Common::Utils;
using Common::DataStructs::ErrorCode;

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body; in a helper it would end only the helper. It expands to an if without braces, so an else
// written after it would bind to that if. The reason is looked up where the macro is used, which
// has to be a ShareTest.
#define SKIP_WITHOUT_FUSE()                                                                                            \
    if (!fuseSkipReason.empty())                                                                                       \
    GTEST_SKIP() << fuseSkipReason

namespace {

// Collects the messages of the file-system category while it lives.
class LogCapture {
public:
    // Handler and receiver are set under one lock, so a message that arrives in between waits in
    // Handle and then finds this capture. The newest capture takes the messages while it lives,
    // which lets a test open another one for a single step.
    LogCapture()
    {
        std::lock_guard<std::mutex> guard(capturesLock);
        current = this;
        previous = qInstallMessageHandler(&LogCapture::Handle);
    }
    // The pointer is cleared under the lock that Handle takes, so a message still on its way in
    // another thread finds null and is dropped instead of being added to a destroyed object.
    ~LogCapture()
    {
        std::lock_guard<std::mutex> guard(capturesLock);
        qInstallMessageHandler(previous);
        current = nullptr;
    }

    // Returns copies in the order of arrival, picked under the lock, so the caller can go through
    // them while other threads go on logging.
    std::vector<std::string> Messages(QtMsgType type) const
    {
        std::lock_guard<std::mutex> guard(capturesLock);
        std::vector<std::string> selected;
        for (const auto& [messageType, text] : messages)
            if (messageType == type)
                selected.push_back(text);
        return selected;
    }
    std::vector<std::string> Warnings() const { return Messages(QtWarningMsg); }
    // Searches messages of every severity and accepts a match in the middle of a text, so it also
    // finds debug lines that Warnings() leaves out.
    bool Contains(const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(capturesLock);
        for (const auto& entry : messages)
            if (entry.second.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    // Runs on whichever thread logs. Messages of other categories are dropped before the lock is
    // taken, so output of Qt itself does not upset a test that counts warnings. Nothing is passed
    // on to the previous handler.
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (!context.category || std::string(context.category) != "utils.filesystem")
            return;
        std::lock_guard<std::mutex> guard(capturesLock);
        if (current)
            current->messages.emplace_back(type, message.toStdString());
    }

    // Static because a Qt message handler is a plain function pointer with no argument for an
    // object: Handle can reach a capture only through current. The lock guards that pointer and
    // the message lists.
    static inline std::mutex capturesLock;
    static inline LogCapture* current = nullptr;
    QtMessageHandler previous = nullptr;
    std::vector<std::pair<QtMsgType, std::string>> messages;
};

// Makes missing parent folders first, so a test can name a deep path at once. The result of mkpath
// is not needed, because opening the file fails if its folder is still missing. An existing file
// is replaced, and a write that stores fewer bytes than given counts as a failure.
bool WriteFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened reads as empty, just like an empty file, so a comparison tells
// something only when the expected content is not empty.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string Std(const QString& text)
{
    return text.toStdString();
}

// Members are built in this order and destroyed in reverse. The log comes last, so messages logged
// while the machine and the directory are set up do not count among a test's warnings, and the
// handler is put back before either of them goes. GoogleTest makes a new object for each test, so
// nothing here carries over to the next.
class FileSystemTest : public ::testing::Test {
protected:
    QString Path(const QString& relative) const { return QDir(dir.path()).filePath(relative); }
    std::string StdPath(const QString& relative) const { return Std(Path(relative)); }

    TestMachine machine;
    QTemporaryDir dir;
    LogCapture log;
};

TEST_F(FileSystemTest, FolderGettersGiveNativeFoldersWithoutTrailingSeparator)
{
    EXPECT_EQ(FileSystem::GetHomeDirectory(), Std(QDir::toNativeSeparators(QDir::homePath())));
    EXPECT_EQ(FileSystem::GetTempDirectory(), Std(QDir::toNativeSeparators(QDir::tempPath())));
    EXPECT_EQ(FileSystem::GetWorkingDirectory(), Std(QDir::toNativeSeparators(QDir::currentPath())));
    EXPECT_EQ(FileSystem::GetApplicationDirectory(),
              Std(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())));
    for (const std::string& folder :
         { FileSystem::GetHomeDirectory(), FileSystem::GetTempDirectory(), FileSystem::GetApplicationDirectory() })
        EXPECT_NE(folder.back(), '/') << folder;
}

TEST_F(FileSystemTest, ExistsSeesFilesFoldersAndLinksQuietlyMissesTheRest)
{
    ASSERT_TRUE(WriteFile(Path("file.txt")));
    ASSERT_TRUE(QDir().mkpath(Path("folder")));
    // The target does not exist, so the true expected for this link means that the entry itself is
    // looked at and the link is not followed.
    ASSERT_TRUE(QFile::link(Path("nowhere"), Path("dangling")));
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/boot.ini"), "x"));
    struct Case {
        std::string path;
        bool exists;
    };
    // The two boot.ini rows show that a drive path ignores case and takes either slash. The rows
    // with false are plain misses: an absent name, a file used as a folder, an absent parent, a
    // share that is not attached and an empty path. None of them may log a warning, which the
    // check after the loop covers for all rows together.
    const Case cases[] = {
        { StdPath("file.txt"), true },
        { StdPath("folder"), true },
        { StdPath("dangling"), true },
        { "C:\\boot.ini", true },
        { "c:/BOOT.INI", true },
        { StdPath("missing"), false },
        { StdPath("file.txt/below"), false },
        { "C:\\missing\\deeper", false },
        { "\\\\server\\share\\not-attached.txt", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystem::Exists(c.path), c.exists) << c.path;
    EXPECT_TRUE(log.Warnings().empty());
}

TEST_F(FileSystemTest, ExistsWarnsOnOtherFailures)
{
    // A link that points at itself cannot be walked through.
    ASSERT_TRUE(QFile::link(Path("loop"), Path("loop")));
    // Here the link is an inner part of the path and has to be resolved, which fails. The answer
    // is still false, as for a plain miss, but the system's reason must reach the log.
    EXPECT_FALSE(FileSystem::Exists(StdPath("loop/inside")));
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Warnings().front(), "Exists " + StdPath("loop/inside") + " failed Too many levels of symbolic links");
}

TEST_F(FileSystemTest, CreateDirectoriesMakesParentsAndLeavesExistingFolders)
{
    ASSERT_TRUE(QDir().mkpath(Path("existing")));
    // Taken before the call, so that an equal time afterwards shows the existing folder was left
    // alone and not made anew.
    const QDateTime before = QFileInfo(Path("existing")).lastModified();
    EXPECT_TRUE(FileSystem::CreateDirectories(StdPath("existing")));
    EXPECT_EQ(QFileInfo(Path("existing")).lastModified(), before);

    EXPECT_TRUE(FileSystem::CreateDirectories(StdPath("a/b/c")));
    EXPECT_TRUE(QFileInfo(Path("a/b/c")).isDir());
    // The backslashes must become folder levels below the machine's drives/C, not characters of a
    // single name.
    EXPECT_TRUE(FileSystem::CreateDirectories("C:\\Reports\\2026"));
    EXPECT_TRUE(QFileInfo(machine.Path(QStringLiteral("drives/C/Reports/2026"))).isDir());
    EXPECT_TRUE(log.Warnings().empty());

    // A plain file stands where a parent folder is needed, so the folder cannot be made and the
    // call has to fail with a warning.
    ASSERT_TRUE(WriteFile(Path("plain")));
    EXPECT_FALSE(FileSystem::CreateDirectories(StdPath("plain/sub")));
    ASSERT_EQ(log.Warnings().size(), 1u);
    // With position 0, rfind can match only at the very start, so this compares the fixed
    // beginning of the message and leaves the system's wording after it open.
    EXPECT_EQ(log.Warnings().front().rfind("CreateDirectories " + StdPath("plain/sub") + " failed ", 0), 0u);
}

TEST_F(FileSystemTest, CopyTakesAFileOrTheFilesOfAFolder)
{
    ASSERT_TRUE(WriteFile(Path("src/one.txt"), "1"));
    ASSERT_TRUE(WriteFile(Path("src/two.txt"), "2"));
    ASSERT_TRUE(WriteFile(Path("src/sub/deep.txt"), "3"));

    EXPECT_TRUE(FileSystem::Copy(StdPath("src/one.txt"), StdPath("copy.txt")));
    EXPECT_EQ(ReadFile(Path("copy.txt")), QByteArray("1"));

    // dst does not exist yet, so the copy has to create it. Only files directly in src are taken:
    // one.txt and two.txt arrive, while sub with its deep.txt stays behind without a warning.
    EXPECT_TRUE(FileSystem::Copy(StdPath("src"), StdPath("dst")));
    EXPECT_EQ(ReadFile(Path("dst/one.txt")), QByteArray("1"));
    EXPECT_EQ(ReadFile(Path("dst/two.txt")), QByteArray("2"));
    EXPECT_FALSE(QFileInfo::exists(Path("dst/sub")));
    EXPECT_TRUE(log.Warnings().empty());

    // copy.txt already holds 1 from the first copy. An existing target makes the copy fail, and
    // the content check shows that it was not emptied or overwritten on the way.
    EXPECT_FALSE(FileSystem::Copy(StdPath("src/two.txt"), StdPath("copy.txt")));
    EXPECT_EQ(ReadFile(Path("copy.txt")), QByteArray("1"));
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(
        log.Warnings().front().rfind("Copy " + StdPath("src/two.txt") + " " + StdPath("copy.txt") + " failed ", 0), 0u);
}

TEST_F(FileSystemTest, RemoveTakesOneEntryRemoveAllATree)
{
    ASSERT_TRUE(WriteFile(Path("file")));
    ASSERT_TRUE(WriteFile(Path("tree/a/b")));

    EXPECT_TRUE(FileSystem::Remove(StdPath("file")));
    // Removing what is not there returns false but logs nothing: it is a miss, not a failure.
    EXPECT_FALSE(FileSystem::Remove(StdPath("file")));
    EXPECT_TRUE(log.Warnings().empty());

    // A folder that still holds something is a real failure: Remove does not descend, so the
    // deepest file must still be there and one warning is logged.
    EXPECT_FALSE(FileSystem::Remove(StdPath("tree")));
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Warnings().front().rfind("Remove " + StdPath("tree") + " failed ", 0), 0u);
    EXPECT_TRUE(QFileInfo::exists(Path("tree/a/b")));

    EXPECT_TRUE(FileSystem::RemoveAll(StdPath("tree")));
    EXPECT_FALSE(QFileInfo::exists(Path("tree")));
    // Unlike Remove, RemoveAll counts an absent tree as success. The total below stays at the one
    // warning that Remove left.
    EXPECT_TRUE(FileSystem::RemoveAll(StdPath("tree")));
    EXPECT_EQ(log.Warnings().size(), 1u);
}

TEST_F(FileSystemTest, PathContainsAtLeastOneOfFindsTheFirstExistingName)
{
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/E/marker.dat"), "x"));
    ASSERT_TRUE(WriteFile(Path("elsewhere.dat")));
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> names;
        bool found;
    };
    // A relative name is looked for below the path, with a separator supplied when the path has
    // none: E: and marker.dat find the file in the root of E. A name that is absolute, native or
    // with a drive, takes the place of the path, so E:\marker.dat is found although the path given
    // is the temporary directory. An empty list finds nothing.
    const Case cases[] = {
        { "empty list", "E:\\", {}, false },
        { "second name exists", "E:\\", { "absent.dat", "marker.dat" }, true },
        { "path without separator", "E:", { "marker.dat" }, true },
        { "no name exists", "E:\\", { "absent.dat", "other.dat" }, false },
        { "absolute name replaces the path", "E:\\", { StdPath("elsewhere.dat") }, true },
        { "drive name replaces the path", Std(dir.path()), { "E:\\marker.dat" }, true },
        { "native path", Std(dir.path()), { "elsewhere.dat" }, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystem::PathContainsAtLeastOneOf(c.path, c.names), c.found) << c.name;
    EXPECT_TRUE(log.Warnings().empty());
}

TEST_F(FileSystemTest, PathContainsAtLeastOneOfWarnsAndMovesOnAfterOtherFailures)
{
    ASSERT_TRUE(QFile::link(Path("loop"), Path("loop")));
    ASSERT_TRUE(WriteFile(Path("present")));
    // The first name fails with an error and not with a plain miss. It is logged with the path and
    // the name that caused it, and the search still goes on to present, which makes the result
    // true.
    EXPECT_TRUE(FileSystem::PathContainsAtLeastOneOf(Std(dir.path()), { "loop/x", "present" }));
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Warnings().front(),
              "PathContainsAtLeastOneOf " + Std(dir.path()) + " loop/x failed Too many levels of symbolic links");
}

TEST_F(FileSystemTest, GetUniqueFilePathCountsUpPastExistingFiles)
{
    const std::string stem = StdPath("report");
    struct Case {
        std::vector<QString> existing;
        std::string extension;
        std::string expected;
    };
    // Counting starts at 1 and goes on until a name is free: with report.xml and report-1.xml
    // there, the result is report-2.xml. The plain name wins when it is free, even if a numbered
    // one exists. The extension may come with or without its dot, and an empty one adds no dot, so
    // an existing report leads to report-1.
    const Case cases[] = {
        { {}, "xml", stem + ".xml" },
        { { "report.xml" }, "xml", stem + "-1.xml" },
        { { "report.xml", "report-1.xml" }, ".xml", stem + "-2.xml" },
        { { "report-1.xml" }, "xml", stem + ".xml" },
        { { "report" }, "", stem + "-1" },
    };
    for (const Case& c : cases) {
        for (const QString& name : c.existing)
            ASSERT_TRUE(WriteFile(Path(name)));
        EXPECT_EQ(FileSystem::GetUniqueFilePath(stem, c.extension), c.expected);
        // Each row has to start without the files of the one before. If report.xml were left over,
        // the fourth row would find both it and report-1.xml and get report-2.xml instead of
        // report.xml.
        for (const QString& name : c.existing)
            QFile::remove(Path(name));
    }
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/Reports/job.pdf"), "x"));
    // The result keeps the drive and the backslashes of the stem as given, although the file that
    // forced the number lies below the machine's own folder.
    EXPECT_EQ(FileSystem::GetUniqueFilePath("C:\\Reports\\job", "pdf"), "C:\\Reports\\job-1.pdf");
}

// A home, an application and a current folder of the test's own, each of which may hold
// the file looked for.
class FindFileTest : public FileSystemTest {
protected:
    // HOME and the current folder belong to the whole process, so both are saved before they are
    // changed. The application folder cannot be moved into the temporary directory; a new UUID in
    // the name keeps a file planted there from clashing with a real file or with another run.
    void SetUp() override
    {
        name = Std(QStringLiteral("qm-find-%1.cfg").arg(QUuid::createUuid().toString(QUuid::Id128)));
        previousHome = qgetenv("HOME");
        previousCurrent = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(Path("home")) && QDir().mkpath(Path("current")));
        qputenv("HOME", Path("home").toLocal8Bit());
        ASSERT_TRUE(QDir::setCurrent(Path("current")));
    }
    // Runs before the members are destroyed, so the process has left the temporary directory by
    // the time that is deleted. The application folder lies outside it, so a file planted there
    // has to be removed by hand; when there is none, remove merely returns false.
    void TearDown() override
    {
        qputenv("HOME", previousHome);
        QDir::setCurrent(previousCurrent);
        QFile::remove(InApplicationFolder());
    }
    QString InApplicationFolder() const
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromStdString(name));
    }

    std::string name;
    QByteArray previousHome;
    QString previousCurrent;
};

// Copies are added from the folder searched last to the one searched first, and the earlier ones
// stay in place. Each new copy must win over those already there, so the three results together
// prove the order, after a first search that finds nothing and returns an empty string.
TEST_F(FindFileTest, SearchesHomeThenApplicationThenCurrentFolder)
{
    EXPECT_EQ(FileSystem::FindFileInSearchPaths(name), "");

    ASSERT_TRUE(WriteFile(Path("current/" + QString::fromStdString(name))));
    EXPECT_EQ(FileSystem::FindFileInSearchPaths(name), StdPath("current") + "/" + name);

    ASSERT_TRUE(WriteFile(InApplicationFolder()));
    EXPECT_EQ(FileSystem::FindFileInSearchPaths(name), FileSystem::GetApplicationDirectory() + "/" + name);

    ASSERT_TRUE(WriteFile(Path("home/" + QString::fromStdString(name))));
    EXPECT_EQ(FileSystem::FindFileInSearchPaths(name), StdPath("home") + "/" + name);
}

// Settings are taken only from a folder of this user's own that no one else may write, and
// only from this user's own regular file: a copy in a shared folder, a link (to a file only
// root may read, say) or a FIFO is passed over, named with why, and the search goes on.
TEST_F(FindFileTest, OwnCopyComesOnlyFromTheUsersOwnFolders)
{
    const QString current = Path("current/" + QString::fromStdString(name));
    const QString secret = Path("root-only.cfg");
    ASSERT_TRUE(WriteFile(secret, "root-secret-token-XYZ\n"));
    // Each row plants an entry at the same path and then gives the folder its mode. A null why
    // marks the row whose file must be accepted; otherwise it is the exact reason expected behind
    // the path. In the loop, c.name is the label of the row, while name alone is the file looked
    // for.
    const struct {
        const char* name;
        mode_t currentMode;
        std::function<bool()> plant;
        const char* why;
    } cases[] = {
        { "own file", 0755,
          [&] {
              return WriteFile(current);
          },
          nullptr },
        { "shared and sticky folder", 01777,
          [&] {
              return WriteFile(current);
          },
          "its folder may be written by other users" },
        { "folder its group may write", 0775,
          [&] {
              return WriteFile(current);
          },
          "its folder may be written by other users" },
        { "a link", 0755,
          [&] {
              return QFile::link(secret, current);
          },
          "the file is a link" },
        { "a FIFO", 0755,
          [&] {
              return ::mkfifo(QFile::encodeName(current).constData(), 0666) == 0;
          },
          "the file is not a regular file" },
        { "a file others may write", 0755,
          [&] {
              return WriteFile(current) && ::chmod(QFile::encodeName(current).constData(), 0666) == 0;
          },
          "the file may be written by other users" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before planted. For a link this removes the link itself and leaves
        // root-only.cfg alone. It works after each of the modes used, since all of them keep write
        // permission for the owner.
        QFile::remove(current);
        ASSERT_TRUE(c.plant());
        // Set by chmod after planting, because the permissions of a newly made folder are cut by
        // the umask, while chmod sets exactly the bits given, including the sticky one.
        ASSERT_EQ(::chmod(QFile::encodeName(Path("current")).constData(), c.currentMode), 0);
        std::vector<std::string> skipped;
        const std::string found = FileSystem::FindOwnFileInSearchPaths(name, skipped);
        if (!c.why) {
            EXPECT_EQ(found, Std(current));
            EXPECT_TRUE(skipped.empty());
            continue;
        }
        EXPECT_EQ(found, "");
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0], Std(current) + " - " + c.why);
        // The search goes on past it.
        ASSERT_TRUE(WriteFile(InApplicationFolder()));
        // Emptied so that the check below speaks for this search alone and not for the refusal
        // just tested.
        skipped.clear();
        EXPECT_EQ(FileSystem::FindOwnFileInSearchPaths(name, skipped),
                  FileSystem::GetApplicationDirectory() + "/" + name);
        EXPECT_TRUE(skipped.empty()) << "the application folder comes first";
        // Without this copy only the home folder can supply the file. Both copies are gone before
        // the next row, which again needs the planted entry to be the only candidate.
        QFile::remove(InApplicationFolder());
        ASSERT_TRUE(WriteFile(Path("home/" + QString::fromStdString(name))));
        EXPECT_EQ(FileSystem::FindOwnFileInSearchPaths(name, skipped), StdPath("home") + "/" + name);
        QFile::remove(Path("home/" + QString::fromStdString(name)));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(Path("current")).constData(), 0755), 0);
    QFile::remove(current);
}

TEST_F(FindFileTest, NameIsAlwaysLookedForInsideTheFolders)
{
    ASSERT_TRUE(WriteFile(Path("absolute.cfg")));
    // An absolute name is not taken as it stands, so an existing file outside the search folders
    // stays unfound. PathContainsAtLeastOneOf differs here: there an absolute name replaces the
    // path.
    EXPECT_EQ(FileSystem::FindFileInSearchPaths(StdPath("absolute.cfg")), "");
}

TEST_F(FindFileTest, VolumeRootsAreLookedAtOnlyInWindowsPE)
{
    ASSERT_TRUE(WriteFile(Path("home/" + QString::fromStdString(name))));
    // The stick holds a matching file, but this machine is not described as Windows PE, so the
    // copy at home must be found and nothing logged. In StartMediumTest, which sets winpe, the
    // roots are tried before the home folder.
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/E/") + QString::fromStdString(name), "stick"));
    EXPECT_EQ(FileSystem::FindFileInSearchPaths(name), StdPath("home") + "/" + name);
    EXPECT_TRUE(log.Warnings().empty());
}

// In Windows PE the disks offered for erasure are mounted beside the boot stick: a
// steering file on one of their volumes is passed over, with why, and only the medium the
// program was started from (here the stick Windows PE booted from, both of its volumes)
// may hold one.
class StartMediumTest : public FindFileTest {
protected:
    // The base set-up has to come first, as it makes the file name and the home folder used here.
    // Disk 0 carries D, and disk 1, the stick, carries E and F. C gets a file but no partition,
    // which makes it a letter without a known disk. With a copy in each root and one at home, the
    // test decides through the boot source alone which of them may be used.
    void SetUp() override
    {
        FindFileTest::SetUp();
        // The numbers passed in keep the volumes of the stick apart: E starts at 1 << 20 and is 8
        // << 20 long, so it ends at 9 << 20, before F starts at 10 << 20. F ends at 18 << 20,
        // within the disk's size of 32 << 20.
        const auto partition = [](qint64 offset, const char* guid, const char* letter) {
            return QJsonObject { { "offset", offset },
                                 { "length", 8 << 20 },
                                 { "volumeGuid", guid },
                                 { "letters", QJsonArray { letter } },
                                 { "fileSystem", "NTFS" } };
        };
        const auto drive = [](int number, const char* serial, QJsonArray partitions) {
            return QJsonObject { { "number", number },      { "personality", "ata" },
                                 { "bus", "sata" },         { "vendor", "Test" },
                                 { "model", "Disk" },       { "serial", serial },
                                 { "firmware", "1.0" },     { "sizeBytes", 32 << 20 },
                                 { "partitions", partitions } };
        };
        const QJsonArray drives {
            drive(0, "INTERNAL", { partition(1 << 20, "{5eed0000-1111-4222-8333-00000000000d}", "D") }),
            drive(1, "STICK",
                  { partition(1 << 20, "{5eed0000-1111-4222-8333-00000000000e}", "E"),
                    partition(10 << 20, "{5eed0000-1111-4222-8333-00000000000f}", "F") }),
        };
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives.json"),
                                      QJsonDocument(QJsonObject { { "drives", drives } }).toJson()));
        machine.SetDescription(QJsonObject { { "winpe", true } });
        for (const char* letter : { "C", "D", "E", "F" })
            ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/%1/").arg(QLatin1String(letter))
                                              + QString::fromStdString(name),
                                          letter));
        ASSERT_TRUE(WriteFile(Path("home/" + QString::fromStdString(name))));
    }
    void SetBootSource(const char* drive)
    {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control", 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::string value(drive);
        ASSERT_EQ(::RegSetValueExA(key, "PEBootRamdiskSourceDrive", 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        ::RegCloseKey(key);
    }
    // Only the end of the message; the tests put the path in front of it. For D the whole reads
    // D:/, the file name, and then that it lies on D:.
    static std::string Off(char letter)
    {
        return std::string(" - it lies on ") + letter + ":, not on the medium the program was started from";
    }
};

TEST_F(StartMediumTest, OnlyTheStartMediumSteers)
{
    // Started from no disk's volume and with no boot drive recorded: no volume root counts.
    std::vector<std::string> skipped;
    EXPECT_EQ(FileSystem::FindOwnFileInSearchPaths(name, skipped), StdPath("home") + "/" + name);
    // Compared as a whole with the list returned, so the order of the letters counts, and a root
    // that is left out or named twice fails as well.
    const std::vector<std::string> offMedium { "C:/" + name + Off('C'), "D:/" + name + Off('D'),
                                               "E:/" + name + Off('E'), "F:/" + name + Off('F') };
    EXPECT_EQ(skipped, offMedium);
    // This search gives its caller no list of what it passed over, so the same reason is looked
    // for in the log.
    EXPECT_EQ(FileSystem::FindFileInSearchPaths(name), StdPath("home") + "/" + name);
    EXPECT_TRUE(log.Contains("Passed over D:/" + name + Off('D')));

    // Booted from the stick: its volumes count, the internal disk's and a bare letter's not.
    SetBootSource("E:\\");
    skipped.clear();
    // F is not among the refusals: C and D are turned down, then E is accepted and ends the
    // search.
    EXPECT_EQ(FileSystem::FindOwnFileInSearchPaths(name, skipped), "E:/" + name);
    EXPECT_EQ(skipped, (std::vector<std::string> { offMedium[0], offMedium[1] }));
    // With the copy on E gone, the search moves on to F. Only E: was recorded as the boot source,
    // yet F counts too, because it lies on the same disk: the medium is the whole disk and not one
    // volume.
    QFile::remove(machine.Path(QStringLiteral("drives/E/") + QString::fromStdString(name)));
    skipped.clear();
    EXPECT_EQ(FileSystem::FindOwnFileInSearchPaths(name, skipped), "F:/" + name) << "the stick's other volume";
    EXPECT_EQ(FileSystem::FindFileInSearchPaths(name), "F:/" + name);
}

TEST_F(StartMediumTest, AFolderOnAnErasedDiskIsNoneOfTheProgramsOwn)
{
    // The current folder on the internal disk's volume, HOME without the file.
    QFile::remove(Path("home/" + QString::fromStdString(name)));
    QFile::remove(machine.Path(QStringLiteral("drives/D/") + QString::fromStdString(name)));
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/D/work/") + QString::fromStdString(name), "planted"));
    // This is a native path inside the machine's folder and carries no drive letter. The refusal
    // must still name D, so the volume has to be worked out from where the folder lies.
    ASSERT_TRUE(QDir::setCurrent(machine.Path(QStringLiteral("drives/D/work"))));
    std::vector<std::string> skipped;
    EXPECT_EQ(FileSystem::FindOwnFileInSearchPaths(name, skipped), "");
    // ASSERT, because back() needs at least one entry. The current folder is searched last, so its
    // refusal is the last in the list; the copies left on C, E and F are refused too, as no boot
    // source is set in this test.
    ASSERT_FALSE(skipped.empty());
    EXPECT_EQ(skipped.back(), FileSystem::GetWorkingDirectory() + "/" + name + Off('D'));
    EXPECT_EQ(FileSystem::FindFileInSearchPaths(name), "");
}

TEST_F(FileSystemTest, AvailableMountPointIsTheHighestFreeLetter)
{
    EXPECT_EQ(FileSystem::GetAvailableMountPoint(), "Z:\\");
    // A letter can be taken in two ways, and both must count: by a folder below the machine's
    // drives, as here for Z, and by an attachment in the path map, as below for Y. Each one moves
    // the answer down by one letter.
    ASSERT_TRUE(QDir().mkpath(machine.Path(QStringLiteral("drives/Z"))));
    EXPECT_EQ(FileSystem::GetAvailableMountPoint(), "Y:\\");
    winapi::PathMap::AttachDriveLetter(QLatin1Char('Y'), dir.path());
    EXPECT_EQ(FileSystem::GetAvailableMountPoint(), "X:\\");
    // Detached before the fixture deletes the directory that the letter points at.
    winapi::PathMap::DetachDriveLetter(QLatin1Char('Y'));
}

TEST_F(FileSystemTest, AllLettersInUseLeaveNoMountPoint)
{
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        ASSERT_TRUE(QDir().mkpath(machine.Path(QStringLiteral("drives/") + QLatin1Char(letter))));
    // Having no free letter is told by an empty string and one debug line, not by a warning. The
    // debug line is counted before the mount call below can add to the log.
    EXPECT_EQ(FileSystem::GetAvailableMountPoint(), "");
    EXPECT_TRUE(log.Contains("Failed to find available mount point - all drive letters in use"));
    EXPECT_EQ(log.Messages(QtDebugMsg).size(), 1u);

    NetworkShareConfig config { "", "127.0.0.1", "qmuser", "secret", "", "reports" };
    // The call finds no letter either, and the mount is refused for its empty mount point: one
    // warning, an error code, and a config whose mount point stays empty.
    EXPECT_EQ(FileSystem::MountNetworkShareOnAvailableMountPoint(config, false, false), ErrorCode::Unknown);
    EXPECT_EQ(config.MountPoint, "");
    EXPECT_EQ(log.Warnings(), std::vector<std::string> { "MountNetworkShare: Empty mount point provided" });
}

TEST_F(FileSystemTest, MountPointIsCheckedBeforeAnyConnection)
{
    struct Case {
        std::string mountPoint;
        std::string warning;
    };
    const Case cases[] = {
        { "", "MountNetworkShare: Empty mount point provided" },
        { "y:\\", "MountNetworkShare: Invalid drive letter: y:" },
        { "1:", "MountNetworkShare: Invalid drive letter: 1:" },
    };
    for (const Case& c : cases) {
        // A capture for each row holds that row's messages alone, so the comparison can demand
        // exactly one warning.
        LogCapture caseLog;
        NetworkShareConfig config { c.mountPoint, "127.0.0.1", "qmuser", "secret", "", "reports" };
        EXPECT_EQ(FileSystem::MountNetworkShare(config), ErrorCode::Unknown);
        EXPECT_EQ(caseLog.Warnings(), std::vector<std::string> { c.warning });
    }
    // Checked once after the loop, so that it covers all rows: no refused mount point may leave an
    // event on the machine.
    EXPECT_TRUE(machine.Events().isEmpty());
}

TEST_F(FileSystemTest, RemoteNameAndUserNameAreBuiltFromTheConfig)
{
    // A host that cannot be resolved ends in the catch-all warning, which names the
    // remote name and the user name that were passed.
    struct Case {
        NetworkShareConfig config;
        std::string warning;
    };
    const Case cases[] = {
        { { "Y:\\", "srv.invalid", "", "", "", "/share/sub" },
          "53 Drive: Y: Path: \\\\srv.invalid\\share\\sub User: null" },
        { { "Y:", "srv.invalid", "op", "pw", "CORP", "reports/erasures" },
          "53 Drive: Y: Path: \\\\srv.invalid\\reports\\erasures User: CORP\\op" },
        { { "Y", "srv.invalid", "", "pw", "CORP", "\\share" }, "53 Drive: Y: Path: \\\\srv.invalid\\share User: null" },
        { { "Y:\\", "srv.invalid", "op", "", "", "" }, "Network path not found. Path: \\\\srv.invalid" },
    };
    for (const Case& c : cases) {
        LogCapture caseLog;
        EXPECT_EQ(FileSystem::MountNetworkShare(c.config, true, false), ErrorCode::Unknown);
        EXPECT_EQ(caseLog.Warnings(), std::vector<std::string> { c.warning });
    }
}

TEST_F(FileSystemTest, UnmountChecksTheMountPoint)
{
    struct Case {
        std::string mountPoint;
        std::string warning;
    };
    const Case cases[] = {
        { "", "UnmountNetworkShare: Empty mount point provided" },
        { "q:", "UnmountNetworkShare: Invalid drive letter: q:" },
        { "Q:\\", "WNetCancelConnection2A failed with error: 2250" },
    };
    for (const Case& c : cases) {
        LogCapture caseLog;
        NetworkShareConfig config { c.mountPoint, "127.0.0.1", "", "", "", "reports" };
        EXPECT_EQ(FileSystem::UnmountNetworkShare(config, false), ErrorCode::Unknown);
        // A failed unmount must leave the mount point as it was; a successful one empties it, as
        // the test of the mounted share shows.
        EXPECT_EQ(config.MountPoint, c.mountPoint);
        EXPECT_EQ(caseLog.Warnings(), std::vector<std::string> { c.warning });
    }
}

// A USB stick in the machine's drives.json whose one volume has no drive letter yet.
class ReportingVolumeTest : public FileSystemTest {
protected:
    static constexpr const char* Guid = "{5eed0000-1111-4222-8333-000000000001}";

    // The list of letters is empty, so the volume can be reached only by its GUID name until a
    // test mounts it. The machine was built before drives.json was written, so Reload has to come
    // after the write.
    void SetUp() override
    {
        const QJsonObject partition { { "offset", 1 << 20 },
                                      { "length", 16 << 20 },
                                      { "volumeGuid", Guid },
                                      { "letters", QJsonArray {} },
                                      { "fileSystem", "FAT32" } };
        const QJsonObject stick { { "number", 1 },
                                  { "personality", "usb-generic" },
                                  { "bus", "usb" },
                                  { "vendor", "Test" },
                                  { "model", "Stick" },
                                  { "serial", "USB1" },
                                  { "firmware", "1.0" },
                                  { "sizeBytes", 32 << 20 },
                                  { "removable", true },
                                  { "parentId", "usb\\VID_1234&PID_5678\\USB1" },
                                  { "partitions", QJsonArray { partition } } };
        const QJsonObject drives { { "speedFactor", 1.0 }, { "drives", QJsonArray { stick } } };
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives.json"), QJsonDocument(drives).toJson()));
        winapi::Machine::Reload();
    }
    // Gives the name without a closing backslash; a test that needs the other form adds it.
    static std::string VolumeName() { return std::string("\\\\?\\Volume") + Guid; }
};

TEST_F(ReportingVolumeTest, VolumeGetsADriveLetterAndLosesItAgain)
{
    // The volume name must work with and without its closing backslash. The second round uses R:
    // again, so it also depends on the first having given the letter back.
    for (const std::string& name : { VolumeName(), VolumeName() + "\\" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FileSystem::MountReportingVolume("R:\\", name), ErrorCode::Success);
        // R: is taken now, but it lies below Z:, which is still the highest free letter.
        EXPECT_EQ(FileSystem::GetAvailableMountPoint(), "Z:\\");
        EXPECT_TRUE(FileSystem::CreateDirectories("R:\\Reports"));
        EXPECT_TRUE(FileSystem::Exists("R:\\Reports"));
        EXPECT_EQ(FileSystem::DeleteMountPoint("R:\\"), ErrorCode::Success);
        EXPECT_FALSE(FileSystem::Exists("R:\\Reports"));
    }
    EXPECT_TRUE(log.Warnings().empty());
}

TEST_F(ReportingVolumeTest, FailuresAreReportingErrors)
{
    // Refused are an unknown volume, a mount point without its closing backslash, R: for R:\, and
    // the removal of a letter that is not mounted. The removal comes last and so also shows that
    // neither failed mount left R: behind. These errors are told by the returned code alone, hence
    // no warnings at the end.
    EXPECT_EQ(FileSystem::MountReportingVolume("R:\\", "\\\\?\\Volume{00000000-0000-4000-8000-000000000000}"),
              ErrorCode::ReportingError);
    EXPECT_EQ(FileSystem::MountReportingVolume("R:", VolumeName()), ErrorCode::ReportingError);
    EXPECT_EQ(FileSystem::DeleteMountPoint("R:\\"), ErrorCode::ReportingError);
    EXPECT_EQ(Common::DataStructs::ErrorCodeToString(ErrorCode::ReportingError),
              "Error encountered during reporting attempt");
    EXPECT_EQ(Common::DataStructs::ErrorCodeToString(ErrorCode::Unknown), "Unknown");
    EXPECT_EQ(Common::DataStructs::ErrorCodeToString(ErrorCode::Success), "Success");
    EXPECT_TRUE(log.Warnings().empty());
}

// Against a real Samba server on 127.0.0.1.
class ShareTest : public FileSystemTest {
protected:
    // One server serves the whole suite. If it cannot start, the reason is stored and not
    // asserted, so the tests are skipped where Samba is missing. FUSE is asked about only once the
    // server runs, and its lack is kept apart, because it stops only the tests that really mount.
    static void SetUpTestSuite()
    {
        server = std::make_unique<SambaServer>();
        if (!server->Start())
            skipReason = "Samba server unavailable: " + Std(server->Error());
        else if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty())
            fuseSkipReason = "FUSE unavailable: " + Std(fuse);
    }
    static void TearDownTestSuite() { server.reset(); }
    // A skip in SetUp keeps the test body from running, so the tests may use server without
    // checking it again.
    void SetUp() override
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
    }
    // Runs even when an ASSERT has ended the test early, so a connection it left open does not
    // hold its letter in the next test.
    void TearDown() override { winapi::net::NetConnections::Instance().CancelAll(); }

    // The fields are filled by position: mount point, server, user, password, domain, directory.
    // An empty mount point makes a config for the call that picks a letter itself.
    static NetworkShareConfig Config(std::string mountPoint = "Y:\\")
    {
        return { std::move(mountPoint), SambaServer::Address, SambaServer::User, SambaServer::Password, "",
                 SambaServer::Share };
    }

    static inline std::unique_ptr<SambaServer> server;
    static inline std::string skipReason;
    // Mounting needs FUSE; the failure paths are decided before any mount.
    static inline std::string fuseSkipReason;
};

TEST_F(ShareTest, MountedShareIsReachableThroughItsDriveUntilUnmounted)
{
    SKIP_WITHOUT_FUSE();
    // Written straight into the folder that the server shares, so finding it under Y: shows that
    // the drive really leads to the server. The report goes the other way: it is copied to Y: and
    // read back from the server's folder.
    ASSERT_TRUE(WriteFile(QDir(server->SharePath()).filePath(QStringLiteral("served.txt")), "from server"));
    NetworkShareConfig config = Config();
    ASSERT_EQ(FileSystem::MountNetworkShare(config), ErrorCode::Success);

    EXPECT_TRUE(FileSystem::Exists("Y:\\served.txt"));
    EXPECT_TRUE(FileSystem::CreateDirectories("Y:\\Reports\\2026"));
    ASSERT_TRUE(WriteFile(Path("report.xml"), "<report/>"));
    EXPECT_TRUE(FileSystem::Copy(StdPath("report.xml"), "Y:\\Reports\\2026\\report.xml"));
    EXPECT_EQ(ReadFile(QDir(server->SharePath()).filePath(QStringLiteral("Reports/2026/report.xml"))),
              QByteArray("<report/>"));
    EXPECT_EQ(FileSystem::GetUniqueFilePath("Y:\\Reports\\2026\\report", "xml"), "Y:\\Reports\\2026\\report-1.xml");

    EXPECT_EQ(FileSystem::UnmountNetworkShare(config, false), ErrorCode::Success);
    // The emptied mount point is what stops the second unmount below: it ends at the check for an
    // empty mount point and does not reach the network.
    EXPECT_EQ(config.MountPoint, "");
    EXPECT_FALSE(FileSystem::Exists("Y:\\served.txt"));

    LogCapture again;
    EXPECT_EQ(FileSystem::UnmountNetworkShare(config, false), ErrorCode::Unknown);
    EXPECT_EQ(again.Warnings(), std::vector<std::string> { "UnmountNetworkShare: Empty mount point provided" });
}

TEST_F(ShareTest, EveryFailureRowHasItsWarning)
{
    // Whatever holds a letter makes it taken.
    winapi::PathMap::AttachDriveLetter(QLatin1Char('X'), dir.path());

    // Returns a changed copy of the config that can be mounted, so each row differs from it only
    // in the fields its lambda sets, and the expected failure comes from those.
    auto with = [](std::function<void(NetworkShareConfig&)> change) {
        NetworkShareConfig config = Config();
        change(config);
        return config;
    };
    struct Case {
        const char* name;
        NetworkShareConfig config;
        std::string warning;
    };
    // User names appear in the form that was passed on: qmuser alone, QMTEST\qmuser with a domain,
    // null when the user is empty. A wrong password and a share closed to the user are told apart,
    // as a failed logon and as denied access. The row for X: relies on the letter attached at the
    // top of the test.
    const Case cases[] = {
        { "wrong password", with([](auto& c) {
              c.Password = "wrong";
          }),
          "Logon failure. Invalid credentials for user: qmuser" },
        { "domain user with wrong password", with([](auto& c) {
              c.Domain = SambaServer::Workgroup;
              c.Password = "wrong";
          }),
          "Logon failure. Invalid credentials for user: QMTEST\\qmuser" },
        { "unknown share", with([](auto& c) {
              c.Directory = "no-such-share";
          }),
          "Network path not found. Path: \\\\127.0.0.1\\no-such-share" },
        { "restricted share", with([](auto& c) {
              c.Directory = SambaServer::RestrictedShare;
          }),
          "Access denied. Check credentials for user: qmuser" },
        { "no user on a user's share", with([](auto& c) {
              c.User.clear();
              c.Password.clear();
          }),
          "Access denied. Check credentials for user: null" },
        { "drive already assigned", with([](auto& c) {
              c.MountPoint = "X:\\";
          }),
          "Drive letter already assigned. Drive: X:" },
        { "unreachable server", with([](auto& c) {
              c.Server = SambaServer::UnreachableAddress;
          }),
          "Network unreachable. Check network connectivity to: 192.0.2.1" },
        { "SMB service down", with([](auto& c) {
              c.Server = SambaServer::DownAddress;
          }),
          "RPC server unavailable. Network service may be down. Path: \\\\127.0.0.2\\reports" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.config.Server == SambaServer::UnreachableAddress && !SambaServer::InPrivateNetwork())
            continue; // only the private network namespace has an address without a route
        LogCapture caseLog;
        EXPECT_EQ(FileSystem::MountNetworkShare(c.config), ErrorCode::Unknown);
        EXPECT_EQ(caseLog.Warnings(), std::vector<std::string> { c.warning });
        // Contains looks at messages of every severity, so the password may not turn up in a debug
        // line either.
        EXPECT_FALSE(caseLog.Contains(SambaServer::Password));
    }
    // Y: is the letter of the rows that do not set their own, and no failed mount may leave it
    // attached.
    EXPECT_TRUE(winapi::PathMap::AttachedDriveLetter(QLatin1Char('Y')).isEmpty());
    winapi::PathMap::DetachDriveLetter(QLatin1Char('X'));
}

TEST_F(ShareTest, ConcurrentCallersGetDistinctLetters)
{
    SKIP_WITHOUT_FUSE();
    constexpr int callers = 4;
    // Both vectors get their full size before the first thread starts, and each thread touches
    // only the elements of its own index, so they need no lock.
    std::vector<NetworkShareConfig> configs(callers, Config(""));
    std::vector<ErrorCode> results(callers, ErrorCode::Unknown);
    std::vector<std::thread> threads;
    // The index is captured by value: a reference would change under a running thread as the loop
    // goes on.
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            results[i] = FileSystem::MountNetworkShareOnAvailableMountPoint(configs[i], false, false);
        });
    for (std::thread& thread : threads)
        thread.join();

    std::set<std::string> letters;
    for (int i = 0; i < callers; ++i) {
        EXPECT_EQ(results[i], ErrorCode::Success);
        letters.insert(configs[i].MountPoint);
    }
    // Four callers must take the four highest letters, whichever thread gets which. If two were
    // given the same letter, the set would hold only three and the comparison would fail. Finding
    // a free letter and taking it therefore has to be one step for callers on different threads.
    EXPECT_EQ(letters, (std::set<std::string> { "W:\\", "X:\\", "Y:\\", "Z:\\" }));
    for (NetworkShareConfig& config : configs)
        EXPECT_EQ(FileSystem::UnmountNetworkShare(config, false), ErrorCode::Success);
}

} // namespace
