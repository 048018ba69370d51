/*
 * These tests drive the WIM calls against image files captured on the spot and placed on a
 * simulated machine's drives. The usual path is to open the file, load an image by its number,
 * register a callback on the file handle, apply the image, then close the image before the file.
 * What the callbacks collect and what lands in the target folder are both compared with
 * expectations, in one test also with the result of wimlib-imagex. Failing calls are checked by
 * their last error, with a marker value set beforehand.
 */
#include "winapi/wim/WimGapi.h"

#include "support/TestMachine.h"
#include "support/WimImages.h"
#include "winapi/base/LastError.h"
#include "winapi/base/MemoryApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Stored as the last error before a call, so a value the call sets can be told from one left over.
// After a successful open it must still be there.
constexpr DWORD Sentinel = 0xDEADBEEF;

// Opens an existing file for reading only. Returns null on failure and leaves the reason in the
// last error; the caller closes the handle.
HANDLE Open(const wchar_t* path)
{
    DWORD created = 0;
    return WIMCreateFile(path, WIM_GENERIC_READ, WIM_OPEN_EXISTING, 0, 0, &created);
}

} // namespace

TEST(WimGapi, OpeningFailures)
{
    TestMachine machine;
    // The machine's drives/D folder is what the calls see as D:, so this file is D:\text.wim.
    machine.WriteFile("drives/D/text.wim", "not a WIM file, only text\r\n");
    QDir().mkpath(machine.Path("drives/D/folder.wim"));
    struct Row {
        const wchar_t* path;
        DWORD error;
    };
    // A missing file and a missing folder on the way to it give different errors, and so do a file
    // with the wrong content and a folder bearing a .wim name. A share that is not attached counts
    // as a missing path.
    const Row rows[] = {
        { L"D:\\missing.wim", ERROR_FILE_NOT_FOUND },
        { L"D:\\no\\such\\folder\\x.wim", ERROR_PATH_NOT_FOUND },
        { L"D:\\text.wim", ERROR_BAD_FORMAT },
        { L"D:\\folder.wim", ERROR_ACCESS_DENIED },
        { L"\\\\server\\unattached\\x.wim", ERROR_PATH_NOT_FOUND },
    };
    for (const Row& row : rows) {
        SetLastError(Sentinel);
        EXPECT_EQ(Open(row.path), nullptr);
        EXPECT_EQ(GetLastError(), row.error);
    }
    SetLastError(Sentinel);
    // The same file gave ERROR_BAD_FORMAT above. With these arguments the error is about the
    // parameter, so they are refused before the content counts.
    EXPECT_EQ(WIMCreateFile(L"D:\\text.wim", GENERIC_WRITE, WIM_OPEN_EXISTING, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(Sentinel);
    EXPECT_FALSE(WIMCloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(WimGapi, ImagesAndTheirInformation)
{
    TestMachine machine;
    QDir().mkpath(machine.Path("drives/D"));
    QTemporaryDir scratch;
    WimImages::WriteFile(scratch.filePath("tree/a.txt"), 100);
    const QString wim = machine.Path("drives/D/two.wim");
    // Capture creates the file with image 1 and Append adds image 2, which fixes the count and the
    // numbers used below.
    ASSERT_TRUE(WimImages::Capture(scratch.filePath("tree"), wim, "first"));
    ASSERT_TRUE(WimImages::Append(scratch.filePath("tree"), wim, "second"));

    SetLastError(Sentinel);
    const HANDLE file = Open(L"D:\\two.wim");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetLastError(), Sentinel);
    EXPECT_EQ(WIMGetImageCount(file), 2u);
    // Images are numbered from 1, so with two of them 0 and 3 are the nearest values outside the
    // range on either side.
    for (const DWORD index : { 0u, 3u }) {
        SetLastError(Sentinel);
        EXPECT_EQ(WIMLoadImage(file, index), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    const HANDLE image = WIMLoadImage(file, 2);
    ASSERT_NE(image, nullptr);

    SetLastError(Sentinel);
    EXPECT_FALSE(WIMSetTemporaryPath(file, L"D:\\no-such-folder"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    SetLastError(Sentinel);
    // No drives/W folder was made on this machine, so the target drive does not exist.
    EXPECT_FALSE(WIMApplyImage(image, L"W:\\", 0));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // An image handle is no WIM handle.
    const auto anyFunction = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&LocalFree));
    // Failure is INVALID_CALLBACK_VALUE, not null. LocalFree only supplies a valid function
    // pointer, which leaves the handle as the thing to refuse.
    EXPECT_EQ(WIMRegisterMessageCallback(image, anyFunction, nullptr), INVALID_CALLBACK_VALUE);

    PVOID info = nullptr;
    DWORD size = 0;
    // The call allocates the buffer and the caller releases it with LocalFree, which returns null
    // on success. The size is in bytes of UTF-16 text, so half of it is the number of characters.
    ASSERT_TRUE(WIMGetImageInformation(file, &info, &size));
    ASSERT_GT(size, 2u);
    std::u16string xml(size / 2, u'\0');
    std::memcpy(xml.data(), info, xml.size() * 2);
    EXPECT_NE(xml.find(u"<NAME>second</NAME>"), std::u16string::npos);
    EXPECT_EQ(LocalFree(info), nullptr);

    EXPECT_TRUE(WIMCloseHandle(image));
    EXPECT_TRUE(WIMCloseHandle(file));
    SetLastError(Sentinel);
    // Closing a handle ends its validity: the second close gets the same error as a null handle.
    EXPECT_FALSE(WIMCloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

namespace {

// Keeps the path that a warning carries in wParam and ignores every other message. userData must
// be the QStringList given at registration. Returning WIM_MSG_SUCCESS lets the apply go on.
DWORD WINAPI CollectWarnings(DWORD message, WPARAM wParam, LPARAM, PVOID userData)
{
    if (message == WIM_MSG_WARNING)
        static_cast<QStringList*>(userData)->append(QString::fromWCharArray(reinterpret_cast<const wchar_t*>(wParam)));
    return WIM_MSG_SUCCESS;
}

} // namespace

// Against `wimlib-imagex apply` with the same choice, into the same folder: absolute links into
// the image lead into the target unless WIM_FLAG_NO_RP_FIX keeps them as stored, where they
// lead to this computer's root and are refused like every link out.
TEST(WimGapi, LinksIntoTheImageArePointedAtTheTargetUnlessAskedNotTo)
{
    TestMachine machine;
    QTemporaryDir scratch;
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("tree")));
    // The absolute links below are spelled with this path. Canonical form keeps them right even
    // where the temporary folder is itself reached through a link.
    const QString tree = QFileInfo(scratch.filePath("tree")).canonicalFilePath();
    ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/System32/a.txt", 10));
    // Four kinds of link: absolute to a folder inside, absolute to a file inside, relative inside,
    // and absolute to the outside. The relative one is refused in neither row.
    ASSERT_TRUE(QFile::link(tree + "/Windows/System32", tree + "/System"));
    ASSERT_TRUE(QFile::link(tree + "/Windows/System32/a.txt", tree + "/a.link"));
    ASSERT_TRUE(QFile::link("Windows/System32/a.txt", tree + "/relative"));
    ASSERT_TRUE(QFile::link("/etc/passwd", tree + "/passwd"));
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/D")));
    const QString wim = machine.Path("drives/D/links.wim");
    ASSERT_TRUE(WimImages::Capture(tree, wim, "links"));

    struct Row {
        DWORD flags;
        QStringList imagexOptions;
        QStringList refused;
    };
    // By default only passwd leads out. With the no-fix flag System and a.link keep the path of
    // the captured tree, which is not under the target, so they join it. The option in the second
    // column makes wimlib-imagex do the same.
    const Row rows[] = {
        { WIM_FLAG_FILEINFO, {}, { "passwd" } },
        { WIM_FLAG_FILEINFO | WIM_FLAG_NO_RP_FIX, { "--norpfix" }, { "System", "a.link", "passwd" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        const QString out = machine.Path("drives/D/out");
        ASSERT_TRUE(QDir().mkpath(out));
        const HANDLE file = Open(L"D:\\links.wim");
        ASSERT_NE(file, nullptr);
        const HANDLE image = WIMLoadImage(file, 1);
        ASSERT_NE(image, nullptr);
        QStringList warnings;
        const auto callback = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&CollectWarnings));
        // Registered on the file handle, though the apply runs on the image handle. The list is
        // passed by address and has to live until the apply returns.
        ASSERT_NE(WIMRegisterMessageCallback(file, callback, &warnings), INVALID_CALLBACK_VALUE);
        EXPECT_TRUE(WIMApplyImage(image, L"D:\\out", row.flags));
        EXPECT_TRUE(WIMCloseHandle(image));
        EXPECT_TRUE(WIMCloseHandle(file));

        QStringList named;
        QStringList onlyTheirs;
        // Each refused link must show up twice: as a warning with its Windows path, such as
        // D:\out\passwd, and as an entry only wimlib-imagex left on disk.
        for (const QString& link : row.refused) {
            named << "D:\\out\\" + link;
            onlyTheirs << "Only in theirs: " + link;
        }
        // Sorted on both sides, so the order of the messages is not part of the check. Joining the
        // lists makes a failure print them whole.
        warnings.sort();
        named.sort();
        EXPECT_EQ(warnings.join('\n').toStdString(), named.join('\n').toStdString());
        QStringList differences = WimImages::DiffAgainstImagex(wim, out, row.imagexOptions);
        differences.sort();
        onlyTheirs.sort();
        EXPECT_EQ(differences.join('\n').toStdString(), onlyTheirs.join('\n').toStdString());
        // Both rows apply to D:\out, so this folder and the .ours one beside it must be gone
        // before the next row.
        QDir(out).removeRecursively();
        QDir(out + ".ours").removeRecursively();
    }
}

namespace {

// Writes each announced file as one line, for example W:\top.bin | top.bin | 7. The path comes in
// wParam, name and size in the find data behind lParam. Only the low half of the size is used,
// which is enough below 4 GiB.
DWORD WINAPI CollectFiles(DWORD message, WPARAM wParam, LPARAM lParam, PVOID userData)
{
    if (message == WIM_MSG_FILEINFO) {
        const auto* data = reinterpret_cast<const WIN32_FIND_DATAW*>(lParam);
        static_cast<QStringList*>(userData)->append(QString::fromWCharArray(reinterpret_cast<const wchar_t*>(wParam))
                                                    + " | " + QString::fromWCharArray(data->cFileName) + " | "
                                                    + QString::number(data->nFileSizeLow));
    }
    return WIM_MSG_SUCCESS;
}

} // namespace

// With WIM_FLAG_FILEINFO each file of the image is announced once, with its Windows path in the
// target, its name and its size; without it none is.
TEST(WimGapi, FilesAreAnnouncedOnlyWhenAskedFor)
{
    TestMachine machine;
    QTemporaryDir scratch;
    // The names outside ASCII check that folder and file names survive the way into the image, out
    // to disk and into the message.
    ASSERT_TRUE(WimImages::WriteFile(scratch.filePath("tree/Users/J\u00fcrgen/\u6587.txt"), 30));
    ASSERT_TRUE(WimImages::WriteFile(scratch.filePath("tree/top.bin"), 7));
    // An empty folder and the folders above the files have no line in the expected list: only
    // files are announced.
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("tree/empty")));
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/D")));
    ASSERT_TRUE(WimImages::Capture(scratch.filePath("tree"), machine.Path("drives/D/files.wim"), "files"));
    for (const DWORD flags : { DWORD(WIM_FLAG_FILEINFO), DWORD(0) }) {
        SCOPED_TRACE(flags);
        // The target is emptied before each round, so the size check at the end cannot be met by a
        // file from the round before.
        QDir(machine.Path("drives/W")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(machine.Path("drives/W")));
        const HANDLE file = Open(L"D:\\files.wim");
        ASSERT_NE(file, nullptr);
        const HANDLE image = WIMLoadImage(file, 1);
        ASSERT_NE(image, nullptr);
        QStringList files;
        ASSERT_NE(WIMRegisterMessageCallback(
                      file, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&CollectFiles)), &files),
                  INVALID_CALLBACK_VALUE);
        EXPECT_TRUE(WIMApplyImage(image, L"W:\\", flags));
        EXPECT_TRUE(WIMCloseHandle(image));
        EXPECT_TRUE(WIMCloseHandle(file));
        files.sort();
        // Listed in sorted order, where capital U comes before small t. Without the flag the list
        // must be empty, though the file is still written.
        const QStringList expected = flags
            ? QStringList { QString::fromUtf8("W:\\Users\\J\u00fcrgen\\\u6587.txt | \u6587.txt | 30"),
                            "W:\\top.bin | top.bin | 7" }
            : QStringList {};
        EXPECT_EQ(files.join('\n').toStdString(), expected.join('\n').toStdString());
        EXPECT_EQ(QFileInfo(machine.Path(QString::fromUtf8("drives/W/Users/J\u00fcrgen/\u6587.txt"))).size(), 30);
    }
}

namespace {

// Shared between the test and its callback: each entry is a percentage and the whole milliseconds
// since start. start has to be set before the apply, or the times mean nothing.
struct Paced {
    std::chrono::steady_clock::time_point start;
    std::vector<std::pair<DWORD, std::chrono::milliseconds>> progress;
};

DWORD WINAPI CollectProgress(DWORD message, WPARAM wParam, LPARAM, PVOID userData)
{
    auto* paced = static_cast<Paced*>(userData);
    if (message == WIM_MSG_PROGRESS)
        paced->progress.emplace_back(
            static_cast<DWORD>(wParam),
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - paced->start));
    return WIM_MSG_SUCCESS;
}

} // namespace

// A machine may make an apply take as long as a large image on a disk: no share of the bytes
// is reported before its share of that time.
TEST(WimGapi, APacedApplyReachesEachShareNoSoonerThanItsTime)
{
    TestMachine machine;
    constexpr int paceMs = 400;
    machine.SetDescription(QJsonObject { { "wimApplyMs", paceMs } });
    QDir().mkpath(machine.Path("drives/D"));
    QDir().mkpath(machine.Path("drives/W"));
    QTemporaryDir scratch;
    // Eight MiB of one repeated byte would shrink to almost nothing, so the capture below turns
    // compression off and the image holds the full amount to report on.
    WimImages::WriteFile(scratch.filePath("tree/large.bin"), 8 << 20, 'l');
    ASSERT_TRUE(WimImages::Capture(scratch.filePath("tree"), machine.Path("drives/D/paced.wim"), "paced",
                                   { "--compress=none" }));
    const HANDLE file = Open(L"D:\\paced.wim");
    ASSERT_NE(file, nullptr);
    const HANDLE image = WIMLoadImage(file, 1);
    ASSERT_NE(image, nullptr);
    Paced paced;
    ASSERT_NE(WIMRegisterMessageCallback(
                  file, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&CollectProgress)), &paced),
              INVALID_CALLBACK_VALUE);
    // Taken just before the apply, so a measured time is never shorter than what the apply itself
    // has spent.
    paced.start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WIMApplyImage(image, L"W:\\", 0));
    // Fatal, because back() on an empty list is undefined.
    ASSERT_GT(paced.progress.size(), 3u);
    EXPECT_EQ(paced.progress.back().first, 100u);
    bool between = false;
    for (const auto& [percent, elapsed] : paced.progress) {
        // At 400 ms for the whole, 50 % may not be reported before 200 ms and 100 % not before 400
        // ms. Being late is no failure.
        EXPECT_GE(elapsed.count(), static_cast<int>(percent) * paceMs / 100) << percent << " %";
        // Guards against an apply that only reports 0 and 100, which would meet the time limits
        // without showing any pacing between.
        between = between || (percent > 0 && percent < 100);
    }
    EXPECT_TRUE(between) << "no share between the first and the last was reported";
    EXPECT_EQ(QFileInfo(machine.Path("drives/W/large.bin")).size(), 8 << 20);
    EXPECT_TRUE(WIMCloseHandle(image));
    EXPECT_TRUE(WIMCloseHandle(file));
}
