#include "startup/qml/Corvane/TovCommon/ArchiveWriter.h"

#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <stdexcept>

using TovCommon::ArchiveEntry;
using TovCommon::ArchiveFormat;
using TovCommon::ArchiveWriter;

namespace {

using Entries = std::map<std::string, ArchiveEntry>;

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}

void add(Entries& entries, const std::string& path, std::vector<std::uint8_t> data)
{
    ArchiveEntry entry;
    entry.path = path;
    entry.permissions = 0664;
    entry.fileType = 0x8000;
    entry.modificationTime = 1735689600;
    entry.data = std::move(data);
    entries.emplace(path, std::move(entry));
}

QByteArray asBytes(const std::vector<std::uint8_t>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

QList<QByteArray> lines(const QByteArray& text)
{
    QList<QByteArray> out = text.split('\n');
    out.removeAll(QByteArray());
    return out;
}

QByteArray member(const std::vector<std::uint8_t>& archive, const QString& path)
{
    const ToolRun run = ToolRun::Of(QStringLiteral("bsdtar"), { QStringLiteral("-xOf"), QStringLiteral("-"), path },
                                    asBytes(archive));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.out;
}

struct FormatCase {
    unsigned code;
    QByteArray magic;
    // What bsdtar -tvvf reports as the format and the filter.
    const char* name;
};

void PrintTo(const FormatCase& item, std::ostream* out)
{
    *out << "format " << item.code;
}

class ArchiveFormats : public testing::TestWithParam<FormatCase> {};

// Each format is read back by an independent reader: members in byte order of their paths,
// 0664 regular files, contents whole, the empty one of zero length.
TEST_P(ArchiveFormats, ReadBackByBsdtar)
{
    Entries entries;
    add(entries, "empty.txt", {});
    add(entries, "a/x", bytesOf("lower case folder"));
    add(entries, "B/x", bytesOf("upper case folder"));
    add(entries, "System/ipconfig.txt", bytesOf(std::string(5000, 'i')));
    const auto archive = ArchiveWriter::writeArchive(entries, static_cast<ArchiveFormat>(GetParam().code));
    ASSERT_TRUE(asBytes(archive).startsWith(GetParam().magic));

    const QList<QByteArray> members = lines(
        ToolRun::Of(QStringLiteral("bsdtar"), { QStringLiteral("-tvf"), QStringLiteral("-") }, asBytes(archive)).out);
    ASSERT_EQ(members.size(), 4);
    const QList<QByteArray> names { "B/x", "System/ipconfig.txt", "a/x", "empty.txt" };
    for (int i = 0; i < members.size(); ++i) {
        EXPECT_TRUE(members[i].startsWith("-rw-rw-r-- ")) << members[i].toStdString();
        EXPECT_TRUE(members[i].endsWith(" " + names[i])) << members[i].toStdString();
    }
    EXPECT_EQ(member(archive, QStringLiteral("B/x")), "upper case folder");
    EXPECT_EQ(member(archive, QStringLiteral("a/x")), "lower case folder");
    EXPECT_EQ(member(archive, QStringLiteral("System/ipconfig.txt")), QByteArray(5000, 'i'));
    EXPECT_EQ(member(archive, QStringLiteral("empty.txt")), QByteArray());
    EXPECT_TRUE(members[3].contains(" 0 Jan  1  2025 empty.txt")) << members[3].toStdString();
    // No folder members, though the paths hold slashes.
    EXPECT_FALSE(members.join('\n').contains("drw"));

    // The format and filter as the reader's own detection names them.
    const ToolRun run
        = ToolRun::Of(QStringLiteral("bsdtar"), { QStringLiteral("-tvvf"), QStringLiteral("-") }, asBytes(archive));
    EXPECT_TRUE(run.out.contains(GetParam().name)) << run.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ArchiveFormats,
    testing::Values(FormatCase { 2, QByteArray("\x1f\x8b", 2), "POSIX ustar format,  Compression: gzip" },
                    FormatCase { 3,
                                 QByteArray("\xfd"
                                            "7zXZ\0",
                                            6),
                                 "POSIX ustar format,  Compression: xz" },
                    FormatCase { 4, QByteArray("\x28\xb5\x2f\xfd", 4), "POSIX ustar format,  Compression: zstd" },
                    FormatCase { 5, QByteArray("PK\x03\x04", 4), "ZIP 2.0 (deflation),  Compression: none" },
                    FormatCase { 6, QByteArray("BZh"), "POSIX ustar format,  Compression: bzip2" }),
    [](const testing::TestParamInfo<FormatCase>& info) {
        return "Code" + std::to_string(info.param.code);
    });

TEST(ArchiveWriterTest, OtherCodesAreRefused)
{
    for (const unsigned code : { 0u, 1u, 7u, 65535u }) {
        try {
            ArchiveWriter::writeArchive({}, static_cast<ArchiveFormat>(code));
            ADD_FAILURE() << "code " << code << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), "Unsupported format: " + std::to_string(code));
        }
    }
}

// No members is an archive all the same: the end-of-archive blocks, compressed.
TEST(ArchiveWriterTest, NoMembersGiveAnEmptyArchive)
{
    for (const auto format : { ArchiveFormat::TarXz, ArchiveFormat::Zip }) {
        const auto archive = ArchiveWriter::writeArchive({}, format);
        EXPECT_FALSE(archive.empty());
        const ToolRun run
            = ToolRun::Of(QStringLiteral("bsdtar"), { QStringLiteral("-tf"), QStringLiteral("-") }, asBytes(archive));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// Members that do not compress make the archive larger than their data; it still packs
// whole.
TEST(ArchiveWriterTest, ManyIncompressibleMembersPack)
{
    Entries entries;
    QRandomGenerator random(105);
    std::vector<std::uint8_t> last;
    for (int i = 0; i < 200; ++i) {
        std::vector<std::uint8_t> data(100 * 1024);
        random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / sizeof(quint32));
        last = data;
        add(entries, "Logs/member" + std::to_string(1000 + i) + ".bin", std::move(data));
    }
    const auto archive = ArchiveWriter::writeArchive(entries, ArchiveFormat::TarGzip);
    EXPECT_GT(archive.size(), 200u * 100 * 1024);
    const ToolRun run
        = ToolRun::Of(QStringLiteral("bsdtar"), { QStringLiteral("-tf"), QStringLiteral("-") }, asBytes(archive));
    EXPECT_EQ(lines(run.out).size(), 200);
    EXPECT_EQ(member(archive, QStringLiteral("Logs/member1199.bin")), asBytes(last));
}

// ustar holds a name of at most 100 bytes after a folder part of at most 155.
TEST(ArchiveWriterTest, PathTooLongForUstarNamesThePath)
{
    Entries entries;
    add(entries, "a.txt", bytesOf("a"));
    const std::string path = std::string("System/").append(120, 'n').append(".txt");
    add(entries, path, bytesOf("long"));
    try {
        ArchiveWriter::writeArchive(entries, ArchiveFormat::TarXz);
        FAIL() << "the long path was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to write archive. Error code: -25 file: " + path);
    }
}

} // namespace
