// The demo machine's restore image, read back with wimlib-imagex and hivexget: a Windows
// that a restore can make bootable and give its recovery environment.
#include "winapi/machine/DemoRestoreImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tool's standard output, empty when it failed.
QString RestoreImageToolOutput(const QString& program, const QStringList& arguments)
{
    // A tool that did not start, ran past the minute, crashed or returned an error gives an empty
    // string, so a failure shows up in the caller's comparison and partial output is not mistaken
    // for a result.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each test gets a freshly installed image in a temporary folder of its own, so one that
// overwrites the image does not disturb the others.
class DemoRestoreImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(winapi::DemoRestoreImage::Install(machine.path()));
        wim = QDir(winapi::DemoRestoreImage::Folder(machine.path()))
                  .filePath(QLatin1String(winapi::DemoRestoreImage::FileName));
    }

    // Extracts the image's file into the scratch folder; its path there, empty when it failed.
    QString Extracted(const QString& inImage)
    {
        // The tool's output is ignored and success is judged by the file being there.
        // wimlib-imagex puts the file directly into the scratch folder, so
        // /Windows/System32/config/SYSTEM ends up as SYSTEM; two files of the same name would
        // collide.
        RestoreImageToolOutput("wimlib-imagex", { "extract", wim, "1", inImage, "--dest-dir=" + scratch.path() });
        const QString path = QDir(scratch.path()).filePath(QFileInfo(inImage).fileName());
        return QFileInfo::exists(path) ? path : QString();
    }

    QTemporaryDir machine;
    QTemporaryDir scratch;
    QString wim;
};

} // namespace

TEST_F(DemoRestoreImageTest, AWindowsElevenProForX64)
{
    const QString info = RestoreImageToolOutput("wimlib-imagex", { "info", wim, "1" });
    // The line end in the pattern matters: without it a longer name such as "Windows 11 Pro N"
    // would match as well.
    EXPECT_TRUE(info.contains(QRegularExpression("Name:\\s+Windows 11 Pro\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Architecture:\\s+x86_64\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Edition ID:\\s+Professional\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Build:\\s+26100\\n"))) << info.toStdString();

    // What bcdboot copies for UEFI and BIOS start-up, and the recovery environment.
    const QString files = RestoreImageToolOutput("wimlib-imagex", { "dir", wim, "1" });
    // The listing is split into lines so that a path must match a whole line; a search in the text
    // would also accept a longer path that begins the same way.
    for (const char* path : { "/Windows/Boot/EFI/bootmgfw.efi", "/Windows/Boot/PCAT/bootmgr",
                              "/Windows/System32/Recovery/Winre.wim", "/Windows/System32/config/SYSTEM" })
        EXPECT_TRUE(files.split('\n').contains(QLatin1String(path))) << path << "\n" << files.toStdString();

    // The recovery environment is an image inside the image, so it has to be extracted before its
    // own details can be read.
    const QString recovery = Extracted("/Windows/System32/Recovery/Winre.wim");
    ASSERT_FALSE(recovery.isEmpty());
    const QString recoveryInfo = RestoreImageToolOutput("wimlib-imagex", { "info", recovery });
    EXPECT_TRUE(recoveryInfo.contains(QRegularExpression("Boot Index:\\s+1\\n"))) << recoveryInfo.toStdString();
}

// The edition is kept twice, in the image's description and in the registry of the Windows inside
// it. These values have to agree with those the test above reads from the description.
TEST_F(DemoRestoreImageTest, ItsHivesNameTheEditionAndTheComputer)
{
    const QString software = Extracted("/Windows/System32/config/SOFTWARE");
    ASSERT_FALSE(software.isEmpty());
    struct Case {
        const char* name;
        const char* value;
    };
    for (const Case& c : { Case { "ProductName", "Windows 11 Pro" }, Case { "EditionID", "Professional" },
                           Case { "CurrentBuild", "26100" } })
        EXPECT_EQ(RestoreImageToolOutput("hivexget", { software, "\\Microsoft\\Windows NT\\CurrentVersion", c.name })
                      .trimmed(),
                  QLatin1String(c.value))
            << c.name;
    // ControlSet001 is named outright because CurrentControlSet is a link that exists just in a
    // running Windows and not in a hive file on disk.
    const QString system = Extracted("/Windows/System32/config/SYSTEM");
    ASSERT_FALSE(system.isEmpty());
    EXPECT_EQ(RestoreImageToolOutput("hivexget",
                                     { system, "\\ControlSet001\\Control\\ComputerName\\ComputerName", "ComputerName" })
                  .trimmed(),
              "DEMO-PC");
}

// Made once: an image the user replaced stays as it is.
TEST_F(DemoRestoreImageTest, AnImageThatIsThereIsKept)
{
    QFile file(wim);
    // WriteOnly empties the image that SetUp installed, so the text written next is the file's
    // whole content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own image");
    file.close();
    // Finding an image already there counts as success, so Install returns true here too. The file
    // is closed first, which puts the text on disk before Install looks at it.
    ASSERT_TRUE(winapi::DemoRestoreImage::Install(machine.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the user's own image"));
}
