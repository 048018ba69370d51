/*
 * Checks the built-in PCI vendor and device tables against the pci.ids file they name as their
 * source. A small Python script parses that file separately and prints the row counts and a
 * sample, which the first test looks up in the tables and through LookupPciNames. The second test
 * covers a lookup that finds the vendor but not the device. The first test needs python3 on the
 * path.
 */
#include "common/Hardware/HardwareIds.h"
#include "common/Hardware/PciIdTables.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// An independent reading of pci.ids: vendor lines have no indent, device lines one tab,
// subsystem lines two; the class list that follows the vendors is not read. It prints
// the two counts, then 25 vendor and 25 device rows spread over the file.
constexpr const char* kReader = R"(
import sys
vendors, devices, vendor = [], [], None
for raw in open(sys.argv[1], encoding='utf-8', errors='replace'):
    line = raw.rstrip('\n')
    if line.startswith('C '):
        break
    if not line.strip() or line.lstrip().startswith('#'):
        continue
    depth = len(line) - len(line.lstrip('\t'))
    ident, _, name = line.strip().partition(' ')
    if depth == 0:
        vendor = ident
        vendors.append((ident, name.strip()))
    elif depth == 1:
        devices.append((vendor, ident, name.strip()))
print(len(vendors), len(devices))
for i in range(25):
    v = vendors[i * len(vendors) // 25]
    print('V', v[0], v[1])
for i in range(25):
    d = devices[i * len(devices) // 25]
    print('D', d[0], d[1], d[2])
)";

} // namespace

TEST(PciIdTablesTest, EqualAnIndependentReadingOfTheSameFile)
{
    QProcess python;
    // After "-c" and the script text, the next argument becomes sys.argv[1], the file to read.
    python.start(
        QStringLiteral("python3"),
        { QStringLiteral("-c"), QString::fromLatin1(kReader), QString::fromUtf8(Common::Hardware::PciIdsSource()) });
    // Also false when python3 cannot be started, so the test fails then rather than being skipped.
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList lines
        = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line of counts, 25 vendors and 25 devices. The script takes row i * n // 25 for i from 0
    // to 24, which starts at the first row and stays below n.
    ASSERT_EQ(lines.size(), 51);
    const QStringList counts = lines[0].split(QLatin1Char(' '));
    EXPECT_EQ(Common::Hardware::PciVendorTable().size(), counts[0].toULongLong());
    EXPECT_EQ(Common::Hardware::PciDeviceTable().size(), counts[1].toULongLong());
    // Lower bounds, so that two readings which both found almost nothing do not pass as equal.
    EXPECT_GT(Common::Hardware::PciVendorTable().size(), 2000u);
    EXPECT_GT(Common::Hardware::PciDeviceTable().size(), 15000u);

    for (int i = 1; i < lines.size(); ++i) {
        // Empty parts are kept here, so joining the name's words again restores it exactly, even
        // with double blanks inside.
        const QStringList fields = lines[i].split(QLatin1Char(' '));
        const auto vendor = static_cast<std::uint16_t>(fields[1].toUShort(nullptr, 16));
        std::string vendorName, deviceName;
        if (fields[0] == QLatin1String("V")) {
            const std::string expected = fields.mid(2).join(QLatin1Char(' ')).toStdString();
            // The lookup takes the first row of an id; the sample row is checked in the table itself.
            bool found = false;
            for (const auto& row : Common::Hardware::PciVendorTable())
                found = found || (row.id == vendor && row.name == expected);
            EXPECT_TRUE(found) << lines[i].toStdString();
            // Without a place for a device name, a known vendor is enough for success.
            EXPECT_TRUE(Common::Hardware::LookupPciNames(vendor, 0, &vendorName)) << lines[i].toStdString();
        } else {
            const auto device = static_cast<std::uint16_t>(fields[2].toUShort(nullptr, 16));
            const std::string expected = fields.mid(3).join(QLatin1Char(' ')).toStdString();
            bool found = false;
            // Device ids are unique only within a vendor, so both ids have to match.
            for (const auto& row : Common::Hardware::PciDeviceTable())
                found = found || (row.vendor == vendor && row.id == device && row.name == expected);
            EXPECT_TRUE(found) << lines[i].toStdString();
            EXPECT_TRUE(Common::Hardware::LookupPciNames(vendor, device, &vendorName, &deviceName))
                << lines[i].toStdString();
        }
    }
}

TEST(PciIdTablesTest, KnownVendorWithUnknownDeviceKeepsTheVendorName)
{
    std::string vendor, device = "kept";
    // A failed lookup may still have filled in the vendor; the device string is left as it was.
    EXPECT_FALSE(Common::Hardware::LookupPciNames(0x8086, 0xFFFE, &vendor, &device));
    EXPECT_EQ(vendor, "Intel Corporation");
    EXPECT_EQ(device, "kept");
}
