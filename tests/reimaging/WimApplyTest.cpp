#include "reimaging/WimApply.h"

#include "reimaging/Files.h"
#include "reimaging/Logging.h"

#include "support/TestMachine.h"
#include "support/WimImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tov::imaging::ProgressInfo;
using tov::imaging::Result;
namespace Code = tov::imaging::ResultCode;

namespace {

// A machine with an empty W: volume and an image folder D:\images.
class WimApply : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Volume()));
        ASSERT_TRUE(QDir().mkpath(machine.Path("drives/D/images")));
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

    Result Apply(const std::string& name, const tov::imaging::ProgressCallback& progress = {},
                 const std::wstring& target = L"W:\\")
    {
        return tov::imaging::apply_wim_image(target, Options(name), progress);
    }

    TestMachine machine;
    QTemporaryDir scratch;
};

} // namespace

TEST_F(WimApply, AppliesTheFirstImage)
{
    const QString first = scratch.filePath("first");
    const QString second = scratch.filePath("second");
    const std::uint64_t total = WimImages::MakeSampleTree(first);
    WimImages::MakeSampleTree(second);
    WimImages::WriteFile(second + "/only-in-two.txt", 10);
    ASSERT_TRUE(WimImages::Capture(first, ImageFile("win11.wim"), "one"));
    ASSERT_TRUE(WimImages::Append(second, ImageFile("win11.wim"), "two"));

    std::vector<ProgressInfo> reports;
    bool tempSeen = false;
    const Result result = Apply("win11", [&](const ProgressInfo& report) {
        reports.push_back(report);
        tempSeen = tempSeen || QFileInfo(Volume() + "/temp").isDir();
        return true;
    });
    ASSERT_EQ(result, Result {}) << result.message << " / " << result.detail;

    EXPECT_TRUE(tempSeen);
    EXPECT_FALSE(QFileInfo::exists(Volume() + "/temp"));
    EXPECT_EQ(WimImages::Diff(first, Volume()), QString());
    // The hard link stays one file with two names.
    EXPECT_EQ(QFileInfo(Volume() + "/Windows/hosts.link").size(), 824);
    EXPECT_EQ(QFile(Volume() + "/Windows/hosts.link").readAll(), QFile(first + "/Windows/hosts.link").readAll());

    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().stage, 2);
    EXPECT_TRUE(reports.front().busy);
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
    EXPECT_TRUE(QFileInfo(Volume() + "/temp").isDir());

    // The temporary folder is someone else's now: nothing is written.
    QDir(Volume()).removeRecursively();
    QDir().mkpath(Volume() + "/temp");
    result = Apply("win11");
    EXPECT_EQ(result.code, Code::SystemError);
    EXPECT_EQ(result.detail, "Failed to create a temporary directory for the restore operation");
    EXPECT_EQ(VolumeEntries(), QStringList { "temp" });
    QDir(Volume() + "/temp").removeRecursively();

    // Stop on the last report: the copy is complete, the restore is still cancelled.
    result = Apply("win11", [](const ProgressInfo& report) {
        return !(report.stage == 3 && report.percent >= 100);
    });
    EXPECT_EQ(result, (Result { Code::OperationCancelled, "Restore operation was cancelled", {} }));
    EXPECT_EQ(WimImages::Diff(tree, Volume()), QString());

    // "W:" puts the temporary folder at W:temp, the volume's current folder.
    QDir(Volume()).removeRecursively();
    QDir().mkpath(Volume());
    bool tempOnVolume = false;
    result = Apply(
        "win11",
        [&](const ProgressInfo&) {
            tempOnVolume = tempOnVolume || QFileInfo(Volume() + "/temp").isDir();
            return true;
        },
        L"W:");
    EXPECT_EQ(result, Result {});
    EXPECT_TRUE(tempOnVolume);
    EXPECT_FALSE(QFileInfo::exists("W:temp"));

    result = Apply("missing");
    EXPECT_EQ(result.code, Code::FileNotFound);
    EXPECT_EQ(result.detail, "Failed to open WIM file for restore");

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
    tov::imaging::set_log_callback({});
    ASSERT_EQ(result, Result {});

    EXPECT_FALSE(QFileInfo(Volume() + "/Windows/Panther").isSymLink());
    EXPECT_FALSE(QFileInfo(Volume() + "/Windows/Setup/Scripts").isSymLink());
    EXPECT_TRUE(QFileInfo(Volume() + "/Windows/inside").isSymLink());
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "WIM_MSG_WARNING - File: W:\\Windows\\Panther Error: 5"),
              warnings.end());

    const std::string unattend = "<unattend/>";
    EXPECT_EQ(tov::imaging::write_file_contents("W:\\Windows\\Panther\\unattend.xml", unattend.data(), unattend.size()),
              Result {});
    EXPECT_EQ(tov::imaging::write_file_contents("W:\\Windows\\Setup\\Scripts\\SetupComplete.cmd", "x", 1), Result {});
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {});
    EXPECT_TRUE(QFileInfo::exists(Volume() + "/Windows/Panther/unattend.xml"));
}
