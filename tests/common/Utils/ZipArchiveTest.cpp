/*
 * Builds zip archives in temporary folders with ZipArchive and reads the results back through
 * UnzipReader, so the writer is not judged by its own view of the file. The usual path is OpenNew,
 * then AddFile or AddData, then Close, which is the step that puts the archive on disk. The error
 * cases pin down which step reports which libzip code. Each test owns its QTemporaryDir, which
 * removes the files when the test ends.
 */
#include "common/Utils/ZipArchive.h"

#include "support/UnzipReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

using Common::Utils::ZipArchive;

namespace {

std::string In(const QTemporaryDir& dir, const char* name)
{
    return QDir(dir.path()).filePath(QString::fromLatin1(name)).toStdString();
}

// The function returns void because ASSERT_TRUE needs that. A failed open ends only this helper,
// not the calling test. The content is on disk on return, since the QFile destructor closes the
// file.
void Write(const std::string& path, const QByteArray& content)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(ZipArchive, FilesAndDataReachAnArchiveThatUnzipReads)
{
    QTemporaryDir dir;
    const std::string source = In(dir, "source.txt");
    Write(source, "from a file\n");
    const std::string path = In(dir, "out.zip");

    ZipArchive archive(path);
    ASSERT_TRUE(archive.OpenNew());
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_TRUE(archive.AddFile("file.txt", source));
    // The length 8 is one zero byte, one 0x01 byte and the six letters of "memory". Without it the
    // string would end at the zero byte and be empty.
    EXPECT_TRUE(archive.AddData("sub/data.bin", std::string("\0\x01memory", 8)));
    EXPECT_TRUE(archive.AddData("empty.txt", ""));
    EXPECT_EQ(archive.Close(), 0);
    EXPECT_FALSE(archive.IsOpen());

    const QString qpath = QString::fromStdString(path);
    EXPECT_TRUE(UnzipReader::TestsClean(qpath));
    EXPECT_EQ(UnzipReader::EntryNames(qpath), (QStringList { "file.txt", "sub/data.bin", "empty.txt" }));
    EXPECT_EQ(UnzipReader::EntryContent(qpath, "file.txt"), QByteArray("from a file\n"));
    EXPECT_EQ(UnzipReader::EntryContent(qpath, "sub/data.bin"), QByteArray("\0\x01memory", 8));

    // A Windows path's separators become '/': unzip makes the folder, not a flat file.
    ZipArchive windows(In(dir, "windows.zip"));
    ASSERT_TRUE(windows.OpenNew());
    EXPECT_TRUE(windows.AddData("output\\sub\\manifest.json", "{}"));
    EXPECT_EQ(windows.Close(), 0);
    EXPECT_EQ(UnzipReader::EntryNames(QString::fromStdString(In(dir, "windows.zip"))),
              QStringList { "output/sub/manifest.json" });
}

TEST(ZipArchive, OpenNewReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const std::string path = In(dir, "old.zip");
    // The old content is not a zip, so OpenNew would fail here if it tried to read the existing
    // file.
    Write(path, "not an archive at all");

    ZipArchive archive(path);
    ASSERT_TRUE(archive.OpenNew());
    ASSERT_TRUE(archive.AddData("new.txt", "new"));
    ASSERT_EQ(archive.Close(), 0);
    EXPECT_EQ(UnzipReader::EntryNames(QString::fromStdString(path)), QStringList { "new.txt" });
}

TEST(ZipArchive, AnArchiveWithoutEntriesIsStillWritten)
{
    QTemporaryDir dir;
    const std::string path = In(dir, "empty.zip");
    Write(path, "old content");

    ZipArchive archive(path);
    ASSERT_TRUE(archive.OpenNew());
    // By default libzip removes an archive without entries on close, so an existing file at this
    // path has to end up replaced, not deleted or left as it was.
    EXPECT_EQ(archive.Close(), 0);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An empty zip is just its end record: the 4-byte signature and 18 zero bytes for counts,
    // sizes, offset and comment length, 22 bytes in all.
    EXPECT_EQ(file.readAll(), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
}

TEST(ZipArchive, AnArchiveThatIsNeverClosedLeavesNothing)
{
    QTemporaryDir dir;
    const std::string path = In(dir, "dropped.zip");
    {
        ZipArchive archive(path);
        ASSERT_TRUE(archive.OpenNew());
        // The entry is accepted but only pending. Leaving the scope without Close discards it, and
        // no partial file may remain.
        ASSERT_TRUE(archive.AddData("a.txt", "a"));
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST(ZipArchive, ErrorPaths)
{
    QTemporaryDir dir;
    const std::string source = In(dir, "source.txt");
    Write(source, "x");

    // Nothing can be added to, or closed on, an archive that was never opened.
    {
        ZipArchive archive(In(dir, "never.zip"));
        EXPECT_FALSE(archive.AddData("a", "a"));
        EXPECT_EQ(archive.ErrorCode(), ZIP_ER_INVAL);
        EXPECT_FALSE(archive.AddFile("a", source));
        EXPECT_EQ(archive.Close(), ZIP_ER_INVAL);
        EXPECT_FALSE(archive.ErrorText().empty());
    }
    // A folder in the archive's place does not open.
    {
        ZipArchive archive(dir.path().toStdString());
        EXPECT_FALSE(archive.OpenNew());
        EXPECT_NE(archive.ErrorCode(), 0);
        EXPECT_FALSE(archive.IsOpen());
    }
    // Bad entry names are refused and leave the archive usable.
    {
        ZipArchive archive(In(dir, "names.zip"));
        ASSERT_TRUE(archive.OpenNew());
        EXPECT_FALSE(archive.AddData("", "x"));
        EXPECT_EQ(archive.ErrorCode(), ZIP_ER_INVAL);
        EXPECT_TRUE(archive.AddData("good.txt", "x"));
        EXPECT_EQ(archive.Close(), 0);
    }
    // The archive's folder does not exist: writing fails and reports it.
    {
        ZipArchive archive(In(dir, "missing/folder/out.zip"));
        // Opening and adding succeed because nothing is written yet. The missing folder first
        // matters in Close, when libzip cannot create its temporary file.
        ASSERT_TRUE(archive.OpenNew());
        ASSERT_TRUE(archive.AddData("a.txt", "a"));
        EXPECT_EQ(archive.Close(), ZIP_ER_TMPOPEN);
        EXPECT_EQ(archive.ErrorCode(), ZIP_ER_TMPOPEN);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(In(dir, "missing/folder/out.zip"))));
    }
    // A source file that is gone when the archive is written fails the close.
    {
        const std::string path = In(dir, "vanished.zip");
        const std::string doomed = In(dir, "doomed.txt");
        Write(doomed, "soon gone");
        ZipArchive archive(path);
        ASSERT_TRUE(archive.OpenNew());
        ASSERT_TRUE(archive.AddFile("doomed.txt", doomed));
        // AddFile has only noted the path, and the content is read during Close, so a source must
        // stay in place until then.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(doomed)));
        EXPECT_EQ(archive.Close(), ZIP_ER_OPEN);
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    }
    // A source file that does not exist.
    {
        ZipArchive archive(In(dir, "nosource.zip"));
        ASSERT_TRUE(archive.OpenNew());
        EXPECT_FALSE(archive.AddFile("x", In(dir, "no-such-file")));
        EXPECT_EQ(archive.ErrorCode(), ZIP_ER_NOENT);
        // A folder is refused as a source too. Neither refusal takes the name "x", so the valid
        // file can still use it.
        EXPECT_FALSE(archive.AddFile("x", dir.path().toStdString()));
        EXPECT_TRUE(archive.AddFile("x", source));
        EXPECT_EQ(archive.Close(), 0);
    }
}
