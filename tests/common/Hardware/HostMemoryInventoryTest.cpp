#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfoImpl.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using Common::Hardware::HardwareInfoImpl;

namespace {

using Block = std::map<std::string, std::string>;

// dmidecode's blocks of one type, each as its "Key: value" lines.
std::optional<std::vector<Block>> Dmidecode(const char* type, const char* title)
{
    QProcess process;
    process.start(QStringLiteral("dmidecode"), { QStringLiteral("-t"), QString::fromLatin1(type) });
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    if (!output.contains(QLatin1String("Handle 0x")))
        return std::nullopt;
    std::vector<Block> blocks;
    bool inside = false;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line == QLatin1String(title)) {
            blocks.emplace_back();
            inside = true;
        } else if (line.isEmpty()) {
            inside = false;
        } else if (inside && line.startsWith(QLatin1Char('\t')) && line.contains(QLatin1String(": "))) {
            const int colon = line.indexOf(QLatin1String(": "));
            blocks.back()[line.mid(1, colon - 1).toStdString()] = line.mid(colon + 2).trimmed().toStdString();
        }
    }
    return blocks;
}

std::uint64_t MemTotalBytes()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression total(QStringLiteral("^MemTotal:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    return total.match(QString::fromLatin1(meminfo.readAll())).captured(1).toULongLong() * 1024;
}

// dmidecode writes "Not Specified" and the like for an empty SMBIOS string.
std::string Dmi(const Block& block, const char* key)
{
    const auto it = block.find(key);
    if (it == block.end())
        return {};
    for (const char* none : { "Not Specified", "Unknown", "None", "Not Provided" })
        if (it->second == none)
            return {};
    return it->second;
}

} // namespace

TEST(HostMemoryInventoryTest, MemoryFiguresMatchProcMeminfo)
{
    TestMachine machine({ { "hostRoot", "/" } });
    HardwareInfoImpl impl;
    const std::uint64_t total = impl.GetTotalPhysicalMemory();
    EXPECT_EQ(total, MemTotalBytes());
    const std::uint64_t free = impl.GetFreePhysicalMemory();
    EXPECT_GT(free, 0u);
    EXPECT_LE(free, total);
}

TEST(HostMemoryInventoryTest, ModulesBoardAndSlotsMatchDmidecode)
{
    const auto devices = Dmidecode("17", "Memory Device");
    const auto arrays = Dmidecode("16", "Physical Memory Array");
    const auto boards = Dmidecode("2", "Base Board Information");
    if (!devices || !arrays || !boards)
        GTEST_SKIP() << "dmidecode cannot read this computer's SMBIOS tables";

    TestMachine machine({ { "hostRoot", "/" } });
    HardwareInfoImpl impl;
    const auto sticks = impl.GatherRamSticks();
    std::vector<Block> installed;
    for (const Block& block : *devices)
        if (Dmi(block, "Size").find("No Module") == std::string::npos && !Dmi(block, "Size").empty())
            installed.push_back(block);
    ASSERT_EQ(sticks.size(), installed.size());
    for (std::size_t i = 0; i < sticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sticks[i].Manufacturer, Dmi(installed[i], "Manufacturer"));
        EXPECT_EQ(sticks[i].Serial, Dmi(installed[i], "Serial Number"));
        EXPECT_EQ(sticks[i].PartNumber, Dmi(installed[i], "Part Number"));
        EXPECT_EQ(sticks[i].Type, Dmi(installed[i], "Type"));
        EXPECT_EQ(sticks[i].FormFactor, Dmi(installed[i], "Form Factor"));
        const std::string speed = Dmi(installed[i], "Speed");
        EXPECT_EQ(sticks[i].Speed, speed.substr(0, speed.find(' ')) + " MHz");
    }

    const auto board = impl.GatherMotherboard();
    ASSERT_FALSE(arrays->empty());
    EXPECT_EQ(std::to_string(board.TotalRamSlots), Dmi(arrays->front(), "Number Of Devices"));
    ASSERT_FALSE(boards->empty());
    EXPECT_EQ(board.Manufacturer, Dmi(boards->back(), "Manufacturer"));
    EXPECT_EQ(board.Model, Dmi(boards->back(), "Product Name"));
    EXPECT_EQ(board.Version, Dmi(boards->back(), "Version"));
    EXPECT_EQ(board.Serial, Dmi(boards->back(), "Serial Number"));
    EXPECT_EQ(board.AssetTag, Dmi(boards->back(), "Asset Tag"));
}
