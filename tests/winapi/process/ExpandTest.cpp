/*
 * Covers the built-in expand command from its parts up to a full run. Cabinets built in memory go
 * through the name reader, and single names go through the check that keeps extraction below the
 * target folder. The last test then writes cabinets to disk and starts expand through the tool
 * runner, looking at exit codes and at the files left behind.
 */
#include "winapi/process/Expand.h"
#include "winapi/process/ToolRunner.h"

#include "support/CabinetFiles.h"
#include "support/TestMachine.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using winapi::Expand;

namespace {

// Takes the bytes by value because QBuffer needs a modifiable array. No value means the list could
// not be read, while an empty list is a cabinet without files.
std::optional<QStringList> NamesOf(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return Expand::FileNames(buffer);
}

} // namespace

TEST(Expand, CabinetNamesAreReadOnlyFromAWholeFileList)
{
    const QByteArray cabinet = CabinetOf({ { "a.inf", "A" }, { "sub\\b.sys", "B" } });
    EXPECT_EQ(NamesOf(cabinet), QStringList({ "a.inf", "sub\\b.sys" }));
    EXPECT_EQ(NamesOf(CabinetOf({})), QStringList());
    // Cut inside the second entry, inside the first name, before the list; not a cabinet.
    const qsizetype list = 44;
    // An entry has 16 fixed bytes and then its name with a NUL. "a.inf" takes 16 + 6, so 10 more
    // bytes end inside the second entry, and list + 18 ends two bytes into the first name.
    for (const qsizetype size : { list + 16 + 6 + 10, list + 18, list - 1, qsizetype(20) })
        EXPECT_FALSE(NamesOf(cabinet.left(size))) << size;
    QByteArray wrongMagic = cabinet;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(NamesOf(wrongMagic));
    // A name longer than a cabinet may hold.
    EXPECT_FALSE(NamesOf(CabinetOf({ { QByteArray(300, 'n'), "x" } })));
}

TEST(Expand, NamesThatStayBelowTheFolder)
{
    // Both slash styles separate parts. A part that merely begins with two dots is fine, but a
    // part that is exactly ".." is refused even where the path would end up inside, as in
    // "sub/../a".
    const struct {
        const char* name;
        bool inside;
    } cases[] = {
        { "a.inf", true },        { "sub\\a.inf", true },      { "sub/..a.inf", true }, { "..a", true },
        { "..\\a.inf", false },   { "sub\\..\\..\\a", false }, { "sub/../a", false },   { "\\Windows\\a", false },
        { "/etc/passwd", false }, { "C:a.inf", false },        { "", false },
    };
    for (const auto& test : cases)
        EXPECT_EQ(Expand::StaysInside(test.name), test.inside) << test.name;
}

TEST(Expand, TheBuiltInRunsCabextractAndRefusesACabinetLeavingItsFolder)
{
    TestMachine machine;
    QTemporaryDir folder;
    const QString good = folder.filePath("good.cab");
    const QString bad = folder.filePath("bad.cab");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(CabinetOf({ { "x.inf", "inf text" }, { "sub\\y.sys", "sys" } }));
    file.close();
    QFile hostile(bad);
    ASSERT_TRUE(hostile.open(QIODevice::WriteOnly));
    hostile.write(CabinetOf({ { "x.inf", "inf text" }, { "..\\escaped.inf", "out" } }));
    hostile.close();

    // A crash or abnormal end gives -1, so it cannot be mistaken for exit code 0.
    const auto run = [](const QStringList& arguments) {
        QProcess process;
        winapi::ToolRunner::Start(process, "expand", arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    EXPECT_EQ(run({ good, "-F:*", folder.filePath("out") + "/" }), 0);
    QFile x(folder.filePath("out/x.inf"));
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    EXPECT_EQ(x.readAll(), "inf text");
    EXPECT_TRUE(QFileInfo(folder.filePath("out/sub/y.sys")).isFile());

    EXPECT_NE(run({ bad, "-F:*", folder.filePath("bad") }), 0);
    // The harmless first entry must be missing too: one bad name refuses the whole cabinet before
    // anything is extracted.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("bad/x.inf")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("escaped.inf")));
    // Only the cabinet form is served; coreutils' expand never runs in its place.
    EXPECT_NE(run({ good }), 0);
    EXPECT_NE(run({ folder.filePath("absent.cab"), "-F:*", folder.filePath("out") }), 0);
}
