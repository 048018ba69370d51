/*
 * Compares the gathered memory modules, slots and board with what dmidecode reads from the same
 * SMBIOS data, and the memory totals with /proc/meminfo. One test uses this computer's own tables
 * and is skipped where dmidecode cannot read them. Another builds the structures byte by byte and
 * writes them twice, as the kernel's entry files for the gathering code and as a dump file for
 * dmidecode. Both pass through the same comparison function, which reads from the TestMachine set
 * up just before.
 */
#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfoImpl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using Common::Hardware::HardwareInfoImpl;

namespace {

using Block = std::map<std::string, std::string>;

// dmidecode's blocks of one type, each as its "Key: value" lines; from this computer's
// tables, or from a dump file when one is given.
std::optional<std::vector<Block>> MemoryDmidecode(const char* type, const char* title, const QString& dump = {})
{
    QProcess process;
    QStringList arguments { QStringLiteral("-t"), QString::fromLatin1(type) };
    if (!dump.isEmpty())
        arguments << QStringLiteral("--from-dump") << dump;
    process.start(QStringLiteral("dmidecode"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // Without any handle no structure of the type was printed, which counts as unreadable rather
    // than as an empty list.
    if (!output.contains(QLatin1String("Handle 0x")))
        return std::nullopt;
    std::vector<Block> blocks;
    bool inside = false;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        // The whole line has to match, so a longer title that begins alike does not open a block.
        // A blank line closes it.
        if (line == QLatin1String(title)) {
            blocks.emplace_back();
            inside = true;
        } else if (line.isEmpty()) {
            inside = false;
        } else if (inside && line.startsWith(QLatin1Char('\t')) && line.contains(QLatin1String(": "))) {
            // For "\tSize: 16 GB" the colon is at 5: the four characters after the tab give the
            // key "Size", and the value starts at 7.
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
    // The multiline option lets ^ match at the start of any line. The figure is in KiB, hence the
    // factor 1024; an unreadable file counts as 0.
    const QRegularExpression total(QStringLiteral("^MemTotal:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    return total.match(QString::fromLatin1(meminfo.readAll())).captured(1).toULongLong() * 1024;
}

// dmidecode writes "Not Specified" and the like for an empty SMBIOS string.
std::string Dmi(const Block& block, const char* key)
{
    // A missing key and a placeholder text both read as empty, so callers need not tell them
    // apart.
    const auto it = block.find(key);
    if (it == block.end())
        return {};
    for (const char* none : { "Not Specified", "Unknown", "None", "Not Provided", "<BAD INDEX>" })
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
    // Free memory changes from one moment to the next, so it is checked against a range, not a
    // second reading.
    const std::uint64_t free = impl.GetFreePhysicalMemory();
    EXPECT_GT(free, 0u);
    EXPECT_LE(free, total);
}

namespace {

// The modules, slots and board of the machine in force against dmidecode's reading.
void ExpectAgreementWithDmidecode(const std::vector<Block>& devices, const std::vector<Block>& arrays,
                                  const std::vector<Block>& boards)
{
    HardwareInfoImpl impl;
    const auto sticks = impl.GatherRamSticks();
    // dmidecode also lists empty slots, which have no stick in the gathered list. They are dropped
    // in order, so the remaining blocks pair up with the sticks by index.
    std::vector<Block> installed;
    for (const Block& block : devices)
        if (Dmi(block, "Size").find("No Module") == std::string::npos && !Dmi(block, "Size").empty())
            installed.push_back(block);
    // Has to stop the function on a mismatch, as the loop uses one index for both lists.
    ASSERT_EQ(sticks.size(), installed.size());
    for (std::size_t i = 0; i < sticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sticks[i].Manufacturer, Dmi(installed[i], "Manufacturer"));
        EXPECT_EQ(sticks[i].Serial, Dmi(installed[i], "Serial Number"));
        EXPECT_EQ(sticks[i].PartNumber, Dmi(installed[i], "Part Number"));
        EXPECT_EQ(sticks[i].Type, Dmi(installed[i], "Type"));
        EXPECT_EQ(sticks[i].FormFactor, Dmi(installed[i], "Form Factor"));
        // "3200 MT/s" is cut at the space and compared as "3200 MHz". An unknown speed becomes an
        // empty text, for which the stick is expected to hold just " MHz".
        const std::string speed = Dmi(installed[i], "Speed");
        EXPECT_EQ(sticks[i].Speed, speed.substr(0, speed.find(' ')) + " MHz");
    }

    const auto board = impl.GatherMotherboard();
    ASSERT_FALSE(arrays.empty());
    EXPECT_EQ(std::to_string(board.TotalRamSlots), Dmi(arrays.front(), "Number Of Devices"));
    // The built tables contain no board, so that test passes an empty list and ends here.
    if (boards.empty())
        return;
    // Of several boards the last one listed is compared, while the slot count comes from the first
    // array.
    EXPECT_EQ(board.Manufacturer, Dmi(boards.back(), "Manufacturer"));
    EXPECT_EQ(board.Model, Dmi(boards.back(), "Product Name"));
    EXPECT_EQ(board.Version, Dmi(boards.back(), "Version"));
    EXPECT_EQ(board.Serial, Dmi(boards.back(), "Serial Number"));
    EXPECT_EQ(board.AssetTag, Dmi(boards.back(), "Asset Tag"));
}

QByteArray Structure(std::vector<std::uint8_t> formatted, std::uint16_t handle, const std::vector<std::string>& strings)
{
    // Fills in the common header: the length of the formatted part in byte 1 and the handle in
    // bytes 2 and 3, low byte first, so 0x1100 becomes 00 11. The caller supplies the type in byte
    // 0 and at least these four bytes.
    formatted[1] = static_cast<std::uint8_t>(formatted.size());
    formatted[2] = handle & 0xFF;
    formatted[3] = handle >> 8;
    QByteArray raw(reinterpret_cast<const char*>(formatted.data()), static_cast<int>(formatted.size()));
    for (const std::string& text : strings)
        raw += QByteArray::fromStdString(text) + '\0';
    // Each string already ends in a zero, and one more closes the set. A structure without strings
    // still needs two zeros, or a reader would take the next structure for its text.
    raw += strings.empty() ? QByteArray(2, '\0') : QByteArray(1, '\0');
    return raw;
}

std::vector<std::uint8_t> MemoryDevice(std::uint16_t size, std::uint8_t form, std::uint8_t type, std::uint16_t speed)
{
    std::vector<std::uint8_t> bytes(0x28, 0);
    bytes[0] = 17;
    bytes[0x04] = 0x00; // array handle 0x1000
    bytes[0x05] = 0x10;
    bytes[0x08] = bytes[0x0A] = 64;
    // The size counts MiB, low byte first; with the top bit set it counts KiB instead.
    bytes[0x0C] = size & 0xFF;
    bytes[0x0D] = size >> 8;
    bytes[0x0E] = form;
    // These bytes are string numbers counted from 1: slot 1, bank 2 and, further down, maker 3,
    // serial 4 and part number 5. A device given two strings points past its set with the last
    // three, which dmidecode shows as a bad index and Dmi reads as empty.
    bytes[0x10] = 1;
    bytes[0x11] = 2;
    bytes[0x12] = type;
    bytes[0x13] = 0x80;
    // Low byte first: 3200 is 0x0C80, stored as 80 0C.
    bytes[0x15] = speed & 0xFF;
    bytes[0x16] = speed >> 8;
    bytes[0x17] = 3;
    bytes[0x18] = 4;
    bytes[0x1A] = 5;
    return bytes;
}

} // namespace

TEST(HostMemoryInventoryTest, ModulesBoardAndSlotsMatchDmidecode)
{
    const auto devices = MemoryDmidecode("17", "Memory Device");
    const auto arrays = MemoryDmidecode("16", "Physical Memory Array");
    const auto boards = MemoryDmidecode("2", "Base Board Information");
    if (!devices || !arrays || !boards)
        GTEST_SKIP() << "dmidecode cannot read this computer's SMBIOS tables";
    TestMachine machine({ { "hostRoot", "/" } });
    ExpectAgreementWithDmidecode(*devices, *arrays, *boards);
}

// The same structures as the kernel's entries and as a table dump that dmidecode decodes.
TEST(HostMemoryInventoryTest, SmbiosEntriesReadAsDmidecodeReadsTheirTable)
{
    QTemporaryDir host;
    std::vector<std::uint8_t> array(0x17, 0);
    array[0] = 16;
    array[0x04] = 3;
    array[0x05] = 3;
    array[0x06] = 3;
    array[0x07] = 0x00, array[0x08] = 0x00, array[0x09] = 0x00, array[0x0A] = 0x02; // 32 GiB in KiB
    array[0x0B] = array[0x0C] = 0xFE;
    // Four slots, matching the four memory devices below.
    array[0x0D] = 4;
    // The devices cover a complete module, an empty slot of size 0, a size given in KiB, and a
    // module with neither speed nor maker. Three of the four should be gathered as sticks.
    const QByteArray entries[] = {
        Structure(array, 0x1000, {}),
        Structure(MemoryDevice(16384, 0x09, 0x1A, 3200), 0x1100,
                  { "DIMM A1", "BANK 0", "Samsung", "0x1234ABCD", "M378A2K43EB1-CWE" }),
        Structure(MemoryDevice(0, 0x09, 0x1A, 0), 0x1101, { "DIMM A2", "BANK 1" }),
        Structure(MemoryDevice(0x8000 | 512, 0x0D, 0x22, 4800), 0x1102,
                  { "DIMM B1", "BANK 2", "Micron", "SER-2", "MTC8C1084S1SC48BA1" }),
        Structure(MemoryDevice(8192, 0x0D, 0x18, 0), 0x1103, { "DIMM B2", "BANK 3" }),
    };
    QByteArray table;
    // Named by type and running number, in the order of the entries above, since the loop pairs
    // the two arrays by index.
    const char* names[] = { "16-0", "17-0", "17-1", "17-2", "17-3" };
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        const QString folder
            = host.filePath(QStringLiteral("sys/firmware/dmi/entries/%1").arg(QLatin1String(names[i])));
        QDir().mkpath(folder);
        QFile raw(folder + QStringLiteral("/raw"));
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write(entries[i]);
        table += entries[i];
    }
    // Type 127 marks the end of the table. It goes into the dump alone, not into the entry files.
    table += Structure(std::vector<std::uint8_t> { 127, 4, 0xFF, 0xFE }, 0xFEFF, {});

    // A dump as dmidecode --dump-bin writes it: the SMBIOS 3 entry point, the table at 32.
    QByteArray entry(24, '\0');
    // The 24 bytes hold the anchor, a checksum at 5, their own length 0x18 at 6, the version 3.3
    // at 7 and 8, the table's size from 12 and its offset at 16.
    entry.replace(0, 5, "_SM3_");
    entry[6] = 0x18;
    entry[7] = 3;
    entry[8] = 3;
    entry[10] = 1;
    const quint32 size = static_cast<quint32>(table.size());
    for (int i = 0; i < 4; ++i)
        entry[12 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    entry[16] = 32;
    int sum = 0;
    for (char c : entry)
        sum += static_cast<unsigned char>(c);
    // Makes all 24 bytes add up to 0 modulo 256: a sum of 500 gives 12, and 512 is 2 * 256. It
    // must come last, after every other byte is set and while this one is still zero.
    entry[5] = static_cast<char>(-sum & 0xFF);
    const QString dump = host.filePath(QStringLiteral("dmi.bin"));
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Eight zeros pad the 24-byte entry point to 32, the offset it states for the table.
    file.write(entry + QByteArray(8, '\0') + table);
    // Closed before dmidecode runs, so that buffered bytes are on disk.
    file.close();

    const auto devices = MemoryDmidecode("17", "Memory Device", dump);
    const auto arrays = MemoryDmidecode("16", "Physical Memory Array", dump);
    ASSERT_TRUE(devices && arrays) << "dmidecode did not read the dump";
    // The empty slot is listed too, so all four devices must appear.
    ASSERT_EQ(devices->size(), 4u);
    TestMachine machine({ { "hostRoot", host.path() } });
    ExpectAgreementWithDmidecode(*devices, *arrays, {});
}
