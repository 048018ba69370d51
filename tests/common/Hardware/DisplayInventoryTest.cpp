/*
 * Checks the display records that GatherDisplays builds from display paths, modes, registry keys
 * and monitor EDIDs. Most tests describe displays in a JSON fixture, with EDID blobs made by
 * EdidBlob, and compare maker, model, year, size, resolution and refresh rate. Where year and size
 * matter, the edid-decode tool reads the same blob as an independent check on the expected values.
 * The last two tests leave the fixtures and use a fake DRM tree in a temporary folder and the
 * connectors of the running computer.
 */
#include "support/EdidBlob.h"
#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfoImpl.h"
#include "winapi/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using Common::DataStructs::Display;
using Common::Hardware::HardwareInfoImpl;

namespace {

// The fixture file is JSON and cannot hold raw bytes, so a blob travels in it as hexadecimal text.
QString Hex(const QByteArray& blob)
{
    return QString::fromLatin1(blob.toHex());
}

class DisplayInventoryTest : public ::testing::Test {
protected:
    // Replaces the whole list, so a test can call this again to describe another set of displays
    // on the same machine.
    void Displays(const QJsonArray& displays)
    {
        machine.WriteFile(QStringLiteral("displays.json"), QJsonDocument(displays).toJson());
    }

    // Uses a new HardwareInfoImpl for each call, so a result cannot depend on what an earlier call
    // left in the object.
    std::vector<Display> Gather()
    {
        HardwareInfoImpl impl;
        return impl.GatherDisplays();
    }

    // One attached display with this EDID and whatever else the case sets.
    Display Only(QJsonObject display)
    {
        display.insert(QStringLiteral("adapter"), QStringLiteral("Intel(R) UHD Graphics 620"));
        Displays({ display });
        const std::vector<Display> displays = Gather();
        // ASSERT_EQ cannot be used in a function that returns a value. The count is therefore only
        // expected, and an empty list gives a default Display instead of reading front() of
        // nothing.
        EXPECT_EQ(displays.size(), 1u);
        return displays.empty() ? Display {} : displays.front();
    }

    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
};

// A small sysfs with DRM connectors of one card.
class FakeDrm {
public:
    QString Root() const { return m_dir.path(); }

    // Creates missing parent folders, so callers may write in any order. A failed ASSERT_TRUE
    // returns from this method only; the calling test goes on.
    void Write(const QString& relative, const QByteArray& content) const
    {
        const QString path = QDir(m_dir.path()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Lays out a PCI device as sysfs does: the real folder lies under sys/devices, and both the
    // bus list and the card's "device" entry are links to it. Through them a connector's card can
    // be traced to its vendor and device ids.
    void Card(int card, const QString& address, const char* vendor, const char* device) const
    {
        const QString pci = QStringLiteral("sys/devices/pci0000:00/") + address;
        Write(pci + "/vendor", QByteArray(vendor) + '\n');
        Write(pci + "/device", QByteArray(device) + '\n');
        QDir().mkpath(QDir(Root()).filePath(QStringLiteral("sys/bus/pci/devices")));
        // The target is relative to the folder that holds the link. Both links here lie in a
        // folder three levels below sys, so the same "../../../devices" reaches sys/devices from
        // either, wherever the temporary root is. QFile::link does not create folders, hence the
        // mkpath before it.
        QFile::link(QStringLiteral("../../../devices/pci0000:00/") + address,
                    QDir(Root()).filePath(QStringLiteral("sys/bus/pci/devices/") + address));
        const QString cardFolder = QStringLiteral("sys/class/drm/card%1").arg(card);
        QDir().mkpath(QDir(Root()).filePath(cardFolder));
        QFile::link(QStringLiteral("../../../devices/pci0000:00/") + address,
                    QDir(Root()).filePath(cardFolder + "/device"));
    }
    // The "enabled" file follows the status, so a connector that is not connected is also
    // disabled. An unplugged one is given an empty EDID and mode list, but its files still exist.
    void Connector(const QString& name, const char* status, const QByteArray& edid, const QByteArray& modes) const
    {
        const QString folder = QStringLiteral("sys/class/drm/") + name;
        Write(folder + "/status", QByteArray(status) + '\n');
        Write(folder + "/enabled", QByteArray(qstrcmp(status, "connected") == 0 ? "enabled\n" : "disabled\n"));
        Write(folder + "/edid", edid);
        Write(folder + "/modes", modes);
    }

private:
    // Deletes the tree when the object is destroyed, so a FakeDrm has to outlive the gathering
    // that reads from it.
    QTemporaryDir m_dir;
};

// The year and image size edid-decode reads from a blob.
struct Decoded {
    // Zero means that the tool's output had no matching line, as happens for the size of a display
    // without fixed dimensions.
    int year = 0;
    int widthCm = 0;
    int heightCm = 0;
};

// Runs the blob through edid-decode and picks the two lines out of its text. A line that is not
// found leaves its zeros in place and is no failure by itself; the callers compare the values.
Decoded DecodeWithTool(const QByteArray& blob)
{
    const QString text = EdidBlob::Decode(blob);
    EXPECT_FALSE(text.isEmpty()) << "edid-decode gave nothing";
    Decoded decoded;
    const QRegularExpressionMatch year = QRegularExpression(QStringLiteral("Made in: week \\d+ of (\\d+)")).match(text);
    if (year.hasMatch())
        decoded.year = year.captured(1).toInt();
    const QRegularExpressionMatch size
        = QRegularExpression(QStringLiteral("Maximum image size: (\\d+) cm x (\\d+) cm")).match(text);
    if (size.hasMatch()) {
        decoded.widthCm = size.captured(1).toInt();
        decoded.heightCm = size.captured(2).toInt();
    }
    return decoded;
}

} // namespace

// The year is 1990 plus the year byte and is accepted from 1991 to 2099. The size is the diagonal
// in whole inches and stays empty when either side is 0.
TEST_F(DisplayInventoryTest, YearAndSizeFromTheMonitorsEdid)
{
    struct Case {
        std::uint8_t yearByte;
        std::uint8_t width;
        std::uint8_t height;
        const char* year;
        const char* size;
    };
    // For 53 x 30 cm the diagonal is sqrt(2809 + 900) = 60.9 cm, and 60.9 / 2.54 = 23.98, which
    // rounds to 24. The year bytes 0, 1, 109 and 110 lie on both sides of the two limits.
    const Case cases[] = {
        { 31, 53, 30, "2021", "24\"" },                                   // 24.0 inches
        { 0, 53, 30, "", "24\"" },                                        // 1990 is before the accepted years
        { 1, 34, 19, "1991", "15\"" },                                    // 15.3
        { 109, 60, 34, "2099", "27\"" },                                  // 27.2
        { 110, 53, 30, "", "24\"" },                                      // 2100
        { 31, 0, 0, "2021", "" },                                         // a projector: no fixed size
        { 31, 53, 0, "2021", "" },       { 31, 121, 68, "2021", "55\"" }, // 54.6 rounds up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "year byte " << int(c.yearByte) << ", " << int(c.width) << "x"
                                        << int(c.height) << " cm");
        EdidBlob edid;
        edid.yearByte = c.yearByte;
        edid.widthCm = c.width;
        edid.heightCm = c.height;
        const QByteArray blob = edid.Bytes();
        // The independent reader sees the same year and size in the blob.
        const Decoded decoded = DecodeWithTool(blob);
        // Holds for the rejected years too: the blob does carry 1990 or 2100, so an empty year in
        // the record comes from the range check and not from a blob that cannot be read.
        EXPECT_EQ(decoded.year, 1990 + c.yearByte);
        // With a side of 0 there is no size to compare. Otherwise the diagonal is computed again
        // from the tool's figures, which also checks the expected texts in the table.
        if (c.width != 0 && c.height != 0) {
            EXPECT_EQ(decoded.widthCm, c.width);
            EXPECT_EQ(decoded.heightCm, c.height);
            const double inches = std::hypot(decoded.widthCm / 2.54, decoded.heightCm / 2.54);
            EXPECT_EQ(std::to_string(std::lround(inches)) + "\"", c.size);
        }

        const Display display = Only({ { "edid", Hex(blob) } });
        EXPECT_EQ(display.Year, c.year);
        EXPECT_EQ(display.Size, c.size);
    }
}

TEST_F(DisplayInventoryTest, EdidOfTheWrongLengthGivesNeitherYearNorSize)
{
    const QByteArray base = EdidBlob().Bytes();
    // Proves that the full block is good before it is cut or extended, so the cases below differ
    // by their length alone.
    ASSERT_EQ(DecodeWithTool(base).year, 2021);
    struct Case {
        QByteArray blob;
        const char* year;
    };
    // The lengths are 127, 256 and 384 bytes. The block of 128 itself is unchanged in the last
    // case, yet neither year nor size is taken from it once the whole blob exceeds the buffer.
    const Case cases[] = {
        { base.left(127), "" },                     // shorter than a base block
        { base + QByteArray(128, '\x02'), "2021" }, // one extension: fits the 256 bytes
        { base + QByteArray(256, '\x02'), "" },     // two extensions: too long for the buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blob.size());
        const Display display = Only({ { "edid", Hex(c.blob) }, { "pnp", "DEL4082" } });
        EXPECT_EQ(display.Year, c.year);
        // Year and size stand or fall together, so a case with an empty year also expects an empty
        // size.
        EXPECT_EQ(display.Size, *c.year ? "24\"" : "");
        // The maker comes from the monitor's identifier and not from the blob, so it survives an
        // EDID of unusable length.
        EXPECT_EQ(display.Manufacturer, "Dell");
    }
}

// The maker is found from the first three letters of the identifier, in any case. A code that is
// not in the table is returned itself, and an identifier too short to hold a code gives nothing.
TEST_F(DisplayInventoryTest, MakerFromTheMonitorsPnpIdentifier)
{
    struct Case {
        QJsonObject overrides;
        const char* manufacturer;
    };
    const Case cases[] = {
        { { { "pnp", "XYZ1234" } }, "XYZ" }, // not in the table: the code itself
        { { { "monitorId", "MONITOR\\del4082\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001" } }, "Dell" },
        { { { "monitorId", "MONITOR\\sam0f99\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001" } }, "Samsung" },
        // No MONITOR\name\ in the identifier: the display path's device key names it.
        { { { "monitorId", "DISPLAY\\LGD0521" }, { "pnp", "LGD0521" } }, "LG" },
        { { { "pnp", "AB" }, { "monitorId", "MONITOR\\AB\\0" } }, "" }, // too short for a code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.overrides).toJson().toStdString());
        QJsonObject display = c.overrides;
        // The blob is the same in each case, and a display described by it alone is reported as
        // Dell. The differing results therefore show that the identifier decides.
        display.insert(QStringLiteral("edid"), Hex(EdidBlob().Bytes()));
        display.insert(QStringLiteral("friendlyName"), QString());
        EXPECT_EQ(Only(display).Manufacturer, c.manufacturer);
    }
}

// A mode frequency from 10 to 500 is used as it is. Outside that range, 0 and 1 included, the rate
// is the target's numerator over its denominator, rounded and held to an upper limit as well.
TEST_F(DisplayInventoryTest, RefreshRateFromTheModeElseTheTargetMode)
{
    struct Case {
        int frequency;
        QJsonArray target;
        const char* refresh;
    };
    // 60000 / 1001 = 59.94 gives "60". The pairs 500 and 501, and 10 and 9, sit on the two edges
    // of the range: the inner value is kept and the outer one gives way to the target. A
    // denominator of 0 must give an empty text, not a division.
    const Case cases[] = {
        { 60, { 0, 0 }, "60" },       { 1, { 60000, 1001 }, "60" }, // a hardware default: 59.94 from the target mode
        { 0, { 60000, 1001 }, "60" }, { 501, { 75, 1 }, "75" },       { 500, { 75, 1 }, "500" },
        { 10, { 75, 1 }, "10" },      { 9, { 144000, 1000 }, "144" }, { 1, { 60, 0 }, "" }, // no denominator
        { 1, { 1000, 1 }, "" },                                                             // above 500 Hz
        { 1, { 19, 2 }, "10" },                                                             // 9.5 rounds up to 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        const Display display
            = Only({ { "edid", Hex(EdidBlob().Bytes()) },
                     { "mode", QJsonObject { { "width", 2560 }, { "height", 1440 }, { "frequency", c.frequency } } },
                     { "targetRefresh", c.target } });
        EXPECT_EQ(display.RefreshRate, c.refresh);
        EXPECT_EQ(display.Resolution, "2560x1440");
    }
}

// The target's own name wins. Without it the registry's text is used: what follows the last
// semicolon, trimmed and freed of enclosing parentheses.
TEST_F(DisplayInventoryTest, ModelFromTheTargetNameElseTheRegistrysFriendlyName)
{
    struct Case {
        QString friendlyName;
        QString registryName;
        const char* model;
    };
    // "  a;b; Acme Panel  " has two semicolons, and only the part after the last one counts. A
    // lone "(" has no closing partner and is kept, which guards the stripping against a text of
    // one character.
    const Case cases[] = {
        { "DELL U2415", "@monitor.inf,%pnpmonitor.devicedesc%;Generic PnP Monitor", "DELL U2415" },
        { "", "@monitor.inf,%pnpmonitor.devicedesc%;Generic PnP Monitor", "Generic PnP Monitor" },
        { "", "(Standard monitor types)", "Standard monitor types" },
        { "", "  a;b; Acme Panel  ", "Acme Panel" },
        { "", "(", "(" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registryName.toStdString());
        const Display display = Only({ { "edid", Hex(EdidBlob().Bytes()) },
                                       { "friendlyName", c.friendlyName },
                                       { "registryFriendlyName", c.registryName } });
        EXPECT_EQ(display.Model, c.model);
        EXPECT_EQ(display.Manufacturer, "Dell");
    }
}

// The connector type alone decides: the blob is the same each time, and only eDP, LVDS and DSI
// count as built in.
TEST_F(DisplayInventoryTest, BuiltInPanelsByTheirConnector)
{
    struct Case {
        const char* connector;
        bool builtIn;
    };
    for (const Case& c : { Case { "eDP", true }, Case { "LVDS", true }, Case { "DSI", true }, Case { "DP", false },
                           Case { "HDMI-A", false }, Case { "VGA", false } }) {
        SCOPED_TRACE(c.connector);
        EXPECT_EQ(Only({ { "edid", Hex(EdidBlob().Bytes()) }, { "connector", c.connector } }).BuiltIn, c.builtIn);
    }
}

// Three of the four sources are attached, and each must get its own monitor's data. Different
// makers, years and sizes would reveal records that were mixed up.
TEST_F(DisplayInventoryTest, EachDisplayOnItsOwnPath)
{
    EdidBlob panel;
    panel.maker = QStringLiteral("LGD");
    panel.product = 0x0521;
    panel.name = QStringLiteral("LP140WF6");
    // 1990 + 28 = 2018. The 31 x 17 cm below give a diagonal of 35.4 cm, or 13.9 inches, which is
    // reported as 14.
    panel.yearByte = 28;
    panel.widthCm = 31;
    panel.heightCm = 17;
    EdidBlob external;
    external.maker = QStringLiteral("SAM");
    external.product = 0x0F99;
    external.name = QStringLiteral("S27R650");
    external.widthCm = 60;
    external.heightCm = 34;
    // The pixel clock of an EDID counts in units of 10 kHz, so this is 241.5 MHz. Divided by (2560
    // + 160) * (1440 + 41) = 4028320 pixels per frame it gives 59.95 Hz.
    external.pixelClock = 24150;
    external.hActive = 2560;
    external.hBlank = 160;
    external.vActive = 1440;
    external.vBlank = 41;
    Displays({ QJsonObject {
                   { "adapter", "Intel(R) UHD Graphics 620" }, { "connector", "eDP" }, { "edid", Hex(panel.Bytes()) } },
               QJsonObject { { "adapter", "Intel(R) UHD Graphics 620" }, { "attached", false } },
               QJsonObject { { "adapter", "NVIDIA GeForce MX150" },
                             { "connector", "HDMI-A" },
                             { "edid", Hex(external.Bytes()) } },
               // Attached without a display path: only the mode and the monitor's key.
               QJsonObject {
                   { "adapter", "DisplayLink USB Device" }, { "edid", Hex(EdidBlob().Bytes()) }, { "path", false } } });
    const std::vector<Display> displays = Gather();
    ASSERT_EQ(displays.size(), 3u);
    EXPECT_EQ(displays[0].Adapter, "Intel(R) UHD Graphics 620");
    EXPECT_EQ(displays[0].Manufacturer, "LG");
    EXPECT_EQ(displays[0].Model, "LP140WF6");
    EXPECT_TRUE(displays[0].BuiltIn);
    EXPECT_EQ(displays[0].Year, "2018");
    EXPECT_EQ(displays[0].Size, "14\"");
    EXPECT_EQ(displays[0].Resolution, "1920x1080");
    EXPECT_EQ(displays[0].RefreshRate, "60");

    // The source that is not attached leaves no gap: the third fixture entry is the second record.
    EXPECT_EQ(displays[1].Adapter, "NVIDIA GeForce MX150");
    EXPECT_EQ(displays[1].Manufacturer, "Samsung");
    EXPECT_EQ(displays[1].Model, "S27R650");
    EXPECT_FALSE(displays[1].BuiltIn);
    EXPECT_EQ(displays[1].Year, "2021");
    EXPECT_EQ(displays[1].Size, "27\"");
    EXPECT_EQ(displays[1].Resolution, "2560x1440");
    // The whole part 59 is within the accepted range, so the target mode, which would round to 60,
    // is not consulted.
    EXPECT_EQ(displays[1].RefreshRate, "59"); // 59.95 Hz: the mode has the whole part

    EXPECT_EQ(displays[2].Adapter, "DisplayLink USB Device");
    EXPECT_EQ(displays[2].Manufacturer, "Dell");
    // The name in the blob is not used as a model: without a display path there is no target name,
    // and the record stays without one although year and maker are known.
    EXPECT_EQ(displays[2].Model, "");
    EXPECT_FALSE(displays[2].BuiltIn);
    EXPECT_EQ(displays[2].Year, "2021");
    EXPECT_EQ(displays[2].Resolution, "1920x1080");
    for (const Display& display : displays) {
        EXPECT_EQ(display.EntityId, -1);
        EXPECT_EQ(display.UUID.size(), 36u);
        EXPECT_EQ(display.Serial, "");
    }
    EXPECT_NE(displays[0].UUID, displays[1].UUID);
}

TEST_F(DisplayInventoryTest, AMonitorThatCannotBeListedIsTakenFromTheFirstRegistryKey)
{
    // The first monitor key of the registry serves, whichever adapter is asked.
    EdidBlob first;
    // AUO comes first both in the fixture and in the order of names, ahead of the second display's
    // Dell key.
    first.maker = QStringLiteral("AUO");
    first.product = 0x203D;
    first.yearByte = 25;
    Displays(
        { QJsonObject {
              { "adapter", "Panel adapter" }, { "edid", Hex(first.Bytes()) }, { "monitor", false }, { "path", false } },
          QJsonObject { { "adapter", "External adapter" },
                        { "edid", Hex(EdidBlob().Bytes()) },
                        { "monitor", false },
                        { "path", false } } });
    const std::vector<Display> displays = Gather();
    ASSERT_EQ(displays.size(), 2u);
    // The second display's own blob would give Dell and 2021. Both records show AUO and 1990 + 25
    // = 2015 instead, so the first key was used for each of them.
    for (const Display& display : displays) {
        EXPECT_EQ(display.Manufacturer, "AUO") << display.Adapter; // not in the table: the code
        EXPECT_EQ(display.Year, "2015") << display.Adapter;
        EXPECT_EQ(display.Model, "") << display.Adapter;
        EXPECT_EQ(display.Resolution, "1920x1080") << display.Adapter;
    }
}

TEST_F(DisplayInventoryTest, HardwareIdsWithoutAMonitorEntryLeaveTheMakerEmpty)
{
    // The display's own key sorts after the one made here.
    Displays(
        { QJsonObject { { "adapter", "Adapter" }, { "pnp", "ZZZ0001" }, { "monitor", false }, { "path", false } } });
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\AAA0001\\1&0", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A REG_MULTI_SZ value is a row of strings that ends at an empty one. The two zeros in a row
    // put that end before MONITOR\DEL4082, while sizeof still stores all the bytes, counted in
    // bytes as the call expects.
    const wchar_t ids[] = L"DISPLAY\\AAA0001\0\0MONITOR\\DEL4082\0";
    ASSERT_EQ(RegSetValueExW(key, L"HardwareID", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(ids), sizeof(ids)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The walk stops at the empty string before the MONITOR entry.
    const std::vector<Display> displays = Gather();
    ASSERT_EQ(displays.size(), 1u);
    // Dell here would mean that the walk had read past the empty string. The record itself is
    // still delivered, with its adapter.
    EXPECT_EQ(displays[0].Manufacturer, "");
    EXPECT_EQ(displays[0].Adapter, "Adapter");
}

// Separates two cases that look alike: without an attached source the list is empty, but an
// attached source with no monitor, path or mode still gives a record with an id of -1 and a UUID.
TEST_F(DisplayInventoryTest, NothingAttachedGivesNoDisplays)
{
    EXPECT_TRUE(Gather().empty()); // fixtures without displays.json
    Displays({ QJsonObject { { "adapter", "A" }, { "attached", false } },
               QJsonObject { { "adapter", "B" }, { "attached", false } } });
    EXPECT_TRUE(Gather().empty());
    // An attached source of which nothing else is known still gives its record.
    Displays({ QJsonObject { { "adapter", "Basic adapter" }, { "monitor", false }, { "path", false } } });
    const std::vector<Display> displays = Gather();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].Adapter, "Basic adapter");
    EXPECT_EQ(displays[0].EntityId, -1);
    EXPECT_FALSE(displays[0].UUID.empty());
    EXPECT_EQ(displays[0].Resolution, "");
    EXPECT_EQ(displays[0].Model, "");
}

// Takes the displays from a DRM tree instead of the fixture file. The adapter's name comes from
// the PCI ids of the card, the connector type from the folder's name, and the rest from the EDID
// and mode files.
TEST(DisplayInventoryDrmTest, ConnectedConnectorsOfAFakeSysfs)
{
    EdidBlob panel;
    panel.maker = QStringLiteral("BOE");
    panel.product = 0x07A5;
    panel.name = QStringLiteral("NV140FHM");
    panel.widthCm = 31;
    panel.heightCm = 17;
    EdidBlob external;
    external.pixelClock = 14835; // 59.94 Hz
    // Declared before the machine, so it is destroyed after it and the tree exists for as long as
    // the machine may read it.
    FakeDrm drm;
    drm.Card(0, QStringLiteral("0000:00:02.0"), "0x8086", "0x5917");
    drm.Connector(QStringLiteral("card0-eDP-1"), "connected", panel.Bytes(), "1920x1080\n1680x1050\n");
    drm.Connector(QStringLiteral("card0-DP-1"), "disconnected", {}, {});
    drm.Connector(QStringLiteral("card0-HDMI-A-1"), "connected", external.Bytes(), "1920x1080\n");
    TestMachine machine(QJsonObject { { "hostRoot", drm.Root() } });

    const std::vector<Display> displays = HardwareInfoImpl().GatherDisplays();
    ASSERT_EQ(displays.size(), 2u); // HDMI-A-1, then eDP-1; DP-1 is unplugged
    EXPECT_EQ(displays[0].Adapter, "UHD Graphics 620");
    EXPECT_FALSE(displays[0].BuiltIn);
    EXPECT_EQ(displays[0].Manufacturer, "Dell");
    EXPECT_EQ(displays[0].Model, "DELL U2415");
    // As with other modes, 59.94 Hz is cut to its whole part and not rounded to 60.
    EXPECT_EQ(displays[0].RefreshRate, "59");
    EXPECT_EQ(displays[0].Year, "2021");
    EXPECT_EQ(displays[1].Adapter, "UHD Graphics 620");
    EXPECT_TRUE(displays[1].BuiltIn);
    EXPECT_EQ(displays[1].Manufacturer, "BOE");
    EXPECT_EQ(displays[1].Model, "NV140FHM");
    EXPECT_EQ(displays[1].Size, "14\"");
    EXPECT_EQ(displays[1].Resolution, "1920x1080");
    EXPECT_EQ(displays[1].RefreshRate, "60");
}

// Lists the connectors directly from sysfs and expects the gathering to find the same ones in the
// same order. It checks only the count and the resolutions, as the monitors themselves are not
// known beforehand.
TEST(DisplayInventoryHostTest, ThisComputersDisplaysAgreeWithItsConnectedConnectors)
{
    QStringList connected;
    QStringList sizes;
    const QDir drm(QStringLiteral("/sys/class/drm"));
    for (const QString& name : drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Keeps names such as card0-eDP-1 and passes over the card folders themselves, such as
        // card0, which have no connector part.
        if (!QRegularExpression(QStringLiteral("^card\\d+-.+-\\d+$")).match(name).hasMatch())
            continue;
        QFile status(drm.filePath(name + QStringLiteral("/status")));
        QFile enabled(drm.filePath(name + QStringLiteral("/enabled")));
        // A connector whose status cannot be read is treated as not connected. A missing "enabled"
        // file, in contrast, does not exclude it below; only the text "disabled" does.
        if (!status.open(QIODevice::ReadOnly) || status.readAll().trimmed() != "connected")
            continue;
        if (enabled.open(QIODevice::ReadOnly) && enabled.readAll().trimmed() == "disabled")
            continue;
        connected << name;
        QFile modes(drm.filePath(name + QStringLiteral("/modes")));
        // Adds an entry even when the mode list is missing or empty, so that sizes and connected
        // keep the same length and share their indices.
        sizes << (modes.open(QIODevice::ReadOnly) ? QString::fromUtf8(modes.readLine()).trimmed() : QString());
    }
    if (connected.isEmpty())
        GTEST_SKIP() << "this computer has no connected DRM connector";
    TestMachine machine;
    const std::vector<Display> displays = HardwareInfoImpl().GatherDisplays();
    // Has to be an assertion that ends the test, since the loop below indexes displays by the
    // position of the connector.
    ASSERT_EQ(displays.size(), static_cast<std::size_t>(connected.size()));
    for (qsizetype i = 0; i < connected.size(); ++i) {
        // A connector without a mode list offers nothing to compare, so it counts towards the
        // number of displays only.
        if (!sizes[i].isEmpty()) {
            EXPECT_EQ(displays[i].Resolution, sizes[i].toStdString()) << connected[i].toStdString();
        }
    }
}
