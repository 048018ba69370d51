/*
 * Runs ScsiDevice against emulated SCSI drives and compares what it reports with what the
 * sg3_utils command-line decoders print for the same page bytes. SetUp installs one drive, then
 * opens and identifies it, so the device's getters are filled before a test body starts. A test
 * usually fetches a page with Page, passes it through Decode to the external tool and picks a
 * value from the text with Field. The expectations therefore depend on the wording of the tools'
 * output.
 */
#include "Device/Platform/Windows.h"
#include "Device/Scsi/Inquiry.h"
#include "Device/ScsiDevice.h"

#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// What ScsiDevice makes of each emulated SCSI drive's pages, compared with what sg3_utils'
// decoders (sg_inq --inhex, sg_vpd --inhex) read from the very same bytes.
namespace {

using Common::DataStructs::ErrorCode;
using ByteVector = std::vector<std::uint8_t>;

struct DriveCase {
    const char* name;
    // The drive's description as handed to the emulated machine.
    QJsonObject entry;
};

// A complete SAS disk description with the given keys put over it, so a case names only what
// differs.
QJsonObject CrossCheckEntry(const QJsonObject& over)
{
    QJsonObject entry {
        { "number", 0 },
        { "personality", "scsi" },
        { "bus", "sas" },
        { "vendor", "SEAGATE" },
        { "model", "ST4000NM0023" },
        { "serial", "Z1Z2ABCD0000C4101XYZ" },
        { "firmware", "0004" },
        { "sizeBytes", 16 * 1024 * 1024 },
        { "rotationRate", 7200 },
        { "wwn", "5000C50012345678" },
        { "capabilities",
          QJsonObject { { "selfTests", QJsonObject { { "supported", true }, { "extendedMinutes", 95 } } } } },
    };
    // Whole top-level values are replaced, not merged: an override of "capabilities" would lose
    // the self-test minutes unless it repeats them.
    for (auto it = over.begin(); it != over.end(); ++it)
        entry[it.key()] = it.value();
    return entry;
}

// The cases differ in what the pages can show: a plain disk, a solid-state drive with an EUI-64
// and transfer limits, a host-aware zoned disk, and one with a newer version and a write same
// limit. An optional field needs a drive here that has it, or its comparison proves little.
const DriveCase kDrives[] = {
    { "SasHdd", CrossCheckEntry({}) },
    { "SasSsd4K",
      CrossCheckEntry({ { "vendor", "HGST" },
                        { "model", "HUSMM1640ASS204" },
                        { "serial", "0QV1ABCD" },
                        { "firmware", "C342" },
                        { "rotationRate", 1 },
                        { "logicalSectorSize", 4096 },
                        { "physicalSectorSize", 4096 },
                        { "wwn", "5000CCA0501A2B3C" },
                        { "scsi",
                          QJsonObject { { "eui64", "0011223344556677" },
                                        { "maxTransferBlocks", 2048 },
                                        { "optimalTransferBlocks", 128 } } } }) },
    { "HostAwareZoned",
      CrossCheckEntry({ { "model", "ST8000AS0022" },
                        { "rotationRate", 5900 },
                        { "scsi", QJsonObject { { "zoned", 1 }, { "zonedExtension", 1 } } } }) },
    { "Spc5DiskWithDescriptorSense",
      CrossCheckEntry(
          { { "vendor", "TOSHIBA" },
            { "model", "AL15SEB120N" },
            { "serial", "X9Y8Z7" },
            { "rotationRate", 10500 },
            { "scsi",
              QJsonObject { { "version", 7 }, { "senseFormat", "descriptor" }, { "maxWriteSameBlocks", 65535 } } } }) },
};

class ScsiDeviceCrossCheckTest : public ::testing::TestWithParam<DriveCase> {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so machines without the tools report
        // a skip and not a failure.
        if (QStandardPaths::findExecutable("sg_inq").isEmpty() || QStandardPaths::findExecutable("sg_vpd").isEmpty())
            GTEST_SKIP() << "sg3-utils is not installed";
        // The drive must exist before its details are looked up below.
        StorageDrives::Set(machine, QJsonArray { GetParam().entry });
        Common::DataStructs::StorageDevice record;
        // The trailing 0 matches the "number" in the drive's entry.
        record.DevicePath = "\\\\.\\PhysicalDrive0";
        ASSERT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
        device = std::make_shared<ScsiDevice>(record);
        ASSERT_EQ(device->Open(), ErrorCode::Success);
        // Comes after Open and before any test reads the device; a fatal failure in these steps
        // also stops the body from running.
        ASSERT_EQ(device->Identify(), ErrorCode::Success);
    }

    // The page as the drive gives it, as far as its own length says.
    ByteVector Page(std::uint8_t code)
    {
        ByteVector page(1024, 0);
        EXPECT_EQ(device->Inquiry(code, true, page.data(), static_cast<std::uint16_t>(page.size())),
                  ErrorCode::Success);
        // The zeros after the page are cut off so that the tool sees just the page. Bytes 2 and 3
        // hold the length without the header: 0x00, 0x3C gives 4 + 60 = 64 bytes.
        page.resize(4 + (page[2] << 8 | page[3]));
        return page;
    }

    // The decoder's text for these bytes.
    QString Decode(const QString& tool, const ByteVector& bytes, const QStringList& arguments = {})
    {
        QString hex;
        // Two digits for each byte, zero-padded and followed by a space, so 0x00, 0xB0 is written
        // as "00 b0 ".
        for (std::uint8_t b : bytes)
            hex += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0'));
        // The counter gives a new file name to each call within a test.
        const QString path = dir.filePath(QStringLiteral("page%1.hex").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hex.toLatin1() + '\n');
        // Closing flushes the text to disk, which must happen before the other process opens the
        // file.
        file.close();
        QProcess process;
        process.start(tool, QStringList { QStringLiteral("--inhex=") + path } + arguments);
        // Also false when the tool could not be started, not only after twenty seconds.
        EXPECT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromLatin1(process.readAllStandardOutput());
    }

    // The first capture group of the first match, or an empty string if nothing matches. With the
    // multiline option, $ in a pattern matches at the end of any line. An empty result converts to
    // 0 in the numeric comparisons.
    static QString Field(const QString& text, const QString& pattern)
    {
        const auto match = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    // Declared before device so that it is destroyed after it: the emulated drive outlives the
    // object using it.
    TestMachine machine;
    QTemporaryDir dir;
    int files = 0;
    std::shared_ptr<ScsiDevice> device;
};

TEST_P(ScsiDeviceCrossCheckTest, StandardInquiry)
{
    const auto& data = device->GetStandardInquiryData();
    // Uses the bytes the device kept from identification, so both decoders work on one and the
    // same answer.
    const QString text = Decode(QStringLiteral("sg_inq"), ByteVector(data.begin(), data.end()));
    const auto inquiry = Scsi::DecodeStandardInquiry(data);
    ASSERT_TRUE(inquiry);
    // The lazy group followed by \s*$ leaves out the blanks that pad the field, and a carriage
    // return if there is one.
    EXPECT_EQ(Field(text, QStringLiteral("Vendor identification: (.*?)\\s*$")).toStdString(), inquiry->vendor);
    EXPECT_EQ(Field(text, QStringLiteral("Product identification: (.*?)\\s*$")).toStdString(), inquiry->product);
    EXPECT_EQ(Field(text, QStringLiteral("Product revision level: (.*?)\\s*$")).toStdString(), inquiry->revision);
    EXPECT_EQ(Field(text, QStringLiteral("Peripheral device type: (.*?)\\s*$")), QStringLiteral("disk"));
    EXPECT_EQ(Field(text, QStringLiteral("version=0x([0-9a-f]+)")).toUInt(nullptr, 16), inquiry->version);
}

TEST_P(ScsiDeviceCrossCheckTest, SupportedPages)
{
    const QString text = Decode(QStringLiteral("sg_vpd"), Page(0x00), { QStringLiteral("--page=sv") });
    const auto lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_TRUE(device->GetSupportedVpdPageSet());
    // The first line of the output is a heading, so the number of pages is one less than the
    // number of lines. Only the count is compared, not the codes.
    EXPECT_EQ(static_cast<std::size_t>(lines.size() - 1), device->GetSupportedVpdPageSet()->size())
        << text.toStdString();
}

TEST_P(ScsiDeviceCrossCheckTest, SerialNumber)
{
    const QString text = Decode(QStringLiteral("sg_vpd"), Page(0x80), { QStringLiteral("--page=sn") });
    EXPECT_EQ(Field(text, QStringLiteral("Unit serial number: (.*)$")).toStdString(),
              device->GetStorageDevice().Serial);
}

TEST_P(ScsiDeviceCrossCheckTest, DeviceIdentification)
{
    const QString text = Decode(QStringLiteral("sg_vpd"), Page(0x83), { QStringLiteral("--page=di") });
    const auto& record = device->GetStorageDevice();
    // The pattern spans two lines, as the tool prints the value on the line below the designator's
    // description.
    const QString naa = Field(text, QStringLiteral("designator type: NAA,  code set: Binary\\s*\\n\\s*(0x[0-9a-f]+)"));
    const QString eui
        = Field(text, QStringLiteral("designator type: EUI-64 based,  code set: Binary\\s*\\n\\s*(0x[0-9a-f]+)"));
    // The common entry has a "wwn", so a missing value means the output was not understood, and
    // there is nothing to compare.
    ASSERT_FALSE(naa.isEmpty()) << text.toStdString();
    // Compared as numbers, so a 0x prefix, letter case or leading zeros make no difference.
    EXPECT_EQ(QString::fromStdString(record.WWID).toULongLong(nullptr, 16), naa.toULongLong(nullptr, 16));
    if (eui.isEmpty())
        EXPECT_TRUE(record.EUI64.empty());
    else
        EXPECT_EQ(QString::fromStdString(record.EUI64).toULongLong(nullptr, 16), eui.toULongLong(nullptr, 16));
}

TEST_P(ScsiDeviceCrossCheckTest, ExtendedInquiry)
{
    const QString text = Decode(QStringLiteral("sg_vpd"), Page(0x86), { QStringLiteral("--page=ei") });
    // The drives all inherit 95 minutes from the common entry.
    EXPECT_EQ(Field(text, QStringLiteral("Extended self-test completion minutes=(\\d+)")).toUInt(),
              device->GetExtendedSelfTestMinutes());
}

TEST_P(ScsiDeviceCrossCheckTest, BlockLimits)
{
    const QString text = Decode(QStringLiteral("sg_vpd"), Page(0xB0), { QStringLiteral("--page=bl") });
    EXPECT_EQ(Field(text, QStringLiteral("Maximum transfer length: (\\d+) blocks")).toUInt(),
              device->GetMaximumTransferLength());
    EXPECT_EQ(Field(text, QStringLiteral("Optimal transfer length: (\\d+) blocks")).toUInt(),
              device->GetOptimalTransferLength());
    EXPECT_EQ(Field(text, QStringLiteral("Maximum unmap LBA count: (\\d+)")).toUInt(),
              device->GetMaximumUnmapLbaCount());
    EXPECT_EQ(Field(text, QStringLiteral("Maximum unmap block descriptor count: (\\d+)")).toUInt(),
              device->GetMaximumUnmapBlockDescriptorCount());
    // Printed in hexadecimal, unlike the fields above, hence the base of 16.
    EXPECT_EQ(Field(text, QStringLiteral("Maximum write same length: 0x([0-9a-f]+) blocks")).toULongLong(nullptr, 16),
              device->GetMaximumWriteSameLength());
}

TEST_P(ScsiDeviceCrossCheckTest, BlockCharacteristics)
{
    const QString text = Decode(QStringLiteral("sg_vpd"), Page(0xB1), { QStringLiteral("--page=bdc") });
    const std::int32_t media = device->GetStorageDevice().MediaType;
    if (text.contains(QStringLiteral("Non-rotating medium")))
        EXPECT_EQ(media, 1);
    else
        EXPECT_TRUE(!Field(text, QStringLiteral("Nominal rotation rate: (\\d+) rpm")).isEmpty() && media == 0)
            << text.toStdString();
}

TEST_P(ScsiDeviceCrossCheckTest, ZonedCharacteristics)
{
    // A drive that does not list the page must count as not zoned, and there is nothing to decode.
    if (!device->GetSupportedVpdPageSet()->contains(0xB6)) {
        EXPECT_EQ(device->GetStorageDevice().ZoneType, 0);
        return;
    }
    const QString text = Decode(QStringLiteral("sg_vpd"), Page(0xB6), { QStringLiteral("--page=0xb6") });
    const QString extension = Field(text, QStringLiteral("Zoned block device extension: (.*)$"));
    const std::int32_t zone = device->GetStorageDevice().ZoneType;
    if (extension.startsWith(QStringLiteral("host aware")))
        EXPECT_EQ(zone, 1);
    else if (extension.startsWith(QStringLiteral("not reported")))
        EXPECT_EQ(zone, 0);
    else
        ADD_FAILURE() << extension.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EmulatedDrives, ScsiDeviceCrossCheckTest, ::testing::ValuesIn(kDrives), [](const auto& info) {
    return std::string(info.param.name);
});

} // namespace
