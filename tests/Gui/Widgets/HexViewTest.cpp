#include "Gui/Widgets/HexView.h"

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/NvmeDevice.h"
#include "Device/Platform/Windows.h"
#include "Gui/Widgets/HexData.h"
#include "Gui/Widgets/HexGrid.h"
#include "Gui/Widgets/HexRow.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;

namespace {

StorageDevice HexViewDevice(std::uint64_t size, std::uint32_t sectorSize, const char* uuid = "uuid-1")
{
    StorageDevice device;
    device.UUID = uuid;
    device.Size = size;
    device.LogicalSectorSize = sectorSize;
    device.Sectors = size / sectorSize;
    return device;
}

TEST(HexRowTest, RowTexts)
{
    QByteArray data(512, 'A');
    for (int i = 0; i < 32; ++i) {
        data[i] = static_cast<char>(i);
    }
    data[32] = static_cast<char>(0x7F);
    data[33] = static_cast<char>(0xE9);
    data[34] = static_cast<char>(0xFF);
    struct Case {
        std::uint64_t sector;
        int row;
        int digits;
        QString offset;
        QString firstHex;
        QString firstCharacter;
        qsizetype cells;
    };
    const Case cases[] = {
        { 0, 0, 12, "000000000000", "00", ".", 16 },
        { 0, 1, 4, "0010", "10", ".", 16 },
        { 0, 2, 4, "0020", "7F", ".", 16 },
        { 3, 31, 4, "07F0", "41", "A", 16 },
        { 0, 32, 4, "0200", "", "", 0 },
    };
    for (const Case& c : cases) {
        const HexRowText row = FormatHexRow(data, 512, c.sector, c.row, c.digits);
        EXPECT_EQ(row.offset, c.offset) << c.row;
        ASSERT_EQ(row.hex.size(), c.cells) << c.row;
        ASSERT_EQ(row.characters.size(), c.cells) << c.row;
        if (c.cells) {
            EXPECT_EQ(row.hex[0], c.firstHex) << c.row;
            EXPECT_EQ(row.characters[0], c.firstCharacter) << c.row;
        }
    }
    const HexRowText latin = FormatHexRow(data, 512, 0, 2, 4);
    EXPECT_EQ(latin.hex[1], "E9");
    EXPECT_EQ(latin.characters[1], QString(QChar(0xE9)));
    EXPECT_EQ(latin.hex[2], "FF");
    // Offsets in upper-case hexadecimal.
    EXPECT_EQ(FormatHexRow(data, 512, 0xABC, 0, 8).offset, "00157800");
}

TEST(HexRowTest, ShortDataPaintsOnlyWhatItHoldsAndLongDataOneSector)
{
    const QByteArray shortData(20, 'x');
    EXPECT_EQ(FormatHexRow(shortData, 512, 0, 0, 4).hex.size(), 16);
    EXPECT_EQ(FormatHexRow(shortData, 512, 0, 1, 4).hex.size(), 4);
    EXPECT_EQ(FormatHexRow(shortData, 512, 0, 2, 4).hex.size(), 0);
    const QByteArray longData(1024, 'y');
    EXPECT_EQ(FormatHexRow(longData, 512, 0, 32, 4).hex.size(), 0);
}

TEST(HexViewTest, GeometryFollowsTheDevice)
{
    HexView view;
    view.SetDevice(HexViewDevice(4096ULL * 1000, 4096));
    const HexData& data = view.Data();
    EXPECT_EQ(data.bytesPerSector, 4096u);
    EXPECT_EQ(view.Grid()->sizeHint().height(), 256 * data.lineHeight + 5);
    EXPECT_EQ(data.hexColumnX, data.characterWidth * data.offsetDigits + 10);
    EXPECT_EQ(data.characterColumnX, data.characterWidth * 48 + data.hexColumnX + 5);
    EXPECT_EQ(view.Grid()->sizeHint().width(), data.characterWidth * 32 + data.characterColumnX + 79);
    EXPECT_EQ(data.font.family(), "DejaVu Sans Mono");
    EXPECT_EQ(data.font.pixelSize(), 11);

    view.SetDevice(HexViewDevice(500107862016ULL, 512));
    EXPECT_EQ(view.Data().offsetDigits, 12);
    view.OnDataRead(QByteArray(512, '\0'));
    EXPECT_EQ(FormatHexRow(view.Data().sectorData, 512, 976773167, 31, view.Data().offsetDigits).offset,
              "007470C05FF0");
}

TEST(HexViewTest, NavigationStaysWithinTheDrive)
{
    HexView view;
    QSignalSpy requests(&view, &HexView::ReadDataRequest);
    QSignalSpy changes(&view, &HexView::SectorChanged);
    view.SetDevice(HexViewDevice(512 * 10, 512));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.last()[0].toString(), "uuid-1");
    EXPECT_EQ(requests.last()[1].value<std::uint64_t>(), 0u);
    EXPECT_EQ(changes.last()[1].value<std::uint64_t>(), 9u);

    view.PreviousSector();
    EXPECT_EQ(requests.size(), 1);
    view.SetSector(100);
    EXPECT_EQ(view.CurrentSector(), 9u);
    EXPECT_EQ(requests.last()[1].value<std::uint64_t>(), 9u);
    view.NextSector();
    EXPECT_EQ(requests.size(), 3);
    EXPECT_EQ(requests.last()[1].value<std::uint64_t>(), 9u);
    view.PreviousSector();
    EXPECT_EQ(view.CurrentSector(), 8u);
}

TEST(HexViewTest, EmptyAnswerFillsTheErrorTextAndClearShowsThePrompt)
{
    HexView view;
    view.SetDevice(HexViewDevice(4096 * 4, 4096));
    view.OnDataRead({});
    const QByteArray& data = view.Data().sectorData;
    ASSERT_EQ(data.size(), 4096);
    EXPECT_TRUE(data.startsWith("ERROR READING!!!ERROR READING!!!"));
    // 4096 = 256 copies of the 16-byte text.
    EXPECT_TRUE(data.endsWith("ERROR READING!!!"));

    view.SetDevice(HexViewDevice(500 * 4, 500));
    view.OnDataRead({});
    EXPECT_EQ(view.Data().sectorData.size(), 500);
    EXPECT_TRUE(view.Data().sectorData.endsWith("!!!ERRO"));

    QSignalSpy changes(&view, &HexView::SectorChanged);
    QSignalSpy requests(&view, &HexView::ReadDataRequest);
    view.Clear();
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(changes.last()[0].value<std::uint64_t>(), 0u);
    EXPECT_EQ(changes.last()[1].value<std::uint64_t>(), 0u);
    EXPECT_EQ(view.Data().bytesPerSector, 512u);
    EXPECT_EQ(view.Data().sectorData.size(), 512);

    view.resize(700, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage grid = view.Grid()->grab().toImage();
    EXPECT_EQ(QColor(grid.pixel(3, 3)), QColor(240, 240, 240));
}

// A real emulated drive of a test machine: what the raw calls wrote comes back through
// the device's read and is what the view shows.
TEST(HexViewTest, ShowsWhatTheDriveHolds)
{
    TestMachine machine;
    StorageDrives::Set(machine,
                       QJsonArray { QJsonObject { { "number", 0 },
                                                  { "personality", "nvme" },
                                                  { "bus", "nvme" },
                                                  { "model", "Hex NVMe" },
                                                  { "serial", "HEX0001" },
                                                  { "firmware", "1.0" },
                                                  { "sizeBytes", 4 * 1024 * 1024 } } },
                       400.0);
    StorageDevice record;
    record.DevicePath = "\\\\.\\PhysicalDrive0";
    record.DeviceName = "PhysicalDrive0";
    ASSERT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
    auto device = std::make_shared<NvmeDevice>(record);
    ASSERT_EQ(device->Open(), ErrorCode::Success);
    ASSERT_EQ(device->Identify(), ErrorCode::Success);
    StorageDevice shown = device->GetStorageDevice();
    if (shown.UUID.empty()) {
        shown.UUID = "hex-drive";
    }
    const std::uint32_t sectorSize = device->GetLogicalSectorSize();
    ASSERT_GT(sectorSize, 0u);

    std::vector<std::uint8_t> pattern(sectorSize);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<std::uint8_t>(i * 13 + 1);
    }
    const std::uint64_t sector = 5;
    ASSERT_EQ(Platform::Write(device->GetHandle(), sector * sectorSize, pattern.data(), sectorSize),
              ErrorCode::Success);

    HexView view;
    // The host's part: each request is answered with the sector read from the drive.
    QObject::connect(&view, &HexView::ReadDataRequest, [&](const QString&, std::uint64_t wanted) {
        AlignedBuffer buffer;
        ASSERT_TRUE(buffer.Resize(sectorSize));
        buffer.SetFirstSector(wanted);
        buffer.SetSectorCount(1);
        if (device->Read(buffer) != ErrorCode::Success) {
            view.OnDataRead({});
            return;
        }
        view.OnDataRead(QByteArray(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()));
    });
    view.SetDevice(shown);
    view.SetSector(sector);
    const QByteArray& data = view.Data().sectorData;
    ASSERT_EQ(data.size(), static_cast<qsizetype>(sectorSize));
    EXPECT_EQ(std::memcmp(data.constData(), pattern.data(), sectorSize), 0);
    const HexRowText row = FormatHexRow(data, sectorSize, sector, 1, view.Data().offsetDigits);
    EXPECT_EQ(row.hex[0], QString("%1").arg(pattern[16], 2, 16, QChar('0')).toUpper());
    EXPECT_TRUE(row.offset.endsWith(QString::number(sector * sectorSize + 16, 16).toUpper()));
}

} // namespace
