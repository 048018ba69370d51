#include "common/Utils/File.h"
#include "common/Utils/Logging/LogAppender.h"
#include "common/Utils/Logging/LogMessage.h"
#include "common/Utils/Logging/Logging.h"

#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <system_error>

namespace F = Common::Utils::File;
using Common::Utils::LogAppender;
using Common::Utils::Logging;
using Common::Utils::LogMessage;

namespace {

// Collects the warnings of the code under test.
class CapturedLog : public LogAppender {
public:
    CapturedLog()
    {
        Logging::InstallMessageHandler();
        Logging::SetMessagePattern(QStringLiteral("%{type} %{message}"));
        Logging::AddAppender(this);
    }
    ~CapturedLog() override
    {
        Logging::RemoveAppender(this);
        Logging::SetMessagePattern(QString::fromLatin1(LogMessage::DefaultPattern));
    }
    bool Append(const LogMessage& record) override
    {
        lines.push_back(record.Format().toStdString());
        return true;
    }
    bool Flush() override { return true; }
    std::vector<std::string> lines;
};

class FileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    std::string PathOf(const char* name) const { return folder.filePath(QString::fromUtf8(name)).toStdString(); }
    static QByteArray Raw(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir folder;
};

const std::string InvalidUtf8Name = "bad\xFF\xFEname.bin";

TEST_F(FileTest, ReadGivesEveryByteUnchanged)
{
    const std::string content("a\0b\r\nc\n\xFF", 8);
    const std::string path = PathOf("data.bin");
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }
    EXPECT_EQ(F::ReadFile(path), content);
    EXPECT_EQ(F::TryReadFile(path), content);
}

TEST_F(FileTest, ReadsLargeFileWhole)
{
    std::string content(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31);
    ASSERT_TRUE(F::WriteFile(PathOf("big.bin"), content));
    EXPECT_EQ(F::ReadFile(PathOf("big.bin")), content);
}

TEST_F(FileTest, MissingFileGivesEmptyWithoutLog)
{
    CapturedLog log;
    EXPECT_EQ(F::ReadFile(PathOf("missing.txt")), "");
    EXPECT_EQ(F::TryReadFile(PathOf("missing.txt")), "");
    EXPECT_EQ(F::TryReadFile(""), "");
    EXPECT_EQ(F::TryReadFile(folder.path().toStdString()), "");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileTest, WriteModes)
{
    const struct {
        const char* name;
        std::string content;
        F::WriteMode mode;
        QByteArray expected;
    } cases[] = {
        { "binary.bin", std::string("a\nb\0\r\n", 6), F::WriteMode::Binary, QByteArray("a\nb\0\r\n", 6) },
        { "text.txt", "a\nb", F::WriteMode::Text, QByteArray("a\r\nb") },
        { "text2.txt", "\n\n", F::WriteMode::Text, QByteArray("\r\n\r\n") },
        { "empty.bin", "", F::WriteMode::Binary, QByteArray("") },
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(F::WriteFile(PathOf(c.name), c.content, c.mode)) << c.name;
        EXPECT_EQ(Raw(PathOf(c.name)), c.expected) << c.name;
    }
}

TEST_F(FileTest, WriteTruncatesExistingFile)
{
    const std::string path = PathOf("report.xml");
    ASSERT_TRUE(F::WriteFile(path, std::string(1000, 'x')));
    EXPECT_TRUE(F::TryWriteFile(path, ""));
    EXPECT_EQ(Raw(path), QByteArray(""));
    EXPECT_TRUE(F::TryWriteFile(path, "new"));
    EXPECT_EQ(F::TryReadFile(path), "new");
}

TEST_F(FileTest, WriteIntoMissingFolderFailsAndCreatesNothing)
{
    CapturedLog log;
    const std::string path = PathOf("no/such/folder/file.txt");
    EXPECT_FALSE(F::WriteFile(path, "x"));
    EXPECT_FALSE(F::TryWriteFile(path, "x"));
    EXPECT_FALSE(F::TryWriteFile("", "x"));
    EXPECT_FALSE(QDir(folder.filePath(QStringLiteral("no"))).exists());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileTest, FailedWriteIsReported)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full on this machine";
    // The device accepts the open and fails every write, as a full disk would.
    EXPECT_FALSE(F::WriteFile("/dev/full", std::string(256 * 1024, 'x')));
}

TEST_F(FileTest, WindowsPathsLandOnTheMachinesDrive)
{
    TestMachine machine;
    ASSERT_TRUE(F::TryWriteFile("C:\\report.txt", "line\n", F::WriteMode::Text));
    EXPECT_EQ(machine.ReadFile(QStringLiteral("drives/C/report.txt")), QByteArray("line\r\n"));
    // Windows matches names without regard to letter case.
    EXPECT_EQ(F::TryReadFile("c:/REPORT.TXT"), "line\r\n");
    EXPECT_FALSE(F::TryWriteFile("\\\\server\\share\\x.txt", "x"));
}

TEST_F(FileTest, PathThatIsNotUtf8Throws)
{
    const std::string path = PathOf("") + InvalidUtf8Name;
    EXPECT_THROW(F::ReadFile(path), std::system_error);
    EXPECT_THROW(F::WriteFile(path, "x"), std::system_error);
}

TEST_F(FileTest, TryFormsLogAndFailOnPathThatIsNotUtf8)
{
    const std::string path = PathOf("") + InvalidUtf8Name;
    const std::string reason = std::system_error(std::make_error_code(std::errc::illegal_byte_sequence)).what();
    CapturedLog log;
    EXPECT_EQ(F::TryReadFile(path), "");
    EXPECT_FALSE(F::TryWriteFile(path, "x"));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(log.lines[0].starts_with("W TryReadFile \"")) << log.lines[0];
    EXPECT_NE(log.lines[0].find("\\xFF\\xFEname.bin\" failed"), std::string::npos) << log.lines[0];
    EXPECT_TRUE(log.lines[0].ends_with(" failed " + reason)) << log.lines[0];
    EXPECT_TRUE(log.lines[1].starts_with("W TryWriteFile \"")) << log.lines[1];
    EXPECT_TRUE(log.lines[1].ends_with(" failed " + reason)) << log.lines[1];
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

} // namespace
