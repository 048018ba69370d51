#include "reimaging/Files.h"

#include "support/TestMachine.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>
#include <variant>

using tov::imaging::Result;
namespace Code = tov::imaging::ResultCode;

namespace {

std::string Read(const std::string& path, Result* failure = nullptr)
{
    const auto contents = tov::imaging::read_file_contents(path);
    if (std::holds_alternative<Result>(contents)) {
        if (failure) {
            *failure = std::get<Result>(contents);
        }
        return {};
    }
    return std::get<std::string>(contents);
}

} // namespace

TEST(ImagingFiles, WritingMakesTheFoldersAndKeepsTheBytes)
{
    TestMachine machine;
    QDir().mkpath(machine.Path("drives/W"));
    const std::string bytes("<unattend>\n\0\xFF</unattend>\n", 25);
    const std::string path = "W:\\Windows\\Panther\\unattend.xml";
    EXPECT_EQ(tov::imaging::write_file_contents(path, bytes.data(), bytes.size()), Result {});
    EXPECT_EQ(machine.ReadFile("drives/W/Windows/Panther/unattend.xml").toStdString(), bytes);
    EXPECT_EQ(Read(path), bytes);

    // A shorter write truncates.
    EXPECT_EQ(tov::imaging::write_file_contents(path, "x", 1), Result {});
    EXPECT_EQ(Read(path), "x");
}

TEST(ImagingFiles, Failures)
{
    TestMachine machine;
    QDir().mkpath(machine.Path("drives/W/folder"));
    machine.WriteFile("drives/W/plain", "p");

    // No bytes: nothing is made.
    EXPECT_EQ(tov::imaging::write_file_contents("W:\\new\\file.txt", "", 0),
              (Result { Code::InvalidParameter, {}, {} }));
    EXPECT_FALSE(QFileInfo::exists(machine.Path("drives/W/new")));

    EXPECT_EQ(tov::imaging::write_file_contents("W:\\folder", "x", 1).code, Code::AccessDenied);
    // A file stands where a folder should be made.
    const Result underFile = tov::imaging::write_file_contents("W:\\plain\\sub\\x.txt", "x", 1);
    EXPECT_EQ(underFile.code, Code::FileSystemError);
    EXPECT_EQ(underFile.detail, "W:\\plain\\sub\\x.txt");
    EXPECT_EQ(tov::imaging::write_file_contents("W:\\plain\\x.txt", "x", 1).code, Code::AccessDenied);

    Result failure;
    Read("W:\\missing.txt", &failure);
    EXPECT_EQ(failure, (Result { Code::FileNotFound, "File does not exist", "W:\\missing.txt" }));
    Read("W:\\folder", &failure);
    EXPECT_EQ(failure, (Result { Code::AccessDenied, "Cannot open file for reading", "W:\\folder" }));
    EXPECT_EQ(Read("W:\\plain"), "p");
}

TEST(ImagingFiles, WindowsPathTexts)
{
    const std::pair<const char*, const char*> names[] = {
        { "D:\\img\\win11.wim", "win11.wim" },
        { "images/win11.wim", "win11.wim" },
        { "win11.wim", "win11.wim" },
        { "D:\\img\\", "" },
        { "", "" },
        { "D:win11.wim", "win11.wim" },
    };
    for (const auto& [path, name] : names) {
        EXPECT_EQ(tov::imaging::file_name_part(path), name) << path;
    }
    EXPECT_EQ(tov::imaging::join_path("D:\\img", "a.wim"), "D:\\img\\a.wim");
    EXPECT_EQ(tov::imaging::join_path("D:\\img\\", "a.wim"), "D:\\img\\a.wim");
    EXPECT_EQ(tov::imaging::join_path("D:\\img", "C:\\a.wim"), "C:\\a.wim");
    EXPECT_EQ(tov::imaging::join_path("D:\\img", ""), "D:\\img");
}
