/*
 * Checks the inventory end to end on a made-up Linux tree. FakeSysfs writes a small /sys and /proc
 * into a temporary folder, the TestMachine takes that folder as its host root, and
 * HardwareInfoImpl gathers each kind of device from it. The tree is complete before the machine is
 * created. Some names do not occur in the tree: vendors and models of PCI devices are looked up
 * from their numeric ids.
 */
#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfoImpl.h"
#include "common/Utils/String.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Common::Hardware::HardwareInfoImpl;

namespace {

// A fake sysfs: PCI functions, a wired and a USB network interface, an optical drive,
// a USB headset and input devices, read through the stand-in's Linux mapping.
class FakeSysfs {
public:
    // The folder that takes the place of "/". It is deleted together with this object, so the
    // object has to live as long as the machine that reads it; being declared first in the test,
    // it is destroyed last.
    QString Root() const { return m_dir.path(); }

    // Creates the missing parent folders and ends the content with a line break, as sysfs files
    // do. A failed ASSERT only leaves this helper, and the test goes on.
    void Write(const QString& relative, const QByteArray& content) const
    {
        const QString path = QDir(m_dir.path()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content + '\n');
    }
    // The target is stored as given and resolved from the folder the link sits in, so relative
    // targets keep the links inside the temporary tree.
    void Link(const QString& relative, const QString& target) const
    {
        const QString path = QDir(m_dir.path()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::link(target, path)) << relative.toStdString();
    }
    // All functions lie side by side under pci0000:00, whatever bus their address names. The
    // subsystem ids and the revision are the same for all of them. Without a driver name there is
    // no driver link, as for a device that nothing has claimed.
    void Pci(const QString& address, const char* vendor, const char* device, const char* classCode,
             const char* driver = nullptr) const
    {
        const QString folder = QStringLiteral("sys/devices/pci0000:00/") + address;
        Write(folder + "/vendor", vendor);
        Write(folder + "/device", device);
        Write(folder + "/class", classCode);
        Write(folder + "/subsystem_vendor", "0x1028");
        Write(folder + "/subsystem_device", "0x07a1");
        Write(folder + "/revision", "0x31");
        if (driver) {
            // The driver folder has to exist for the link to lead anywhere; its last part is the
            // driver's name.
            QDir().mkpath(QDir(Root()).filePath(QStringLiteral("sys/bus/pci/drivers/") + driver));
            Link(folder + "/driver", QStringLiteral("../../../bus/pci/drivers/") + driver);
        }
        // Three steps up from sys/bus/pci/devices is sys, from where the path goes down to the
        // real folder.
        Link(QStringLiteral("sys/bus/pci/devices/") + address,
             QStringLiteral("../../../devices/pci0000:00/") + address);
    }
    // The interface lives under its device, and sys/class/net only links to it. A null speed
    // leaves out the speed file.
    void Net(const QString& name, const QString& deviceFolder, const char* address, const char* speed) const
    {
        const QString folder = deviceFolder + QStringLiteral("/net/") + name;
        Write(folder + "/address", address);
        Write(folder + "/type", "1");
        if (speed)
            Write(folder + "/speed", speed);
        // From net/<name> two steps up is the device's own folder.
        Link(folder + "/device", QStringLiteral("../.."));
        // mid(4) drops the leading "sys/", since two steps up from sys/class/net is already sys.
        Link(QStringLiteral("sys/class/net/") + name, QStringLiteral("../../") + folder.mid(4));
    }
    // The bus is a hexadecimal number as text. The key and rel masks are hexadecimal words with
    // the highest word first, and they decide whether the device is a keyboard, a mouse or
    // neither.
    void InputDevice(int number, const char* name, const char* bus, const char* key, const char* rel) const
    {
        const QString folder = QStringLiteral("sys/class/input/input%1").arg(number);
        Write(folder + "/name", name);
        Write(folder + "/id/bustype", bus);
        Write(folder + "/id/vendor", "046d");
        Write(folder + "/id/product", "c31c");
        Write(folder + "/capabilities/key", key);
        Write(folder + "/capabilities/rel", rel);
        Write(folder + "/capabilities/abs", "0");
        // Event nodes sit beside the devices and are no devices of their own.
        Write(QStringLiteral("sys/class/input/event%1/dev").arg(number), "13:64");
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST(PeripheralMappingTest, LinuxTreeGivesTheInventoryRecords)
{
    FakeSysfs host;
    host.Pci("0000:00:1f.6", "0x8086", "0x15b7", "0x020000", "e1000e");
    host.Pci("0000:00:1f.1", "0x8086", "0x7111", "0x010180", "ata_piix");
    host.Pci("0000:02:00.0", "0x144d", "0xa808", "0x010802", "nvme");
    host.Pci("0000:00:17.0", "0x8086", "0xa282", "0x010601", "ahci"); // SATA: neither IDE nor SCSI
    host.Pci("0000:00:1f.3", "0x8086", "0xa170", "0x040300", "snd_hda_intel");
    host.Pci("0000:00:14.0", "0x8086", "0xa12f", "0x0c0330", "xhci_hcd");
    // Uses the folder of the PCI function written above, so its vendor, device and driver files
    // belong to this interface.
    host.Net("eno1", "sys/devices/pci0000:00/0000:00:1f.6", "a4:bb:6d:01:02:03", "1000");
    // A USB adapter: the interface's device link names the USB interface, whose parent
    // is the device; its speed is unknown (-1 while the link is down).
    const QString usbDevice = QStringLiteral("sys/devices/pci0000:00/0000:00:14.0/usb2/2-1");
    host.Write(usbDevice + "/idVendor", "0bda");
    host.Write(usbDevice + "/idProduct", "8153");
    host.Write(usbDevice + "/manufacturer", "Realtek");
    host.Write(usbDevice + "/product", "USB 10/100/1000 LAN");
    host.Write(usbDevice + "/serial", "000001");
    host.Write(usbDevice + "/2-1:1.0/bInterfaceClass", "ff");
    host.Net("enx00e04c680001", usbDevice + "/2-1:1.0", "00:e0:4c:68:00:01", "-1");
    // The loopback interface has no device link, so it must not show up among the adapters.
    host.Write("sys/devices/virtual/net/lo/address", "00:00:00:00:00:00");
    host.Link("sys/class/net/lo", "../../devices/virtual/net/lo");
    // A USB headset with two audio interfaces is one sound device.
    host.Write("sys/bus/usb/devices/1-3/idVendor", "0d8c");
    host.Write("sys/bus/usb/devices/1-3/idProduct", "0014");
    host.Write("sys/bus/usb/devices/1-3/manufacturer", "C-Media Electronics Inc.");
    host.Write("sys/bus/usb/devices/1-3/product", "USB Audio Device");
    host.Write("sys/bus/usb/devices/1-3:1.0/bInterfaceClass", "01");
    host.Write("sys/bus/usb/devices/1-3:1.1/bInterfaceClass", "01");
    // A third interface that is not audio, which must not add a card either.
    host.Write("sys/bus/usb/devices/1-3:1.3/bInterfaceClass", "03");
    host.Write("sys/block/sr0/device/vendor", "HL-DT-ST");
    // The trailing blanks are there to be trimmed, as drives pad their model text.
    host.Write("sys/block/sr0/device/model", "DVD+-RW GU90N   ");
    host.Write("sys/block/sda/device/model", "Not optical");
    // The last word has bits 1 to 63 set, and thus the whole range of ordinary keys that marks a
    // keyboard.
    const char* fullKeyboard = "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe";
    host.InputDevice(2, "AT Translated Set 2 keyboard", "0011", fullKeyboard, "0");
    host.InputDevice(3, "Logitech USB Keyboard", "0003", fullKeyboard, "0");
    // Its single key is bit 116 (64 + 52) and it has no axes, so it is neither a keyboard nor a
    // mouse.
    host.InputDevice(4, "Power Button", "0019", "10000000000000 0", "0");
    // The rel mask 3 has bits 0 and 1 set, the two axes that make a pointing device.
    host.InputDevice(5, "SynPS/2 Synaptics TouchPad", "0011", "6420 30000 0 0 0 0", "3");
    // Number 10 comes after 5 in the expected list, although as text "input10" sorts before
    // "input5".
    host.InputDevice(10, "Logitech USB Optical Mouse", "0003", "1f0000 0 0 0 0", "903");

    // ALSA: an HD-audio card with speakers and a microphone, a USB headset card, and a
    // playback-only HDMI card without a device link.
    host.Write("proc/asound/cards",
               " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
               "                      HDA Intel PCH at 0xf7f10000 irq 33\n"
               " 1 [Device         ]: USB-Audio - USB Audio Device\n"
               "                      C-Media USB Audio Device at usb-0000:00:14.0-3, full speed\n"
               " 2 [HDMI           ]: HDA-Intel - HDA Intel HDMI\n"
               "                      HDA Intel HDMI at 0xf7f14000 irq 34");
    // The number before the dash is the card. "playback" gives a speaker and "capture" a
    // microphone, so the third line gives a speaker only.
    host.Write("proc/asound/pcm",
               "00-00: ALC3246 Analog : ALC3246 Analog : playback 1 : capture 1\n"
               "01-00: USB Audio : USB Audio : playback 1 : capture 1\n"
               "02-03: HDMI 0 : HDMI 0 : playback 1");
    host.Link("sys/class/sound/card0/device", "../../../devices/pci0000:00/0000:00:1f.3");
    host.Write("sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/idVendor", "0d8c");
    host.Write("sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/idProduct", "0014");
    host.Write("sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/bInterfaceClass", "01");
    // The link names the USB interface 1-3:1.0; the vendor and product ids are one folder higher,
    // in 1-3.
    host.Link("sys/class/sound/card1/device", "../../../devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0");

    // Video: an integrated adapter sized by its prefetchable window, a discrete one by
    // its driver's VRAM figure (beyond 32 bits), and one with neither.
    host.Pci("0000:00:02.0", "0x8086", "0x5917", "0x030000", "i915");
    // Each line holds start, end and flags of a window, with the end included. The second is
    // 0xefffffff - 0xe0000000 + 1 = 268435456 bytes, the size expected below; the first is only
    // 16777216.
    host.Write("sys/devices/pci0000:00/0000:00:02.0/resource",
               "0x00000000f6000000 0x00000000f6ffffff 0x0000000000140204\n"
               "0x00000000e0000000 0x00000000efffffff 0x000000000014220c\n"
               "0x000000000000f000 0x000000000000f03f 0x0000000000040101");
    host.Pci("0000:03:00.0", "0x1002", "0x73bf", "0x030000", "amdgpu");
    host.Write("sys/devices/pci0000:00/0000:03:00.0/mem_info_vram_total", "17163091968");
    host.Pci("0000:04:00.0", "0x1234", "0x1111", "0x038000");

    TestMachine machine { QJsonObject { { "hostRoot", host.Root() } } };
    HardwareInfoImpl impl;

    const auto nics = impl.GatherNics();
    // The wired and the USB adapter, but not the loopback interface.
    ASSERT_EQ(nics.size(), 2u);
    EXPECT_EQ(nics[0].Manufacturer, "Intel Corporation");
    EXPECT_EQ(nics[0].Model, "Ethernet Connection (2) I219-LM");
    EXPECT_EQ(nics[0].MACAddress, "A4:BB:6D:01:02:03");
    // The speed file gives 1000 megabits per second.
    EXPECT_EQ(nics[0].Speed, "1 gbps");
    EXPECT_EQ(nics[0].PciId, "8086:15B7");
    EXPECT_EQ(nics[0].Interface, "Ethernet 802.3");
    EXPECT_EQ(nics[0].Description, "");
    EXPECT_EQ(nics[1].Manufacturer, "Realtek");
    EXPECT_EQ(nics[1].Model, "USB 10/100/1000 LAN");
    EXPECT_EQ(nics[1].MACAddress, "00:E0:4C:68:00:01");
    EXPECT_EQ(nics[1].Speed, "0 kbps"); // unknown is null, which the reader shows as 0
    EXPECT_EQ(nics[1].PciId, "0BDA:8153");

    const auto controllers = impl.GatherStorageControllers();
    // The IDE function comes before the NVMe one, and the SATA one is missing.
    ASSERT_EQ(controllers.size(), 2u);
    EXPECT_EQ(controllers[0].Model, "82371AB/EB/MB PIIX4 IDE");
    EXPECT_EQ(controllers[0].PciId, "8086:7111");
    // The tree does link a driver for this function, but IDE records carry no driver name.
    EXPECT_EQ(controllers[0].DriverName, "");
    EXPECT_EQ(controllers[1].Manufacturer, "Samsung Electronics Co Ltd");
    EXPECT_EQ(controllers[1].Model, "NVMe SSD Controller SM981/PM981/PM983");
    EXPECT_EQ(controllers[1].DriverName, "nvme");
    EXPECT_EQ(controllers[1].PciId, "144D:A808");

    const auto cards = impl.GatherMultimediaCards();
    // The HD audio function and the headset, whose two audio interfaces give one card.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].Model, "100 Series/C230 Series Chipset Family HD Audio Controller");
    EXPECT_EQ(cards[0].PciId, "8086:A170");
    EXPECT_EQ(cards[1].Manufacturer, "C-Media Electronics Inc.");
    EXPECT_EQ(cards[1].Model, "USB Audio Device");
    EXPECT_EQ(cards[1].PciId, "0D8C:0014");

    const auto optical = impl.GatherOpticalDrives();
    ASSERT_EQ(optical.size(), 1u);
    EXPECT_EQ(optical[0].Manufacturer, "HL-DT-ST");
    // The vendor is put in front of the model text, and the padding is gone.
    EXPECT_EQ(optical[0].Model, "HL-DT-ST DVD+-RW GU90N");
    EXPECT_EQ(optical[0].Description, "CD-ROM Drive");

    const auto keyboards = impl.GatherKeyboards();
    // There is just one built-in keyboard, so leaving out every second one removes nothing here.
    ASSERT_EQ(keyboards.size(), 2u);
    EXPECT_EQ(keyboards[0].Description, "AT Translated Set 2 keyboard");
    EXPECT_TRUE(keyboards[0].BuiltIn);
    EXPECT_EQ(keyboards[1].Description, "Logitech USB Keyboard");
    EXPECT_FALSE(keyboards[1].BuiltIn);
    const auto mice = impl.GatherPointingDevices();
    ASSERT_EQ(mice.size(), 2u);
    EXPECT_EQ(mice[0].Description, "SynPS/2 Synaptics TouchPad");
    EXPECT_TRUE(mice[0].BuiltIn);
    EXPECT_EQ(mice[1].Description, "Logitech USB Optical Mouse");
    EXPECT_FALSE(mice[1].BuiltIn);

    const auto adapters = impl.GatherDisplayAdapters();
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[0].Manufacturer, "Intel Corporation");
    EXPECT_EQ(adapters[0].Model, "UHD Graphics 620");
    EXPECT_EQ(adapters[0].PciId, "8086:5917");
    // The size of the prefetchable window, in the same text form as the record.
    EXPECT_EQ(adapters[0].VideoMemory, Common::Utils::String::FormatByteSize(268435456));
    EXPECT_EQ(adapters[1].Manufacturer, "Advanced Micro Devices, Inc. [AMD/ATI]");
    // The 17163091968 bytes do not fit into 32 bits and are held at the largest 32-bit value.
    EXPECT_EQ(adapters[1].VideoMemory, Common::Utils::String::FormatByteSize(4294967295u));
    EXPECT_EQ(adapters[2].VideoMemory, Common::Utils::String::FormatByteSize(0));
    // The 0x0380 class counts as a display adapter as well, even with no driver and no known
    // memory size.
    EXPECT_EQ(adapters[2].PciId, "1234:1111");

    const auto microphones = impl.GatherMicrophones();
    // The HDMI card has no capture stream and therefore no microphone.
    ASSERT_EQ(microphones.size(), 2u);
    // The text in parentheses is the card's name after the " - " in the cards list.
    EXPECT_EQ(microphones[0].Description, "Microphone (HDA Intel PCH)");
    EXPECT_TRUE(microphones[0].BuiltIn);
    EXPECT_EQ(microphones[1].Description, "Microphone (USB Audio Device)");
    EXPECT_FALSE(microphones[1].BuiltIn);
    const auto speakers = impl.GatherSpeakers();
    ASSERT_EQ(speakers.size(), 3u);
    EXPECT_EQ(speakers[0].Description, "Speakers (HDA Intel PCH)");
    EXPECT_TRUE(speakers[0].BuiltIn);
    EXPECT_EQ(speakers[1].Description, "Speakers (USB Audio Device)");
    EXPECT_FALSE(speakers[1].BuiltIn);
    // No parent to ask: the speakers' default.
    EXPECT_EQ(speakers[2].Description, "Speakers (HDA Intel HDMI)");
    EXPECT_FALSE(speakers[2].BuiltIn);
}
