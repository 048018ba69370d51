#include "builder/services/FileUtilities.h"

#include "winapi/base/Types.h"
#include "winapi/files/FileAttributes.h"

#include "support/LogCapture.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A native tree of files in a temporary folder.
class Tree {
public:
    QString Path(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
    }
    void Write(const QString& relative, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(Path(relative)).absolutePath());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray Read(const QString& relative) const
    {
        QFile file(Path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    bool Exists(const QString& relative) const { return QFileInfo::exists(Path(relative)); }

private:
    QTemporaryDir m_dir;
};

DWORD Attributes(const QString& path)
{
    return GetFileAttributesW(path.toStdWString().c_str());
}

} // namespace

TEST(FileUtilities, LongPathForms)
{
    TestMachine machine;
    QDir().mkpath(machine.Path("drives/C/Work"));
    const QString previous = QDir::currentPath();
    struct Case {
        QString path;
        QString longPath;
    };
    const Case cases[] = {
        { "", "" },
        { "\\\\?\\C:\\Already\\long", "\\\\?\\C:\\Already\\long" },
        { "\\\\?\\unchanged/as/written", "\\\\?\\unchanged/as/written" },
        { "C:\\Windows\\System32", "\\\\?\\C:\\Windows\\System32" },
        { "C:/Windows/System32/", "\\\\?\\C:\\Windows\\System32\\" },
        { "\\\\server\\share\\dir\\file.wim", "\\\\?\\UNC\\server\\share\\dir\\file.wim" },
        { "//server/share/dir", "\\\\?\\UNC\\server\\share\\dir" },
        { "/tmp/native/boot.wim", "/tmp/native/boot.wim" },
        // Relative to the current folder, which lies in drive C here.
        { "media\\sources\\boot.wim", "\\\\?\\C:\\Work\\media\\sources\\boot.wim" },
        { "./media/../boot.wim", "\\\\?\\C:\\Work\\boot.wim" },
    };
    ASSERT_TRUE(QDir::setCurrent(machine.Path("drives/C/Work")));
    for (const Case& c : cases)
        EXPECT_EQ(toLongPath(c.path), c.longPath) << c.path.toStdString();
    // Outside the machine's drives a relative path becomes a native absolute one.
    QTemporaryDir outside;
    ASSERT_TRUE(QDir::setCurrent(outside.path()));
    EXPECT_EQ(toLongPath("media\\boot.wim"), QDir(outside.path()).canonicalPath() + "/media/boot.wim");
    QDir::setCurrent(previous);
}

TEST(FileUtilities, FileCopyEdgeCases)
{
    struct Case {
        const char* name;
        // Prepares the tree; returns the arguments.
        std::function<void(const Tree&)> prepare;
        QString source;
        QString destination;
        bool overwrite;
        bool createFolder;
        qint32 code;
        QString detail;
        QString log;
        // The destination's content afterwards; not looked at when null.
        QByteArray content;
    };
    const Case cases[] = {
        { "missing source, before the destination is looked at", [](const Tree&) {}, "missing.txt",
          "no/such/folder/out.txt", true, false, 11, "missing.txt", "fileCopy - file does not exist: ", "<missing>" },
        { "folder as source",
          [](const Tree& t) {
              QDir().mkpath(t.Path("folder"));
          },
          "folder", "out.txt", true, true, 10, "folder", "fileCopy - file is not of type 'file': ", "<missing>" },
        { "existing destination kept without overwrite",
          [](const Tree& t) {
              t.Write("in.txt", "new");
              t.Write("out.txt", "old");
          },
          "in.txt", "out.txt", false, true, 0, "", "", "old" },
        { "existing destination replaced with overwrite",
          [](const Tree& t) {
              t.Write("in.txt", "new");
              t.Write("out.txt", "old");
          },
          "in.txt", "out.txt", true, true, 0, "", "", "new" },
        { "read-only destination replaced",
          [](const Tree& t) {
              t.Write("in.txt", "new");
              t.Write("out.txt", "old");
              QFile::setPermissions(t.Path("out.txt"), QFile::ReadOwner);
          },
          "in.txt", "out.txt", true, true, 0, "", "", "new" },
        { "missing folder without create folder",
          [](const Tree& t) {
              t.Write("in.txt", "new");
          },
          "in.txt", "sub/out.txt", true, false, 15, "in.txt", "fileCopy - failed to copy file from: ", "<missing>" },
        { "missing folders made",
          [](const Tree& t) {
              t.Write("in.txt", "new");
          },
          "in.txt", "a/b/c/out.txt", true, true, 0, "", "", "new" },
        { "a file where the folder should be",
          [](const Tree& t) {
              t.Write("in.txt", "new");
              t.Write("a", "file");
          },
          "in.txt", "a/b/out.txt", true, true, 9, "a/b",
          "fileCopy - failed to create destination directory: ", "<missing>" },
        { "a folder where the file should be",
          [](const Tree& t) {
              t.Write("in.txt", "new");
              QDir().mkpath(t.Path("out.txt"));
          },
          "in.txt", "out.txt", true, true, 16, "out.txt", "fileCopy - failed to overwrite file:", QByteArray() },
    };
    for (const Case& c : cases) {
        Tree tree;
        c.prepare(tree);
        LogCapture log;
        const auto resolved = [&](const QString& relative) {
            return relative.isEmpty() ? QString() : tree.Path(relative);
        };
        const ErrorStatus status = fileCopy(tree.Path(c.source), tree.Path(c.destination), c.overwrite, c.createFolder);
        EXPECT_EQ(status.code, c.code) << c.name;
        EXPECT_EQ(status.detail, resolved(c.detail)) << c.name;
        if (!c.log.isEmpty()) {
            EXPECT_TRUE(log.Contains(c.log)) << c.name;
        }
        if (!c.content.isNull()) {
            EXPECT_EQ(tree.Read(c.destination), c.content) << c.name;
        }
    }
}

TEST(FileUtilities, AFileCopiedOntoItselfSurvives)
{
    TestMachine machine;
    machine.WriteFile("drives/C/Image/boot.wim", "the only copy");
    const QString native = machine.Path("drives/C/Image/boot.wim");
    // The same file in every form the builder may meet it.
    const QString forms[] = { "C:\\Image\\boot.wim", "c:/image/BOOT.WIM", "\\\\?\\C:\\Image\\boot.wim", native };
    for (const QString& destination : forms) {
        LogCapture log;
        const ErrorStatus copied = fileCopy("C:\\Image\\boot.wim", destination, true, true);
        EXPECT_EQ(copied.code, 15) << destination.toStdString();
        EXPECT_EQ(copied.detail, "C:\\Image\\boot.wim");
        EXPECT_TRUE(log.Contains("fileCopy - source and destination are the same file:"));
        const ErrorStatus privileged = fileCopyPrivileged("C:\\Image\\boot.wim", destination, true);
        EXPECT_EQ(privileged.code, 15) << destination.toStdString();
        EXPECT_EQ(machine.ReadFile("drives/C/Image/boot.wim"), "the only copy");
    }
}

TEST(FileUtilities, DirectoryCopyEdgeCases)
{
    Tree tree;
    tree.Write("src/a.inf", "a");
    tree.Write("src/B.INF", "b");
    tree.Write("src/readme.txt", "r");
    tree.Write("src/.hidden.inf", "h");
    tree.Write("src/sub/c.inf", "c");
    tree.Write("src/sub/deeper/d.sys", "d");
    tree.Write("src/.git/e.inf", "e");
    QDir().mkpath(tree.Path("src/empty"));
    tree.Write("dst/a.inf", "old");

    ASSERT_EQ(directoryCopy(tree.Path("src"), tree.Path("dst"), { "*.inf" }).code, 0);
    EXPECT_EQ(tree.Read("dst/a.inf"), "a");
    EXPECT_EQ(tree.Read("dst/B.INF"), "b");
    EXPECT_EQ(tree.Read("dst/sub/c.inf"), "c");
    for (const char* left : { "dst/readme.txt", "dst/.hidden.inf", "dst/.git", "dst/empty", "dst/sub/deeper" })
        EXPECT_FALSE(tree.Exists(left)) << left;

    // Nothing passes the filters: success, and no folder made.
    ASSERT_EQ(directoryCopy(tree.Path("src"), tree.Path("none"), { "*.cab" }).code, 0);
    EXPECT_FALSE(tree.Exists("none"));

    // Every file without filters; the first failure comes back unchanged.
    ASSERT_EQ(directoryCopy(tree.Path("src"), tree.Path("all"), {}).code, 0);
    EXPECT_EQ(tree.Read("all/sub/deeper/d.sys"), "d");
    QDir().mkpath(tree.Path("blocked/sub/c.inf"));
    LogCapture log;
    const ErrorStatus blocked = directoryCopy(tree.Path("src"), tree.Path("blocked"), { "*.inf" });
    EXPECT_EQ(blocked.code, 16);
    EXPECT_TRUE(log.Contains("directoryCopy - failed to copy directory from"));

    const ErrorStatus missing = directoryCopy(tree.Path("nothing"), tree.Path("dst"), {});
    EXPECT_EQ(missing.code, 8);
    EXPECT_EQ(missing.detail, tree.Path("nothing"));
}

TEST(FileUtilities, PrivilegedCopy)
{
    TestMachine machine;
    QByteArray data(600 * 1024 + 17, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    machine.WriteFile("drives/C/Windows/System32/bthprops.cpl", data);
    machine.WriteFile("drives/C/Windows/System32/empty.dll", "");
    machine.WriteFile("drives/X/Windows/System32/kept.dll", "kept");

    EXPECT_EQ(
        fileCopyPrivileged("C:\\Windows\\System32\\bthprops.cpl", "X:\\Windows\\System32\\bthprops.cpl", false).code,
        0);
    EXPECT_EQ(machine.ReadFile("drives/X/Windows/System32/bthprops.cpl"), data);
    EXPECT_EQ(fileCopyPrivileged("C:\\Windows\\System32\\empty.dll", "X:\\Windows\\System32\\empty.dll", true).code, 0);
    EXPECT_TRUE(QFileInfo(machine.Path("drives/X/Windows/System32/empty.dll")).isFile());
    EXPECT_EQ(machine.ReadFile("drives/X/Windows/System32/empty.dll"), "");
    EXPECT_EQ(fileCopyPrivileged("C:\\Windows\\System32\\empty.dll", "X:\\Windows\\System32\\kept.dll", false).code, 0);
    EXPECT_EQ(machine.ReadFile("drives/X/Windows/System32/kept.dll"), "kept");
    // Over an existing file with overwrite: replaced whole, not merged.
    EXPECT_EQ(fileCopyPrivileged("C:\\Windows\\System32\\empty.dll", "X:\\Windows\\System32\\kept.dll", true).code, 0);
    EXPECT_EQ(machine.ReadFile("drives/X/Windows/System32/kept.dll"), "");

    LogCapture log;
    const ErrorStatus missing = fileCopyPrivileged("C:\\Windows\\System32\\none.dll", "X:\\none.dll", true);
    EXPECT_EQ(missing.code, 11);
    EXPECT_EQ(missing.detail, "C:\\Windows\\System32\\none.dll");
    EXPECT_TRUE(log.Contains("fileCopyPrivileged - failed to open source:"));
    const ErrorStatus noFolder = fileCopyPrivileged("C:\\Windows\\System32\\empty.dll", "X:\\No\\Such\\a.dll", true);
    EXPECT_EQ(noFolder.code, 15);
    EXPECT_TRUE(log.Contains("fileCopyPrivileged - failed to create destination:"));
}

TEST(FileUtilities, PrivilegeWithheldByTheMachine)
{
    TestMachine machine(QJsonObject { { "withheldPrivileges", QJsonArray { "SeRestorePrivilege" } } });
    machine.WriteFile("drives/C/Windows/System32/a.dll", "a");
    machine.WriteFile("drives/X/b.dll", "b");
    LogCapture log;
    const ErrorStatus status = fileCopyPrivileged("C:\\Windows\\System32\\a.dll", "X:\\a.dll", true);
    EXPECT_EQ(status.code, 15);
    EXPECT_EQ(status.detail, "C:\\Windows\\System32\\a.dll");
    EXPECT_TRUE(log.Contains("fileCopyPrivileged - failed to adjust process privileges"));
    EXPECT_TRUE(log.Contains("Failed to set process privilege state \"SeRestorePrivilege\" true"));
    EXPECT_FALSE(QFile::exists(machine.Path("drives/X/a.dll")));
    // An existing destination without overwrite needs no privilege.
    EXPECT_EQ(fileCopyPrivileged("C:\\Windows\\System32\\a.dll", "X:\\b.dll", false).code, 0);
}

TEST(FileUtilities, RemoveAndCreateFolders)
{
    Tree tree;
    tree.Write("locked.txt", "x");
    QFile::setPermissions(tree.Path("locked.txt"), QFile::ReadOwner);
    QDir().mkpath(tree.Path("folder"));
    tree.Write("blocker", "x");

    EXPECT_EQ(fileRemove(tree.Path("missing.txt")).code, 0);
    EXPECT_EQ(fileRemove(tree.Path("locked.txt")).code, 0);
    EXPECT_FALSE(tree.Exists("locked.txt"));
    LogCapture log;
    const ErrorStatus notAFile = fileRemove(tree.Path("folder"));
    EXPECT_EQ(notAFile.code, 16);
    EXPECT_EQ(notAFile.detail, tree.Path("folder"));
    EXPECT_TRUE(log.Contains("fileRemove - found but failed to remove file:"));

    EXPECT_EQ(createDirectory(tree.Path(), "a\\b\\c").code, 0);
    EXPECT_TRUE(QFileInfo(tree.Path("a/b/c")).isDir());
    EXPECT_EQ(createDirectory(tree.Path(), "a\\b").code, 0);
    EXPECT_EQ(createDirectory("/unused", tree.Path("abs/olute")).code, 0);
    EXPECT_TRUE(QFileInfo(tree.Path("abs/olute")).isDir());
    const ErrorStatus blocked = createDirectory(tree.Path(), "blocker\\sub");
    EXPECT_EQ(blocked.code, 9);
    EXPECT_EQ(blocked.detail, "blocker\\sub");
    EXPECT_TRUE(log.Contains("Unable to create new directory"));
}

TEST(FileUtilities, ClearingAttributesKeepsTheOthers)
{
    TestMachine machine;
    machine.WriteFile("drives/C/Sources/winre.wim", "wim");
    const DWORD all = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(L"C:\\Sources\\winre.wim", all));
    ASSERT_EQ(Attributes("C:\\Sources\\winre.wim"), all);

    EXPECT_EQ(clearFileAttributes("C:\\Sources\\winre.wim", 7).code, 0);
    EXPECT_EQ(Attributes("C:\\Sources\\winre.wim"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(QFileInfo(machine.Path("drives/C/Sources/winre.wim")).permissions() & QFile::WriteOwner);
    EXPECT_EQ(clearFileAttributes("C:\\Sources\\winre.wim", 7).code, 0);

    LogCapture log;
    const ErrorStatus missing = clearFileAttributes("C:\\Sources\\missing.wim", 7);
    EXPECT_EQ(missing.code, 45);
    EXPECT_EQ(missing.detail, "The system cannot find the file specified.\r\n");
    EXPECT_TRUE(log.Contains("GetFileAttributesW failed \"C:\\\\Sources\\\\missing.wim\" 2"));
}

TEST(FileUtilities, LargeFilesAndHiddenOnes)
{
    constexpr quint64 IsoLimit = 0x7FFFFFFF;
    const auto sparse = [](const Tree& tree, const QString& relative, qint64 size) {
        tree.Write(relative, "");
        QFile file(tree.Path(relative));
        ASSERT_TRUE(file.resize(size));
    };
    struct Case {
        const char* file;
        qint64 size;
        bool recursive;
        bool large;
    };
    const Case cases[] = {
        { "boot.wim", 2147483647, true, false },           { "boot.wim", 2147483648, true, true },
        { "sources/install.wim", 2147483648, true, true }, { "sources/install.wim", 2147483648, false, false },
        { ".big.wim", 2147483648, true, false },           { ".cache/big.wim", 2147483648, true, false },
    };
    for (const Case& c : cases) {
        Tree tree;
        tree.Write("small.txt", "x");
        sparse(tree, c.file, c.size);
        EXPECT_EQ(containsLargeFile(tree.Path(), IsoLimit, c.recursive), c.large) << c.file << " " << c.size;
    }
}

TEST(FileUtilities, WorkingFoldersAndTextFiles)
{
    const QString first = makeWorkingFolder();
    const QString second = makeWorkingFolder();
    EXPECT_NE(first, second);
    const QRegularExpression braced("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$");
    for (const QString& folder : { first, second }) {
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_TRUE(QDir::isAbsolutePath(folder));
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(QDir::tempPath()).absolutePath());
        EXPECT_TRUE(braced.match(QFileInfo(folder).fileName()).hasMatch()) << folder.toStdString();
        // The build's copies and mounted image lie below it: no other user may look in.
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.toStdString();
        QDir(folder).removeRecursively();
    }

    Tree tree;
    tree.Write("style.qss", "QWidget { font-family: \"Lato\"; } /* \xc3\xa4 */");
    EXPECT_EQ(readTextFile(tree.Path("style.qss")), QString::fromUtf8("QWidget { font-family: \"Lato\"; } /* ä */"));
    EXPECT_EQ(readTextFile(tree.Path("missing.qss")), "");
}
