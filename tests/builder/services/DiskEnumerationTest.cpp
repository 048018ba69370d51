/*
 * Checks enumerateDisks, the mount-point methods and the debug output against disk images that the
 * sfdisk tool has partitioned. DiskImage creates an image, lets sfdisk write the table and reads
 * it back as JSON, so expected offsets, lengths and ids come from sfdisk and not from numbers
 * typed here. Entry and Volume turn that into the drive list that StorageDrives::Set takes, which
 * has to happen before the first enumerateDisks call. The tests then pick disks by number with
 * Find and compare fields. A machine without sfdisk fails these tests.
 */
#include "builder/services/DiskEnumeration.h"

#include "winapi/base/Errors.h"

#include "support/LogCapture.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// An image file partitioned by sfdisk, and the table as sfdisk reads it back.
class DiskImage {
public:
    // Makes the file at its full size first, since sfdisk lays partitions out within it, then runs
    // sfdisk twice: once to write the table and once to dump it. Failures are EXPECTs, so the
    // constructor finishes even then, with an empty table if the dump could not be read.
    DiskImage(const TestMachine& machine, const QString& name, qint64 size, const QByteArray& script)
        : path(machine.Path(name))
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        file.close();
        // With no script the disk stays blank: table remains empty and Partitions() has no
        // entries, yet Entry() still works.
        if (script.isEmpty())
            return;
        QProcess sfdisk;
        // The target is a plain file and not a device in use, so sfdisk is told not to check for
        // use and not to inform the kernel.
        sfdisk.start("sfdisk", { "--no-reread", "--no-tell-kernel", "-q", path });
        sfdisk.write(script);
        // sfdisk reads its script until the input ends. Without this close it would keep reading,
        // and the wait below would run into its 30 seconds.
        sfdisk.closeWriteChannel();
        EXPECT_TRUE(sfdisk.waitForFinished(30000)) << "sfdisk (fdisk) is missing";
        EXPECT_EQ(sfdisk.exitCode(), 0) << sfdisk.readAllStandardError().toStdString();
        QProcess dump;
        // The scripts may leave out starts and sizes, which sfdisk then chooses; the dump tells
        // what it chose.
        dump.start("sfdisk", { "--json", path });
        EXPECT_TRUE(dump.waitForFinished(30000));
        table = QJsonDocument::fromJson(dump.readAllStandardOutput()).object().value("partitiontable").toObject();
    }

    QJsonArray Partitions() const { return table.value("partitions").toArray(); }
    // sfdisk counts in sectors, taken as 512 bytes here: a start of 2048 becomes 1048576, which is
    // 1 MiB. An index past the last partition gives 0.
    qint64 Offset(int i) const { return Partitions().at(i).toObject().value("start").toInteger() * 512; }
    qint64 Length(int i) const { return Partitions().at(i).toObject().value("size").toInteger() * 512; }
    // Brought into the form that the enumeration reports: lower case and in braces.
    QString Uuid(int i) const { return "{" + Partitions().at(i).toObject().value("uuid").toString().toLower() + "}"; }

    // The drives.json entry of the image as a real drive, with volumes on some partitions.
    QJsonObject Entry(int number, const QString& bus, std::optional<bool> removable, const QJsonArray& volumes) const
    {
        // The spaces around the model are deliberate input; the USB test expects "Image Disk"
        // without them.
        QJsonObject entry { { "number", number },
                            { "kind", "real" },
                            { "path", path },
                            { "bus", bus },
                            { "vendor", "Vend" },
                            { "model", " Image Disk " },
                            { "serial", "IMG" + QString::number(number) },
                            { "firmware", "0.1" },
                            { "partitions", volumes } };
        // With std::nullopt the key is left out altogether, which is different from a drive that
        // states false.
        if (removable)
            entry.insert("removable", *removable);
        return entry;
    }

    // A volume on partition i.
    QJsonObject Volume(int i, const QString& guid, const QJsonObject& extra = {}) const
    {
        QJsonObject volume { { "offset", Offset(i) }, { "length", Length(i) }, { "volumeGuid", guid } };
        // Inserted last, so an extra key with the name of one of the three above would replace its
        // value.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            volume.insert(it.key(), it.value());
        return volume;
    }

    QString path;
    QJsonObject table;
};

// Looks the disk up by its drive number and not by its position in the list. The pointer leads
// into the list passed in, so that list has to outlive it; nullptr means the disk is not listed.
const DiskInfo* Find(const QList<DiskInfo>& disks, int index)
{
    for (const DiskInfo& disk : disks)
        if (disk.index == index)
            return &disk;
    return nullptr;
}

// No starts are given, so sfdisk places the partitions one after another. Twenty of them take 40
// MiB and fit the 64 MiB image used below.
QByteArray GptWithPartitions(int count)
{
    QByteArray script = "label: gpt\n";
    for (int i = 0; i < count; ++i)
        script += "size=2MiB, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n";
    return script;
}

} // namespace

TEST(DiskEnumeration, UsbSticksAndBridgesAreRemovable)
{
    TestMachine machine;
    DiskImage stick(machine, "stick.img", 64 * MiB, "label: dos\nlabel-id: 0x1234ABCD\nstart=2048, type=c\n");
    DiskImage bridged(machine, "bridged.img", 32 * MiB, "label: dos\nlabel-id: 0x00000001\nstart=2048, type=7\n");
    DiskImage internal(machine, "internal.img", 32 * MiB, "label: dos\nlabel-id: 0x00000002\nstart=2048, type=7\n");
    DiskImage card(machine, "card.img", 16 * MiB, {});
    QJsonObject emptyReader = card.Entry(3, "usb", true, {});
    // The reader is present as a drive but holds no medium, so opening it is not enough to get it
    // listed.
    emptyReader.insert("medium", false);
    StorageDrives::Set(
        machine,
        QJsonArray {
            stick.Entry(0, "usb", true,
                        { stick.Volume(
                            0, "{5a5a0000-0000-4000-8000-000000000001}",
                            { { "letters", QJsonArray { "E" } }, { "label", "STICK" }, { "fileSystem", "FAT32" } }) }),
            bridged.Entry(1, "usb", false, {}),
            internal.Entry(2, "sata", false, {}),
            emptyReader,
        });
    LogCapture log;
    const QList<DiskInfo> disks = enumerateDisks();
    // The card reader without a card is left out at the medium check.
    ASSERT_EQ(disks.size(), 3);
    EXPECT_EQ(Find(disks, 3), nullptr);
    // Exactly one message: the other three drives pass the medium check.
    EXPECT_EQ(log.Count(QString("IOCTL_STORAGE_CHECK_VERIFY2 failed %1").arg(ERROR_NOT_READY)), 1);

    const DiskInfo* usb = Find(disks, 0);
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->path, "\\\\.\\PhysicalDrive0");
    EXPECT_TRUE(usb->removable);
    EXPECT_EQ(usb->partitionType, PartitionStyle::Mbr);
    EXPECT_EQ(stick.table.value("id").toString(), "0x1234abcd");
    // For an MBR disk the identifier is the disk signature written in decimal: 0x1234ABCD is
    // 305441741.
    EXPECT_EQ(usb->identifier, "305441741");
    EXPECT_EQ(usb->size, 64 * MiB);
    EXPECT_EQ(usb->vendor, "Vend");
    EXPECT_EQ(usb->model, "Image Disk");
    EXPECT_EQ(usb->serial, "IMG0");
    ASSERT_EQ(usb->partitions.size(), 1);
    const PartitionInfo& fat = usb->partitions.first();
    EXPECT_EQ(fat.type, PartitionType::Other);
    EXPECT_EQ(fat.offset, stick.Offset(0));
    EXPECT_EQ(fat.size, stick.Length(0));
    EXPECT_EQ(fat.path, "\\\\?\\Volume{5a5a0000-0000-4000-8000-000000000001}\\");
    EXPECT_EQ(fat.label, "STICK");
    EXPECT_EQ(fat.fileSystem, "FAT32");
    EXPECT_EQ(fat.mountPoints, QStringList { "E:\\" });

    // A fixed disk behind a USB bridge is still one the USB destination may write.
    ASSERT_NE(Find(disks, 1), nullptr);
    EXPECT_TRUE(Find(disks, 1)->removable);
    // Drives 1 and 2 both state removable as false and differ in their bus, so it is the bus that
    // makes the first one count as removable.
    ASSERT_NE(Find(disks, 2), nullptr);
    EXPECT_FALSE(Find(disks, 2)->removable);

    // A pulled drive is no longer listed.
    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    const QList<DiskInfo> after = enumerateDisks();
    // Drives 1 and 2 remain, as the reader still has no card. The earlier list is a separate
    // object, so its entries are unaffected.
    EXPECT_EQ(after.size(), 2);
    EXPECT_EQ(Find(after, 0), nullptr);
}

TEST(DiskEnumeration, LayoutsAsSfdiskWroteThem)
{
    TestMachine machine;
    // The last partition has no size and takes what is left: the first three use 44 of the 64 MiB.
    DiskImage gpt(machine, "gpt.img", 64 * MiB,
                  "label: gpt\n"
                  "size=8MiB, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B\n"
                  "size=4MiB, type=E3C9E316-0B5C-4DB8-817D-F92DF00215AE\n"
                  "size=32MiB, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
                  "type=DE94BBA4-06D1-4D40-A16A-BFD50179D6AC\n");
    DiskImage many(machine, "many.img", 64 * MiB, GptWithPartitions(20));
    // Slots 1 and 3 are filled and slot 2 is left empty, so the enumeration has to skip an unused
    // entry between two used ones.
    DiskImage mbr(machine, "mbr.img", 32 * MiB,
                  "label: dos\nlabel-id: 0x0badcafe\n"
                  "mbr.img1 : start=2048, size=20480, type=7\n"
                  "mbr.img3 : start=24576, size=20480, type=27\n");
    DiskImage blank(machine, "blank.img", 16 * MiB, {});
    StorageDrives::Set(
        machine,
        QJsonArray {
            gpt.Entry(0, "sata", std::nullopt,
                      { gpt.Volume(0, "{5a5a0000-0000-4000-8000-000000000010}",
                                   { { "fileSystem", "FAT32" }, { "label", "SYSTEM" } }),
                        gpt.Volume(2, "{5a5a0000-0000-4000-8000-000000000012}",
                                   { { "letters", QJsonArray { "C" } }, { "label", "Windows" } }),
                        gpt.Volume(3, "{5a5a0000-0000-4000-8000-000000000013}", { { "label", "Recovery" } }) }),
            many.Entry(1, "nvme", std::nullopt, {}),
            mbr.Entry(2, "sata", std::nullopt, {}),
            blank.Entry(3, "sata", std::nullopt, {}),
        });
    const QList<DiskInfo> disks = enumerateDisks();
    ASSERT_EQ(disks.size(), 4);

    const DiskInfo* system = Find(disks, 0);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->partitionType, PartitionStyle::Gpt);
    // A GPT disk is identified by its disk GUID, in the same braces and lower case as the
    // partition ids.
    EXPECT_EQ(system->identifier, "{" + gpt.table.value("id").toString().toLower() + "}");
    ASSERT_EQ(system->partitions.size(), 4);
    // In the order of the script lines above. The plain data partition, third in the list, has no
    // type of its own and is reported as Other.
    const PartitionType types[]
        = { PartitionType::EfiSystem, PartitionType::MicrosoftReserved, PartitionType::Other, PartitionType::Recovery };
    for (int i = 0; i < 4; ++i) {
        const PartitionInfo& partition = system->partitions.at(i);
        EXPECT_EQ(partition.type, types[i]) << i;
        EXPECT_EQ(partition.id, gpt.Uuid(i)) << i;
        EXPECT_EQ(partition.offset, gpt.Offset(i)) << i;
        EXPECT_EQ(partition.size, gpt.Length(i)) << i;
    }
    EXPECT_EQ(system->partitions.at(2).mountPoints, QStringList { "C:\\" });
    EXPECT_EQ(system->partitions.at(3).label, "Recovery");
    // The entry of this volume names no file system; NTFS is what the test machine reports in that
    // case.
    EXPECT_EQ(system->partitions.at(3).fileSystem, "NTFS");
    EXPECT_TRUE(system->partitions.at(3).mountPoints.isEmpty());
    // The reserved partition carries no volume.
    const PartitionInfo& reserved = system->partitions.at(1);
    EXPECT_TRUE(reserved.path.isEmpty() && reserved.label.isEmpty() && reserved.fileSystem.isEmpty()
                && reserved.mountPoints.isEmpty());

    // More entries than the first layout buffer holds.
    const DiskInfo* twenty = Find(disks, 1);
    ASSERT_NE(twenty, nullptr);
    // An ASSERT, because the loop below indexes twenty entries and must not run on a shorter list.
    ASSERT_EQ(twenty->partitions.size(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(twenty->partitions.at(i).offset, many.Offset(i)) << i;
        EXPECT_EQ(twenty->partitions.at(i).id, many.Uuid(i)) << i;
    }

    const DiskInfo* twoSlots = Find(disks, 2);
    ASSERT_NE(twoSlots, nullptr);
    // 0x0badcafe in decimal, 195939070, following the same rule as for the stick.
    EXPECT_EQ(twoSlots->identifier, QString::number(0x0badcafe));
    ASSERT_EQ(twoSlots->partitions.size(), 2);
    EXPECT_EQ(twoSlots->partitions.at(0).offset, mbr.Offset(0));
    EXPECT_EQ(twoSlots->partitions.at(0).type, PartitionType::Other);
    // Entry 1 of the list is slot 3 of the table, starting at sector 24576, or 12 MiB.
    EXPECT_EQ(twoSlots->partitions.at(1).offset, mbr.Offset(1));
    EXPECT_EQ(twoSlots->partitions.at(1).type, PartitionType::Recovery);

    const DiskInfo* raw = Find(disks, 3);
    ASSERT_NE(raw, nullptr);
    // A disk without a partition table is still listed, with an unknown style and neither
    // identifier nor partitions.
    EXPECT_EQ(raw->partitionType, PartitionStyle::Unknown);
    EXPECT_TRUE(raw->identifier.isEmpty());
    EXPECT_TRUE(raw->partitions.isEmpty());
}

TEST(DiskEnumeration, MountPointsAtAFolder)
{
    TestMachine machine;
    DiskImage gpt(machine, "gpt.img", 32 * MiB, "label: gpt\ntype=DE94BBA4-06D1-4D40-A16A-BFD50179D6AC\n");
    // This folder holds the volume's contents; the entry below refers to it as the volume's
    // "folder", and mounting makes it visible elsewhere.
    ASSERT_TRUE(machine.WriteFile("volumes/recovery/Recovery/WindowsRE/Winre.wim", "wim"));
    StorageDrives::Set(machine,
                       QJsonArray { gpt.Entry(0, "sata", std::nullopt,
                                              { gpt.Volume(0, "{5a5a0000-0000-4000-8000-000000000020}",
                                                           { { "folder", "volumes/recovery" } }) }) });
    QList<DiskInfo> disks = enumerateDisks();
    ASSERT_EQ(disks.size(), 1);
    ASSERT_EQ(disks.first().partitions.size(), 1);
    // A copy: setMountPoint and removeMountPoint update this object's list, while the later
    // enumerateDisks calls read the state afresh and so check the change independently.
    PartitionInfo recovery = disks.first().partitions.first();
    EXPECT_TRUE(recovery.mountPoints.isEmpty());

    LogCapture log;
    // Removing a mount point that was not set fails, logs the failed call and leaves the list as
    // it was.
    EXPECT_FALSE(recovery.removeMountPoint("C:/mnt/re"));
    EXPECT_TRUE(log.Contains("DeleteVolumeMountPoint failed"));
    EXPECT_TRUE(recovery.mountPoints.isEmpty());

    ASSERT_TRUE(recovery.setMountPoint("C:/mnt/re"));
    // The path is stored in Windows form with a closing backslash: C:/mnt/re becomes C:\mnt\re\.
    EXPECT_EQ(recovery.mountPoints, QStringList { "C:\\mnt\\re\\" });
    // The folder shows the volume's files, so the recovery image is read through it.
    QFile wim(machine.Path("drives/C/mnt/re/Recovery/WindowsRE/Winre.wim"));
    ASSERT_TRUE(wim.open(QIODevice::ReadOnly));
    EXPECT_EQ(wim.readAll(), "wim");
    wim.close();
    // Read straight from the machine's state file, to show that the mount reached the system and
    // not just the object.
    const QJsonObject state = QJsonDocument::fromJson(machine.ReadFile("state/volumes.json"))
                                  .object()
                                  .value("{5a5a0000-0000-4000-8000-000000000020}")
                                  .toObject();
    EXPECT_EQ(state.value("mountPoints").toArray(), QJsonArray { "C:\\mnt\\re\\" });
    EXPECT_EQ(enumerateDisks().first().partitions.first().mountPoints, QStringList { "C:\\mnt\\re\\" });

    // Uses the form that the list holds, with backslashes and a closing one, where the mount was
    // made with forward slashes.
    ASSERT_TRUE(recovery.removeMountPoint("C:\\mnt\\re\\"));
    EXPECT_TRUE(recovery.mountPoints.isEmpty());
    // Removing the mount point leaves the folder behind but takes the volume's files out of view.
    EXPECT_TRUE(QDir(machine.Path("drives/C/mnt/re")).exists());
    EXPECT_FALSE(QFile::exists(machine.Path("drives/C/mnt/re/Recovery/WindowsRE/Winre.wim")));
    EXPECT_TRUE(enumerateDisks().first().partitions.first().mountPoints.isEmpty());
}

TEST(DiskEnumeration, TheDebugFormNamesEveryField)
{
    PartitionInfo partition;
    partition.id = "{1}";
    partition.path = "\\\\?\\Volume{2}\\";
    partition.type = PartitionType::Recovery;
    partition.mountPoints = QStringList { "E:\\" };
    DiskInfo disk;
    disk.index = 3;
    disk.removable = true;
    disk.partitionType = PartitionStyle::Gpt;
    disk.partitions = { partition };
    QString text;
    // The QDebug is a temporary, so it is finished at the end of this statement and text is
    // complete when it is checked.
    QDebug(&text) << disk;
    // Enum values appear as numbers, and fields left unset appear as empty or 0. Comparing with
    // startsWith tolerates a space that QDebug may add after the closing brace.
    EXPECT_TRUE(text.startsWith("{Index: 3, Path: , Vendor: , Model: , Serial: , Identifier: , Size: 0, Removable: "
                                "true, Partition Type: 1, Partitions: QList({Id: {1}, Path: \\\\?\\Volume{2}\\, Label: "
                                ", File System: , Size: 0, Offset: 0, Type: 1, MountPoints: QList(E:\\)})}"))
        << text.toStdString();
}
