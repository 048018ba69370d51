/*
 * Compares the hardware inventory with the real computer the tests run on. Each test reads /sys or
 * /proc by itself to build the expected values, then sets the host root of a TestMachine to "/"
 * and checks what HardwareInfoImpl gathers. The selection rules are repeated here, so a changed
 * rule in the inventory has to be changed here too. A host without a kind of device simply yields
 * empty expectations.
 */
#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfoImpl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

using Common::Hardware::HardwareInfoImpl;

namespace {

// A file that cannot be opened reads as an empty string, which as a hexadecimal class code becomes
// 0 and matches no storage class.
QString Line(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

// The bitmap is hexadecimal 64-bit words, highest first, so the last word holds bits 0 to 63. Bit
// 0x145 is 325: 325 / 64 = 5 words before the last, bit 5 in it. A bitmap too short for the bit
// gives a negative index and reads as not set.
bool HasBit(const QString& bitmap, unsigned bit)
{
    const QStringList words = bitmap.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype index = words.size() - 1 - qsizetype(bit / 64);
    return index >= 0 && (words[index].toULongLong(nullptr, 16) >> (bit % 64)) & 1u;
}

} // namespace

// The network adapters are the interfaces of /sys/class/net that sit on a device.
TEST(HostPeripheralInventoryTest, NicsAgreeWithPhysicalInterfaces)
{
    QSet<QString> expected;
    const QDir net(QStringLiteral("/sys/class/net"));
    for (const QString& name : net.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        if (QFileInfo::exists(net.filePath(name + QStringLiteral("/device"))))
            expected.insert(Line(net.filePath(name + QStringLiteral("/address"))).toUpper());
    TestMachine machine({ { "hostRoot", "/" } });
    HardwareInfoImpl impl;
    QSet<QString> listed;
    for (const auto& nic : impl.GatherNics()) {
        listed.insert(QString::fromStdString(nic.MACAddress));
        EXPECT_FALSE(nic.Model.empty());
    }
    // Sets are compared, so the order in which interfaces are listed does not matter.
    EXPECT_EQ(listed, expected);
}

// Keyboards and pointing devices as /proc/bus/input/devices describes them, with the
// built-in ones alternately left out.
TEST(HostPeripheralInventoryTest, KeyboardsAndMiceAgreeWithInputDevices)
{
    QFile file(QStringLiteral("/proc/bus/input/devices"));
    std::vector<std::string> keyboards;
    std::vector<std::string> mice;
    if (file.open(QIODevice::ReadOnly)) {
        bool keyboardShown = false;
        bool mouseShown = false;
        for (const QString& block : QString::fromUtf8(file.readAll()).split(QStringLiteral("\n\n"))) {
            QString name, key, rel, abs;
            uint bus = 0;
            for (const QString& line : block.split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("I:")))
                    bus = line.section(QStringLiteral("Bus="), 1).left(4).toUInt(nullptr, 16);
                else if (line.startsWith(QLatin1String("N: Name=")))
                    name = line.mid(8).remove(QLatin1Char('"'));
                else if (line.startsWith(QLatin1String("B: KEY=")))
                    key = line.mid(7);
                else if (line.startsWith(QLatin1String("B: REL=")))
                    rel = line.mid(7);
                else if (line.startsWith(QLatin1String("B: ABS=")))
                    abs = line.mid(7);
            }
            if (name.isEmpty())
                continue;
            bool keyboard = true;
            // A keyboard needs all of the key bits 1 to 31, so a device with a few buttons does
            // not count as one.
            for (unsigned bit = 1; bit <= 31; ++bit)
                keyboard = keyboard && HasBit(key, bit);
            const bool pointer
                = (HasBit(rel, 0) && HasBit(rel, 1)) || (HasBit(abs, 0) && HasBit(abs, 1) && HasBit(key, 0x145));
            const bool external = bus == 0x03 || bus == 0x05;
            auto& list = keyboard ? keyboards : mice;
            bool& shown = keyboard ? keyboardShown : mouseShown;
            // This must come before the toggle below, or a device that is neither kind would shift
            // the alternation of the mice.
            if (!keyboard && !pointer)
                continue;
            // External devices are always listed and leave the toggle alone. Of the others the
            // first is listed, the second skipped, the third listed, counted separately for
            // keyboards and mice.
            if (external)
                list.push_back(name.toStdString());
            else if ((shown = !shown))
                list.push_back(name.toStdString());
        }
    }
    TestMachine machine({ { "hostRoot", "/" } });
    HardwareInfoImpl impl;
    std::vector<std::string> listedKeyboards;
    for (const auto& keyboard : impl.GatherKeyboards())
        listedKeyboards.push_back(keyboard.Description);
    std::vector<std::string> listedMice;
    for (const auto& mouse : impl.GatherPointingDevices())
        listedMice.push_back(mouse.Description);
    EXPECT_EQ(listedKeyboards, keyboards);
    EXPECT_EQ(listedMice, mice);
}

// The storage controllers are the PCI functions of the IDE and SCSI class codes.
TEST(HostPeripheralInventoryTest, StorageControllersAgreeWithPciClasses)
{
    std::size_t expected = 0;
    const QDir pci(QStringLiteral("/sys/bus/pci/devices"));
    for (const QString& address : pci.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        // The shift drops the lowest byte of the class: 0x010802 becomes 0x0108.
        const uint classCode = Line(pci.filePath(address + QStringLiteral("/class"))).toUInt(nullptr, 16) >> 8;
        expected += classCode == 0x0101 || classCode == 0x0100 || classCode == 0x0104 || classCode == 0x0107
            || classCode == 0x0108;
    }
    TestMachine machine({ { "hostRoot", "/" } });
    HardwareInfoImpl impl;
    // The inventory stops at 128 records, so the expectation is capped likewise.
    EXPECT_EQ(impl.GatherStorageControllers().size(), std::min<std::size_t>(expected, 128));
}
