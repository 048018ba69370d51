/*
 * Builds the description of a demo machine's drives as JSON and lays the one disk image that needs
 * content from the start, the USB stick's. WriteDemoDrives is the first set-up: it lays the stick,
 * then saves drives.json, whose presence marks the machine as set up from then on.
 * LayMissingDemoStick covers the later case, a set-up machine whose stick image is gone. The
 * stick's number, size and first partition offset are shared constants, because the JSON entry and
 * the partition table in the image must describe the same layout.
 */
#include "winapi/storage/DemoDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>

namespace winapi::storage {

namespace {

constexpr qint64 kDemoMiB = 1024 * 1024;
// Partitions start at 1 MiB, as Windows aligns them.
constexpr qint64 kFirstPartition = kDemoMiB;
constexpr qint64 kSectorSize = 512;
// Ties three things together: the image's file name, the "number" of the stick's JSON entry and
// what DemoStickNumber returns.
constexpr int kStickNumber = 3;
constexpr int kRestoreDiskNumber = 7;
// The SATA controller of the SSDs and the HDD.
constexpr const char* kSataController = "PCI\\VEN_1B21&DEV_0612&SUBSYS_00000000&REV_01\\4&2A5C3F1&0&00E4";
constexpr qint64 kStickSize = 192 * kDemoMiB;
// MBR partition type of a FAT32 volume addressed by LBA.
constexpr unsigned char kFat32LbaType = 0x0C;

// Stores the lowest byte first, as MBR fields are laid out: 2048 (0x00000800) becomes 00 08 00 00.
// The array must already reach at + 3.
void PutLittleEndian32(QByteArray& bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

QString DemoStickImage(const QString& machineRoot)
{
    // For the machine folder "demo" this gives demo/images/drive3.img.
    return QDir(machineRoot).filePath(QStringLiteral("images/drive%1.img").arg(kStickNumber));
}

// The demo stick as a shop sells it: an MBR with one FAT32 partition at 1 MiB, matching
// its entry in drives.json, so that its volume is found by its layout, and a FAT volume
// made by mkfs.fat when the host has it. Only an image that does not exist yet is made;
// true when it was made.
bool LayDemoStick(const QString& machineRoot)
{
    const QString image = DemoStickImage(machineRoot);
    // An existing image is left alone whatever it holds, so a stick that was written to or erased
    // keeps its state.
    if (QFile::exists(image))
        return false;
    // What the medium kept of an earlier image (its key, a background) is no part of the new one.
    for (const QString& kept :
         QDir(QFileInfo(image).path()).entryList({ QFileInfo(image).fileName() + QStringLiteral(".*") }, QDir::Files))
        QFile::remove(QDir(QFileInfo(image).path()).filePath(kept));
    QDir().mkpath(QFileInfo(image).path());
    QFile file(image);
    // The resize gives the file its full length without writing data, so the sectors not written
    // later read as zeros.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(kStickSize))
        return false;
    // Starting from zeros leaves the other three partition entries empty and the status byte of
    // the first one clear, so the partition is not flagged active.
    QByteArray mbr(int(kSectorSize), '\0');
    const int entry = 0x1BE; // the first partition entry
    mbr[entry + 4] = char(kFat32LbaType);
    // Start and length are counted in sectors: 1 MiB / 512 is 2048, and the remaining 191 MiB give
    // 391168.
    PutLittleEndian32(mbr, entry + 8, quint32(kFirstPartition / kSectorSize));
    PutLittleEndian32(mbr, entry + 12, quint32((kStickSize - kFirstPartition) / kSectorSize));
    // Beyond the cylinder range: the LBA fields count (as for any disk over 8 GiB).
    for (const int chs : { entry + 1, entry + 5 }) {
        mbr[chs] = char(0xFE);
        mbr[chs + 1] = char(0xFF);
        mbr[chs + 2] = char(0xFF);
    }
    // Offset 0x1B8 is 440, the first byte after the code area that BootSect replaces, so the
    // signature outlives a bootsect run.
    PutLittleEndian32(mbr, 0x1B8, 0x44454D4F); // disk signature
    mbr[510] = char(0x55);
    mbr[511] = char(0xAA);
    file.write(mbr);
    // Closing flushes the buffered sector to disk before mkfs.fat opens the same image by name.
    file.close();
    const QString mkfs = QStringLiteral("/usr/sbin/mkfs.fat");
    if (QFileInfo(mkfs).isExecutable()) {
        QProcess format;
        // The two numbers have different units: --offset is in sectors (2048), while the last
        // argument is a count of 1024-byte blocks, 191 * 1024 = 195584. Together they keep the
        // file system inside the partition and away from the MBR.
        format.start(mkfs,
                     { QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-n"), QStringLiteral("DEMO"),
                       QStringLiteral("-S"), QString::number(kSectorSize), QStringLiteral("--offset"),
                       QString::number(kFirstPartition / kSectorSize), image,
                       QString::number((kStickSize - kFirstPartition) / 1024) });
        format.waitForFinished(30000);
    }
    // True says that the image and its partition table were laid. It is also returned when
    // mkfs.fat is not there and the partition stays without a file system.
    return true;
}

// Offset and length are in bytes. The single letter is wrapped in an array because "letters" is a
// list.
QJsonObject Partition(qint64 offset, qint64 length, const char* guid, const char* letter, const char* fileSystem)
{
    return QJsonObject {
        { "offset", offset },         { "length", length },
        { "volumeGuid", guid },       { "letters", QJsonArray { letter } },
        { "fileSystem", fileSystem },
    };
}

} // namespace

QJsonDocument DemoDrivesDocument()
{
    const qint64 ssdSize = 256 * kDemoMiB;
    // The partition is 2 MiB shorter than the disk: it starts at 1 MiB, is 254 MiB long and leaves
    // the last MiB free. A rotationRate of 1 is the ATA value for a medium that does not rotate.
    const QJsonObject ssd {
        { "number", 0 },
        { "personality", "ata" },
        { "bus", "sata" },
        { "model", "Demo SATA SSD 256" },
        { "serial", "DEMO0000SSD0001" },
        { "firmware", "SSD1.00" },
        { "sizeBytes", ssdSize },
        { "rotationRate", 1 },
        { "wwn", "5000000000000001" },
        { "capabilities",
          QJsonObject {
              { "security", QJsonObject { { "supported", true }, { "enhancedErase", true }, { "eraseMinutes", 2 } } },
              { "sanitize",
                QJsonObject { { "crypto", true }, { "block", true }, { "overwrite", true }, { "seconds", 30 } } },
              { "trim", true },
              { "smart", true },
          } },
        { "parentId", kSataController },
        { "scsiAddress", QJsonObject { { "port", 0 }, { "path", 0 }, { "target", 0 }, { "lun", 0 } } },
        { "partitions",
          QJsonArray { Partition(kFirstPartition, ssdSize - 2 * kDemoMiB, "{6d0c1a52-0000-4000-8000-000000000001}", "C",
                                 "NTFS") } },
    };
    // The HDD is described in sectors, with three nested sizes: 655360 in all, 647168 for
    // dcoSectors and 638976 for accessibleSectors, in steps of 8192 sectors or 4 MiB. The
    // partition ends at 257 MiB, below the smallest size of 312 MiB, so it stays reachable.
    const qint64 hddSectors = 320 * kDemoMiB / 512;
    const QJsonObject hdd {
        { "number", 1 },
        { "personality", "ata" },
        { "bus", "sata" },
        { "model", "Demo SATA HDD 320" },
        { "serial", "DEMO0000HDD0002" },
        { "firmware", "HDD2.10" },
        { "sectors", hddSectors },
        { "rotationRate", 7200 },
        { "dcoSectors", hddSectors - 8192 },
        { "accessibleSectors", hddSectors - 16384 },
        { "capabilities",
          QJsonObject { { "security", QJsonObject { { "supported", true }, { "eraseMinutes", 4 } } },
                        { "hpa", true },
                        { "dco", true },
                        { "smart", true } } },
        { "parentId", kSataController },
        { "scsiAddress", QJsonObject { { "port", 0 }, { "path", 0 }, { "target", 1 }, { "lun", 0 } } },
        { "partitions",
          QJsonArray {
              Partition(kFirstPartition, 256 * kDemoMiB, "{6d0c1a52-0000-4000-8000-000000000002}", "D", "NTFS") } },
    };
    // Shares its parentId and SCSI port 1 with the two SAS drives below; the targets 4, 5 and 6
    // keep the three addresses apart.
    const QJsonObject sasSata {
        { "number", 2 },
        { "personality", "sat" },
        { "bus", "sas" },
        { "vendor", "ATA" },
        { "model", "Demo SATA 300" },
        { "serial", "DEMO0000SAT0003" },
        { "firmware", "SA30" },
        { "sizeBytes", 300 * kDemoMiB },
        { "rotationRate", 5400 },
        { "capabilities", QJsonObject { { "security", true }, { "smart", true } } },
        { "sat", QJsonObject { { "senseFormat", "descriptor" }, { "ckCond", true } } },
        { "parentId", "PCI\\VEN_1000&DEV_0097&SUBSYS_00000000&REV_02\\4&31A9E2C&0&0008" },
        { "scsiAddress", QJsonObject { { "port", 1 }, { "path", 0 }, { "target", 4 }, { "lun", 0 } } },
    };
    const qint64 stickSize = kStickSize;
    // Size, offset and length come from the constants that LayDemoStick uses. A change made in one
    // place alone would leave the volume listed here without a matching partition in the image.
    const QJsonObject usbStick {
        { "number", kStickNumber },
        { "personality", "usb-generic" },
        { "bus", "usb" },
        { "vendor", "Demo" },
        { "model", "USB Stick" },
        { "serial", "DEMO0000USB0004" },
        { "firmware", "1.00" },
        { "sizeBytes", stickSize },
        { "removable", true },
        { "parentId", "USB\\VID_0951&PID_1666\\DEMO0000USB0004" },
        { "partitions",
          QJsonArray { Partition(kFirstPartition, stickSize - kFirstPartition, "{6d0c1a52-0000-4000-8000-000000000004}",
                                 "E", "FAT32") } },
    };
    // Has no "partitions" entry, like the NVMe, SAS SED and restore drives below, so no volume or
    // letter is described for it.
    const QJsonObject sasHdd {
        { "number", 4 },
        { "personality", "scsi" },
        { "bus", "sas" },
        { "vendor", "DEMO" },
        { "model", "Demo SAS HDD 400" },
        { "serial", "DEMO0000SAS0005" },
        { "firmware", "SH01" },
        { "sizeBytes", 400 * kDemoMiB },
        { "rotationRate", 10000 },
        { "wwn", "5000000000000005" },
        { "capabilities",
          QJsonObject { { "sanitize", QJsonObject { { "block", true }, { "overwrite", true }, { "seconds", 120 } } },
                        { "selfTests", QJsonObject { { "shortMinutes", 2 }, { "extendedMinutes", 45 } } } } },
        { "scsi", QJsonObject { { "senseFormat", "fixed" }, { "formatSeconds", 300 } } },
        { "parentId", "PCI\\VEN_1000&DEV_0097&SUBSYS_00000000&REV_02\\4&31A9E2C&0&0008" },
        { "scsiAddress", QJsonObject { { "port", 1 }, { "path", 0 }, { "target", 5 }, { "lun", 0 } } },
    };
    const QJsonObject nvmeSed {
        { "number", 5 },
        { "personality", "nvme" },
        { "bus", "nvme" },
        { "model", "Demo NVMe SED 512" },
        { "serial", "DEMO0000NVM0006" },
        { "firmware", "NV2.0" },
        { "sizeBytes", 512 * kDemoMiB },
        { "capabilities",
          QJsonObject { { "sanitize", QJsonObject { { "crypto", true }, { "block", true }, { "seconds", 20 } } },
                        { "tcg", QJsonObject { { "ssc", "opal2" } } } } },
        { "nvme", QJsonObject { { "fna", 4 } } },
        { "parentId", "PCI\\VEN_1B36&DEV_0010&SUBSYS_11001AF4&REV_02\\4&3B8A4F1&0&0030" },
    };
    const QJsonObject sasSed {
        { "number", 6 },
        { "personality", "scsi" },
        { "bus", "sas" },
        { "vendor", "DEMO" },
        { "model", "Demo SAS SED 300" },
        { "serial", "DEMO0000SED0007" },
        { "firmware", "SE01" },
        { "sizeBytes", 300 * kDemoMiB },
        { "rotationRate", 7200 },
        { "wwn", "5000000000000007" },
        { "capabilities",
          QJsonObject { { "sanitize", QJsonObject { { "crypto", true }, { "seconds", 10 } } },
                        { "tcg", QJsonObject { { "ssc", "enterprise" }, { "ranges", 15 } } } } },
        { "scsi", QJsonObject { { "senseFormat", "descriptor" } } },
        { "parentId", "PCI\\VEN_1000&DEV_0097&SUBSYS_00000000&REV_02\\4&31A9E2C&0&0008" },
        { "scsiAddress", QJsonObject { { "port", 1 }, { "path", 0 }, { "target", 6 }, { "lun", 0 } } },
    };
    // Large enough for a restore's fixed partitions (1026 MiB besides Windows) and an image.
    const qint64 restoreSize = 1536 * kDemoMiB;
    // With 1026 MiB taken by the fixed partitions, 510 MiB of the 1536 remain. Target 2 is the
    // next address on the SATA controller after the SSD (0) and the HDD (1).
    const QJsonObject restoreSsd {
        { "number", kRestoreDiskNumber },
        { "personality", "ata" },
        { "bus", "sata" },
        { "model", "Demo SATA SSD 1536" },
        { "serial", "DEMO0000SSD0008" },
        { "firmware", "SSD1.00" },
        { "sizeBytes", restoreSize },
        { "rotationRate", 1 },
        { "wwn", "5000000000000008" },
        { "capabilities",
          QJsonObject { { "security", QJsonObject { { "supported", true }, { "eraseMinutes", 2 } } },
                        { "trim", true },
                        { "smart", true } } },
        { "parentId", kSataController },
        { "scsiAddress", QJsonObject { { "port", 0 }, { "path", 0 }, { "target", 2 }, { "lun", 0 } } },
    };
    // The restore disk is listed first: a restore takes the first fixed disk that the device
    // set-up lists, and the other drives keep their numbers.
    return QJsonDocument(QJsonObject {
        { "speedFactor", 60.0 },
        { "drives", QJsonArray { restoreSsd, ssd, hdd, sasSata, usbStick, sasHdd, nvmeSed, sasSed } },
    });
}

int DemoStickNumber()
{
    return kStickNumber;
}

bool LayMissingDemoStick(const QString& machineRoot)
{
    // Without drives.json the folder is not a set-up machine, and no image is laid in it; the
    // first set-up belongs to WriteDemoDrives.
    if (!QFile::exists(QDir(machineRoot).filePath(QStringLiteral("drives.json"))))
        return false;
    return LayDemoStick(machineRoot);
}

bool WriteDemoDrives(const QString& machineRoot)
{
    const QString path = QDir(machineRoot).filePath(QStringLiteral("drives.json"));
    // A present file counts as success and is not compared with the demo document, so an edited
    // drives.json is kept.
    if (QFile::exists(path))
        return true;
    QDir().mkpath(machineRoot);
    // The result is not needed, as false also means that an image was already there. The stick
    // comes before drives.json, so if saving that file fails, the next call runs the set-up again
    // and keeps the stick laid now.
    LayDemoStick(machineRoot);
    // QSaveFile writes to a temporary file and puts it in place on commit, so an interrupted write
    // leaves no partial drives.json that the test above would take for a finished one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(DemoDrivesDocument().toJson());
    return file.commit();
}

} // namespace winapi::storage
