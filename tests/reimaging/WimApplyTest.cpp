/*
 * Runs apply_wim_image against a test machine whose drives W: and D: are ordinary folders, and
 * compares what lands on the volume with the tree that was captured. The tests build a tree,
 * capture it into the image folder, call Apply, then check the Result, the progress reports or the
 * log warnings. TMPDIR points into the fixture's own folder, so scratch entries left behind can be
 * seen. A test that needs an empty volume for a further restore has to clear it itself, as SetUp
 * runs once per test. Symbolic links that lead out of the volume are dropped by the restore and
 * named in warnings.
 */
#include "reimaging/WimApply.h"

#include "reimaging/Files.h"
#include "reimaging/Logging.h"

#include "support/SavedEnvironment.h"
#include "support/TestMachine.h"
#include "support/WimImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

using tov::imaging::ProgressInfo;
using tov::imaging::Result;
namespace Code = tov::imaging::ResultCode;

namespace {

// A machine with an empty W: volume and an image folder D:\images; the process's
// temporary folder is the test's own.
class WimApply : public ::testing::Test {
protected:
    // TMPDIR is changed last, once its folder exists. The environment member is constructed before
    // this runs, and TearDown calls its Restore so that the setting does not reach the next test.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Volume()));
        ASSERT_TRUE(QDir().mkpath(machine.Path("drives/D/images")));
        ASSERT_TRUE(QDir().mkpath(Temporary()));
        qputenv("TMPDIR", QFile::encodeName(Temporary()));
    }
    void TearDown() override { environment.Restore(); }

    QString Temporary() const { return scratch.filePath("tmp"); }
    // Hidden and System belong to the filter so that dot files and dangling links count as
    // leftovers too.
    QStringList TemporaryEntries() const
    {
        return QDir(Temporary()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    QString Volume() const { return machine.Path("drives/W"); }
    QString ImageFile(const QString& name) const { return machine.Path("drives/D/images/" + name); }
    QStringList VolumeEntries() const
    {
        return QDir(Volume()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    tov::imaging::RestoreOptions Options(const std::string& name) const
    {
        tov::imaging::RestoreOptions options;
        options.imagesPath = "D:\\images";
        options.imageName = name;
        return options;
    }

    // "win11" has to find win11.wim in the image folder. With the default empty callback the
    // restore runs without asking anyone.
    Result Apply(const std::string& name, const tov::imaging::ProgressCallback& progress = {},
                 const std::wstring& target = L"W:\\")
    {
        return tov::imaging::apply_wim_image(target, Options(name), progress);
    }

    TestMachine machine;
    QTemporaryDir scratch;
    SavedEnvironment environment { "TMPDIR" };
};

} // namespace

TEST_F(WimApply, AppliesTheFirstImage)
{
    const QString first = scratch.filePath("first");
    const QString second = scratch.filePath("second");
    // The second tree is the sample plus one file, so applying the wrong image would show up in
    // Diff as only-in-two.txt. total is held against the byte count of the last report.
    const std::uint64_t total = WimImages::MakeSampleTree(first);
    WimImages::MakeSampleTree(second);
    WimImages::WriteFile(second + "/only-in-two.txt", 10);
    ASSERT_TRUE(WimImages::Capture(first, ImageFile("win11.wim"), "one"));
    ASSERT_TRUE(WimImages::Append(second, ImageFile("win11.wim"), "two"));

    std::vector<ProgressInfo> reports;
    QStringList scratchSeen;
    // The scratch folder is there just while the restore runs, so the callback has to look for it
    // at each report; removeDuplicates leaves one entry per distinct name.
    const Result result = Apply("win11", [&](const ProgressInfo& report) {
        reports.push_back(report);
        scratchSeen.append(TemporaryEntries());
        scratchSeen.removeDuplicates();
        return true;
    });
    ASSERT_EQ(result, Result {}) << result.message << " / " << result.detail;

    // One scratch folder of the API's, in the temporary folder, gone afterwards.
    EXPECT_EQ(scratchSeen.size(), 1) << scratchSeen.join(' ').toStdString();
    EXPECT_EQ(TemporaryEntries(), QStringList {});
    EXPECT_FALSE(QFileInfo::exists(Volume() + "/temp"));
    EXPECT_EQ(WimImages::Diff(first, Volume()), QString());
    // The hard link stays one file with two names.
    EXPECT_EQ(QFileInfo(Volume() + "/Windows/hosts.link").size(), 824);
    QFile applied(Volume() + "/Windows/hosts.link");
    QFile original(first + "/Windows/hosts.link");
    ASSERT_TRUE(applied.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(applied.readAll(), original.readAll());

    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().stage, 2);
    EXPECT_TRUE(reports.front().busy);
    // Reports go one way: other stages first, then stage 3 with a percent that may stay equal but
    // not drop. Once applying is set, a report of another stage fails the test.
    double percent = 0;
    bool applying = false;
    for (const ProgressInfo& report : reports) {
        if (report.stage == 3) {
            applying = true;
            EXPECT_FALSE(report.busy);
            EXPECT_GE(report.percent, percent);
            percent = report.percent;
        } else {
            EXPECT_FALSE(applying) << "stage " << report.stage << " after the copy began";
        }
    }
    EXPECT_EQ(reports.back().stage, 3);
    EXPECT_EQ(reports.back().percent, 100);
    EXPECT_EQ(reports.back().bytesProcessed, total);
}

TEST_F(WimApply, CancelAndFailures)
{
    const QString tree = scratch.filePath("tree");
    WimImages::MakeSampleTree(tree);
    ASSERT_TRUE(WimImages::Capture(tree, ImageFile("win11.wim"), "one"));

    // Stop during the copy: the API gives up, and every later message is refused unasked.
    int askedAfterNo = 0;
    // said turns true with the first refusal, so a call that still comes after it raises
    // askedAfterNo. A stop in the middle of the copy surfaces as a SystemError with the system's
    // text, while the stop on the last report further down gives OperationCancelled.
    bool said = false;
    Result result = Apply("win11", [&](const ProgressInfo& report) {
        if (said) {
            ++askedAfterNo;
        }
        if (report.stage == 3) {
            said = true;
            return false;
        }
        return true;
    });
    EXPECT_EQ(result,
              (Result { Code::SystemError, "System error: The request was aborted.", "Failed to apply WIM image" }));
    EXPECT_EQ(askedAfterNo, 0);
    EXPECT_EQ(TemporaryEntries(), QStringList {});
    EXPECT_FALSE(QFileInfo::exists(Volume() + "/temp"));

    // A folder "temp" already on the volume is no one's scratch: the image goes beside it.
    QDir(Volume()).removeRecursively();
    QDir().mkpath(Volume() + "/temp");
    ASSERT_TRUE(WimImages::WriteFile(Volume() + "/temp/before.txt", 3));
    EXPECT_EQ(Apply("win11"), Result {});
    EXPECT_TRUE(QFileInfo::exists(Volume() + "/temp/before.txt"));
    // The image has no "temp" at its root, so this folder must go before Diff can find the two
    // trees equal.
    QDir(Volume() + "/temp").removeRecursively();
    EXPECT_EQ(WimImages::Diff(tree, Volume()), QString());

    // No temporary folder to work in: nothing is written.
    QDir(Volume()).removeRecursively();
    QDir().mkpath(Volume());
    // TMPDIR goes back to the real folder right after the call, because the later restores need
    // it.
    qputenv("TMPDIR", QFile::encodeName(scratch.filePath("no-such-folder")));
    result = Apply("win11");
    qputenv("TMPDIR", QFile::encodeName(Temporary()));
    EXPECT_EQ(result.code, Code::NotInitialized);
    // rfind with position 0 can match at the start alone, so 0 means that the message begins with
    // this prefix; the rest of the text is left open.
    EXPECT_EQ(result.message.rfind("Wimgapi: ", 0), 0u) << result.message;
    EXPECT_EQ(VolumeEntries(), QStringList {});

    // Stop on the last report: the copy is complete, the restore is still cancelled.
    result = Apply("win11", [](const ProgressInfo& report) {
        // Refuses just a stage 3 report at 100 percent or more; earlier ones are answered with go
        // on. The volume is still empty from the failed run above, so Diff judges this run alone.
        return !(report.stage == 3 && report.percent >= 100);
    });
    EXPECT_EQ(result, (Result { Code::OperationCancelled, "Restore operation was cancelled", {} }));
    EXPECT_EQ(WimImages::Diff(tree, Volume()), QString());

    // "W:" is the volume's current folder, its root.
    QDir(Volume()).removeRecursively();
    QDir().mkpath(Volume());
    EXPECT_EQ(Apply("win11", {}, L"W:"), Result {});
    EXPECT_EQ(WimImages::Diff(tree, Volume()), QString());
    EXPECT_EQ(TemporaryEntries(), QStringList {});

    result = Apply("missing");
    EXPECT_EQ(result.code, Code::FileNotFound);
    EXPECT_EQ(result.detail, "Failed to open WIM file for restore");

    // This case stands last, as nothing here puts the library back. The same image that worked
    // above now fails before any step that would fill in a detail.
    machine.SetDescription(QJsonObject { { "libraries", QJsonObject { { "wimgapi", false } } } });
    EXPECT_EQ(Apply("win11"), (Result { Code::NotInitialized, "Wimgapi: Failed to load DLL: wimgapi.dll", {} }));
}

TEST_F(WimApply, HostileFilesLeaveTheVolumeEmpty)
{
    const QString tree = scratch.filePath("tree");
    WimImages::MakeSampleTree(tree);
    ASSERT_TRUE(WimImages::Capture(tree, ImageFile("good.wim"), "one"));
    QFile good(ImageFile("good.wim"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();

    QByteArray noise(64 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i) {
        // Repeatable noise: i is converted to unsigned, so the product wraps modulo 2^32 rather
        // than overflowing, and the cast keeps the low byte of the shifted value. For i = 1,
        // 2654435761 >> 13 is 324027, whose low byte is 0xBB.
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    const std::pair<const char*, QByteArray> files[] = {
        { "truncated.wim", bytes.left(bytes.size() / 2) },
        { "header-only.wim", bytes.left(208) },
        { "noise.wim", noise },
        { "text.wim", "<IMAGE>this is no WIM</IMAGE>\r\n" },
        { "empty.wim", {} },
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        QFile file(ImageFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const Result result = Apply(name);
        // Which error comes back is left open; what counts is a failure with some text and an
        // untouched volume. The volume is not emptied between files, so anything one of them
        // leaves behind fails the following ones as well.
        EXPECT_NE(result.code, Code::Success);
        EXPECT_FALSE(result.message.empty());
        EXPECT_EQ(VolumeEntries(), QStringList {});
    }
}

TEST_F(WimApply, LinksOutOfTheVolumeAreNotKept)
{
    QTemporaryDir outside;
    const QString tree = scratch.filePath("tree");
    WimImages::MakeSampleTree(tree);
    QDir().mkpath(tree + "/Windows/Setup");
    ASSERT_TRUE(QFile::link(outside.path(), tree + "/Windows/Panther"));
    // The relative counterpart of the absolute link above: ".." at the root stays at the root, so
    // surplus steps do no harm, and the path after them leads to the outside folder.
    ASSERT_TRUE(QFile::link("../../../../../../../../../../" + outside.path(), tree + "/Windows/Setup/Scripts"));
    ASSERT_TRUE(QFile::link("System32/drivers", tree + "/Windows/inside"));
    // Stored as they are, so that the apply meets them unchanged.
    ASSERT_TRUE(WimImages::Capture(tree, ImageFile("hostile.wim"), "hostile", { "--norpfix" }));

    std::vector<std::string> warnings;
    tov::imaging::set_log_callback([&](tov::imaging::LogLevel level, const std::string& text) {
        if (level == tov::imaging::LogLevel::Warning) {
            warnings.push_back(text);
        }
    });
    const Result result = Apply("hostile");
    // Taken out before the ASSERT below, which can return early: the callback holds a reference to
    // the local warnings.
    tov::imaging::set_log_callback({});
    ASSERT_EQ(result, Result {});

    EXPECT_FALSE(QFileInfo(Volume() + "/Windows/Panther").isSymLink());
    EXPECT_FALSE(QFileInfo(Volume() + "/Windows/Setup/Scripts").isSymLink());
    EXPECT_TRUE(QFileInfo(Volume() + "/Windows/inside").isSymLink());
    // The line names the link by its path on the volume, not by its target; error 5 is access
    // denied.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "WIM_MSG_WARNING - File: W:\\Windows\\Panther Error: 5"),
              warnings.end());

    // Had a link been kept, these writes would go through it into the outside folder. With the
    // links gone they must succeed on the volume itself, and outside has to stay empty.
    const std::string unattend = "<unattend/>";
    EXPECT_EQ(tov::imaging::write_file_contents("W:\\Windows\\Panther\\unattend.xml", unattend.data(), unattend.size()),
              Result {});
    EXPECT_EQ(tov::imaging::write_file_contents("W:\\Windows\\Setup\\Scripts\\SetupComplete.cmd", "x", 1), Result {});
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {});
    EXPECT_TRUE(QFileInfo::exists(Volume() + "/Windows/Panther/unattend.xml"));
}

namespace {

// One thing in a tree to capture.
struct Entry {
    // The rows below fill the fields by position as kind, path, target, size, so a File with a
    // size passes an empty target.
    enum Kind { File, Folder, Link, HardLink, Sparse };
    Kind kind;
    const char* path;
    // Link: the target, "{tree}" standing for the tree's own path; HardLink: the other name.
    const char* target = "";
    // Read for File and Sparse entries; the other kinds ignore it.
    qint64 size = 0;
};

// Creates the entries in the order given and stops at the first that fails, leaving what was made
// so far. Parent folders are added as needed, so a row need not list them. A HardLink must come
// after the file it names, while a Link may point at something made later or never.
bool Build(const QString& tree, const std::vector<Entry>& entries)
{
    if (!QDir().mkpath(tree)) {
        return false;
    }
    // "{tree}" is replaced by the canonical path, so links name the place where the tree really
    // is, even if the temporary folder is reached through a link. mkpath has to come first,
    // because canonicalFilePath is empty for a missing folder.
    const QString canonical = QFileInfo(tree).canonicalFilePath();
    for (const Entry& entry : entries) {
        const QString path = tree + '/' + QString::fromUtf8(entry.path);
        QDir().mkpath(QFileInfo(path).path());
        bool made = true;
        switch (entry.kind) {
        case Entry::File:
            made = WimImages::WriteFile(path, static_cast<std::uint64_t>(entry.size), entry.path[0]);
            break;
        case Entry::Folder:
            made = QDir().mkpath(path);
            break;
        case Entry::Link:
            made = QFile::link(QString::fromUtf8(entry.target).replace("{tree}", canonical), path);
            break;
        case Entry::HardLink:
            // link() returns 0 on success. The encoded names are temporaries that live until the
            // end of this expression, long enough for constData.
            made = ::link(QFile::encodeName(tree + '/' + QString::fromUtf8(entry.target)).constData(),
                          QFile::encodeName(path).constData())
                == 0;
            break;
        case Entry::Sparse: {
            // Data at the start, in the middle and at the end, holes between.
            QFile file(path);
            // resize sets the length first, and the gaps between the three writes are never
            // written. For 64 << 20, which is 67108864 bytes, "head" goes to 0, "middle" to
            // 33554432 and "tail" to 67108860.
            made = file.open(QIODevice::WriteOnly) && file.resize(entry.size) && file.write("head") == 4
                && file.seek(entry.size / 2) && file.write("middle") == 6 && file.seek(entry.size - 4)
                && file.write("tail") == 4;
            break;
        }
        }
        if (!made) {
            return false;
        }
    }
    return true;
}

// escaping must list every link that leads out: warnings and differences are compared as whole
// lists, so a missing name fails the row just as an extra one does.
struct TreeRow {
    const char* name;
    std::vector<Entry> entries;
    QStringList escaping; // the links that lead out of the tree, which the restore leaves out
};

// A link is judged by where it ends, not by its text. deep is x/y/z, so deep/../../.. passes x/y
// and x, ends at the tree's root and stays, while one more ".." leaves. Windows/through names a
// path in the tree, but that is passwd, itself a link to /etc/passwd. Loops, dangling links that
// stay inside and links to the root are kept. The static table is built on the first call and
// shared afterwards.
const std::vector<TreeRow>& TreeRows()
{
    using E = Entry;
    static const std::vector<TreeRow> rows = {
        { "a root temp with files and a sub-folder",
          { { E::File, "temp/keep.txt", "", 5 },
            { E::File, "temp/sub/n.txt", "", 2 },
            { E::Folder, "temp/empty" },
            { E::File, "readme.txt", "", 1 } },
          {} },
        { "Temp", { { E::File, "Temp/keep.txt", "", 10 }, { E::File, "Temp/sub/n.txt", "", 3 } }, {} },
        { "TEMP", { { E::File, "TEMP/keep.txt", "", 7 }, { E::Folder, "TEMP/Low" } }, {} },
        { "absolute links into the image, to files and folders",
          { { E::File, "Windows/System32/config/SYSTEM", "", 4096 },
            { E::Folder, "Users/Public" },
            { E::Link, "Documents and Settings", "{tree}/Users" },
            { E::Link, "Users/All Users", "{tree}/ProgramData" },
            { E::Folder, "ProgramData/Microsoft" },
            { E::Link, "Windows/SYSTEM.hive", "{tree}/Windows/System32/config/SYSTEM" },
            { E::Link, "Windows/root", "{tree}" } },
          {} },
        { "relative links",
          { { E::File, "Windows/win.ini", "", 100 },
            { E::Link, "Windows/System32/win.ini", "../win.ini" },
            { E::Link, "System", "Windows/System32" },
            { E::Link, "here", "." },
            // Out of the tree's folder by name, and back into the volume's.
            { E::Link, "back-in", "../W/Windows/win.ini" } },
          {} },
        { "a loop pair, a self loop and dangling links",
          { { E::Link, "loop/a", "b" },
            { E::Link, "loop/b", "a" },
            { E::Link, "self", "self" },
            { E::Link, "dangling", "missing/file" },
            { E::Link, "absent", "{tree}/no/such/folder" } },
          {} },
        { "links that leave the tree",
          { { E::File, "Windows/x", "", 10 },
            { E::Link, "passwd", "/etc/passwd" },
            { E::Link, "Windows/etc", "/etc" },
            { E::Link, "Windows/up", "../../../../../../../../../../../../etc/passwd" },
            { E::Link, "Windows/through", "../passwd" },
            { E::Link, "Windows/inside", "x" },
            // Judged where the kernel takes them: ".." after a link leaves the link's target.
            { E::Folder, "x/y/z" },
            { E::Link, "deep", "x/y/z" },
            { E::Link, "stays", "deep/../../.." },
            { E::Link, "leaves", "deep/../../../.." } },
          { "passwd", "Windows/etc", "Windows/up", "Windows/through", "leaves" } },
        { "hard links, empty files and a sparse file",
          { { E::File, "a/data.bin", "", 70000 },
            { E::HardLink, "b/data.bin", "a/data.bin" },
            { E::HardLink, "a/again.bin", "a/data.bin" },
            { E::File, "empty.txt", "", 0 },
            { E::File, "deep/er/empty", "", 0 },
            { E::Folder, "empty folder" },
            { E::Sparse, "disk.vhdx", "", 64 << 20 } },
          {} },
        { "unicode and odd names",
          { { E::File, "Users/J\xC3\xBCrgen/\xE6\x96\x87\xE6\xA1\xA3.txt", "", 30 },
            { E::File, "\xF0\x9F\x98\x80", "", 4 },
            { E::File, "Program Files (x86)/a b/c", "", 3 },
            { E::File, "-rf", "", 1 },
            { E::File, " lead", "", 1 },
            { E::File, "trail.", "", 1 },
            { E::File, "trail ", "", 1 },
            { E::File, "back\\slash", "", 1 },
            { E::File, "co:lon", "", 1 },
            { E::File, "star*q?", "", 1 },
            { E::File, "a\"b<c>|d", "", 1 },
            { E::File,
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
              "", 1 } },
          {} },
    };
    return rows;
}

} // namespace

// A folder the link guard cannot read is named, the guard goes on with the other folders,
// and the restore's log says that its tree was not fully checked.
TEST_F(WimApply, AFolderTheLinkGuardCannotReadIsNamedAndTheRestoreSaysSo)
{
    const QString tree = scratch.filePath("tree");
    WimImages::MakeSampleTree(tree);
    ASSERT_TRUE(QDir().mkpath(tree + "/Program Files/Locked"));
    // One link sits in the folder that cannot be read, the next one outside it: the first survives
    // unseen, the second must still be removed.
    ASSERT_TRUE(QFile::link("/etc", tree + "/Program Files/Locked/etc"));
    ASSERT_TRUE(QFile::link("/etc/passwd", tree + "/Windows/passwd"));
    ASSERT_TRUE(WimImages::Capture(tree, ImageFile("locked.wim"), "locked", { "--norpfix" }));
    // Root reads every folder: the machine makes this one fail to list.
    machine.SetDescription(QJsonObject { { "wimUnreadableFolders", QJsonArray { "Program Files/Locked" } } });

    std::vector<std::string> warnings;
    tov::imaging::set_log_callback([&](tov::imaging::LogLevel level, const std::string& text) {
        if (level == tov::imaging::LogLevel::Warning) {
            warnings.push_back(text);
        }
    });
    const Result result = Apply("locked");
    tov::imaging::set_log_callback({});
    // An unreadable folder does not fail the restore; the log alone tells of the gap.
    EXPECT_EQ(result, Result {}) << result.message << " / " << result.detail;
    // Sorted, so that the order in which the lines arrive does not matter; WIM_MSG_TEXT comes
    // first because T sorts before W. The 1 in it stands for the Locked folder; the link in there
    // gets no line of its own.
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(warnings,
              (std::vector<std::string> {
                  "WIM_MSG_TEXT - Not every link in W:\\ could be checked: links leading out of it may "
                  "remain (1 not read or not removed)",
                  "WIM_MSG_WARNING - File: W:\\Program Files\\Locked Error: 5",
                  "WIM_MSG_WARNING - File: W:\\Windows\\passwd Error: 5",
              }));
    EXPECT_FALSE(QFileInfo(Volume() + "/Windows/passwd").isSymLink());
    EXPECT_TRUE(QFileInfo(Volume() + "/Program Files/Locked/etc").isSymLink()) << "the guard could not look here";
}

// Each tree, captured by wimlib-imagex, applied by the restore and by `wimlib-imagex apply`
// into the same folder: only the links that lead out differ, and the restore names them.
TEST_F(WimApply, KeepsWhatImagexApplyKeepsButLinksLeadingOut)
{
    // Numbers both the tree's folder and the image: the first row uses tree1 and tree1.wim. The
    // increment sits in the tree's path, so name has to be built after it.
    int n = 0;
    for (const TreeRow& row : TreeRows()) {
        SCOPED_TRACE(row.name);
        const QString tree = scratch.filePath(QString("tree%1").arg(++n));
        ASSERT_TRUE(Build(tree, row.entries));
        const std::string name = "tree" + std::to_string(n);
        ASSERT_TRUE(WimImages::Capture(tree, ImageFile(QString::fromStdString(name) + ".wim"), "tree"));

        std::vector<std::string> warnings;
        tov::imaging::set_log_callback([&](tov::imaging::LogLevel level, const std::string& text) {
            if (level == tov::imaging::LogLevel::Warning) {
                warnings.push_back(text);
            }
        });
        const Result result = Apply(name);
        // Cleared within the iteration, as the callback refers to this row's warnings, which end
        // with it.
        tov::imaging::set_log_callback({});
        EXPECT_EQ(result, Result {}) << result.message << " / " << result.detail;
        EXPECT_EQ(TemporaryEntries(), QStringList {});

        QStringList onlyTheirs;
        std::vector<std::string> named;
        for (const QString& link : row.escaping) {
            // For "Windows/etc" slash is 7, which gives "Only in theirs/Windows: etc" and
            // "W:\Windows\etc". "passwd" has no slash, so lastIndexOf returns -1, the folder part
            // is empty and mid(0) is the whole name.
            const int slash = link.lastIndexOf('/');
            onlyTheirs << "Only in theirs" + (slash < 0 ? QString() : "/" + link.left(slash)) + ": "
                    + link.mid(slash + 1);
            named.push_back("WIM_MSG_WARNING - File: W:\\" + QString(link).replace('/', '\\').toStdString()
                            + " Error: 5");
        }
        std::sort(warnings.begin(), warnings.end());
        std::sort(named.begin(), named.end());
        EXPECT_EQ(warnings, named);
        QStringList differences
            = WimImages::DiffAgainstImagex(ImageFile(QString::fromStdString(name) + ".wim"), Volume());
        // With an empty escaping list this demands no difference at all; the joined text makes a
        // mismatch readable.
        differences.sort();
        onlyTheirs.sort();
        EXPECT_EQ(differences.join('\n').toStdString(), onlyTheirs.join('\n').toStdString());

        // The next row needs an empty volume, or leftovers would show up as differences. The
        // folder W.ours beside it goes too, and W is created again because removeRecursively
        // deletes the folder itself.
        QDir(Volume()).removeRecursively();
        QDir(Volume() + ".ours").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Volume()));
    }
}
