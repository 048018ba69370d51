#include "builder/image/IsoDestination.h"

#include "support/HostBootFolder.h"
#include "support/SavedEnvironment.h"
#include "support/TestMachine.h"
#include "support/ToolRun.h"
#include "support/WimImages.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each save runs in a program that carries the boot images as the builder does.
const QString Writer = QStringLiteral(ISO_DESTINATION_WRITER);
const QString EfiImageX64 = QStringLiteral(QM_BOOT_RESOURCE_3);
const QString BiosImage = QStringLiteral(QM_BOOT_RESOURCE_4);

struct Save {
    int code = -1;
    QString detail;
    QString log;
};

Save Parse(const ToolRun& run)
{
    Save save;
    const QStringList lines = QString::fromUtf8(run.out).split('\n');
    if (run.exitCode == 0 && lines.size() >= 2) {
        save.code = lines.at(0).toInt();
        save.detail = lines.at(1);
    }
    save.log = QString::fromUtf8(run.err);
    return save;
}

struct ElToritoEntry {
    QString platform;
    QString emulation;
    qint64 loadSize = 0;
    qint64 lba = 0;
};

QList<ElToritoEntry> ElTorito(const QString& iso)
{
    const ToolRun run = ToolRun::Of("xorriso", { "-indev", iso, "-report_el_torito", "plain" });
    static const QRegularExpression line(
        "El Torito boot img :\\s+\\d+\\s+(\\S+)\\s+\\S+\\s+(\\S+)\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+(\\d+)");
    QList<ElToritoEntry> entries;
    for (const QString& text : QString::fromUtf8(run.out).split('\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            entries.append({ match.captured(1), match.captured(2), match.captured(3).toLongLong(),
                             match.captured(4).toLongLong() });
    }
    return entries;
}

// The bytes of an image at a block of the ISO, cut out by dd.
QString CutOut(const QString& iso, qint64 lba, qint64 size, const QString& to)
{
    ToolRun::Of("dd",
                { "if=" + iso, "of=" + to, "bs=2048", QString("skip=%1").arg(lba), QString("count=%1").arg(size),
                  "iflag=count_bytes", "status=none" });
    return to;
}

quint32 LittleEndian32(const QByteArray& bytes, int at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16
        | quint32(quint8(bytes[at + 3])) << 24;
}

QString VolumeId(const QString& iso)
{
    const ToolRun run = ToolRun::Of("isoinfo", { "-d", "-i", iso });
    const QRegularExpressionMatch match = QRegularExpression("^Volume id: (.*)$", QRegularExpression::MultilineOption)
                                              .match(QString::fromUtf8(run.out));
    return match.hasMatch() ? match.captured(1) : QString("(none)");
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A working folder whose media/ holds a boot WIM and a small tree, and a host whose
// Boot folder is ours.
class IsoDestinationSave : public ::testing::Test {
protected:
    IsoDestinationSave()
    {
        qunsetenv("WINDIR");
        EXPECT_TRUE(HostBootFolder {}.Write(machine));
        QByteArray wim(200 * 1024, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(wim.data()), wim.size() / 4);
        WriteBytes(Content("sources/boot.wim"), wim);
        WriteBytes(Content("Corvane/quillmere.cfg"), "[options]\n");
        WriteBytes(Content("Corvane/a file name longer than sixty-four characters, with blanks and commas.txt"), "x");
        WriteBytes(Content("deep/a/b/c/d/e/f/g/h/i/leaf.txt"), "leaf");
        QDir().mkpath(Content("empty"));
    }
    ~IsoDestinationSave() override { saved.Restore(); }

    QString Work() const { return dir.filePath("work"); }
    QString Content(const QString& relative = {}) const
    {
        return relative.isEmpty() ? Work() + "/media" : Work() + "/media/" + relative;
    }
    QString Iso(const QString& name = "out.iso") const { return dir.filePath(name); }

    Save Run(const QString& architecture, const QString& label, const QString& destination,
             const QStringList& prefix = {}, const QString& program = Writer, const QString& wim = {}) const
    {
        QStringList arguments = prefix;
        arguments << program << Work() << architecture << label << destination;
        if (!wim.isEmpty())
            arguments << wim;
        const QString first = arguments.takeFirst();
        return Parse(ToolRun::Of(first, arguments));
    }

    SavedEnvironment saved { "WINDIR" };
    TestMachine machine;
    QTemporaryDir dir;
};

} // namespace

TEST_F(IsoDestinationSave, HostBootFilesAndTwoNoEmulationEntries)
{
    machine.AddTool("bcdedit", "printf '%s|' \"$@\" > \"$(dirname \"$0\")/../bcdedit-args\"\n");
    const Save save = Run("amd64", "MY_IMAGE_01", Iso());
    ASSERT_EQ(save.code, 0) << save.detail.toStdString() << save.log.toStdString();
    EXPECT_TRUE(save.detail.isEmpty());
    EXPECT_TRUE(save.log.contains("Boot files not found in content directory, copying boot files"));
    EXPECT_TRUE(save.log.contains("Boot files copied successfully"));
    EXPECT_EQ(
        machine.ReadFile("bcdedit-args"),
        ("/store|" + QDir(Content()).filePath("EFI/Microsoft/Boot/BCD") + "|/set|{globalsettings}|highestmode|on|")
            .toUtf8());
    EXPECT_EQ(VolumeId(Iso()), "MY_IMAGE_01");
    // The file holds the whole volume the descriptor announces.
    const QRegularExpressionMatch blocks
        = QRegularExpression("Volume size is: (\\d+)")
              .match(QString::fromUtf8(ToolRun::Of("isoinfo", { "-d", "-i", Iso() }).out));
    ASSERT_TRUE(blocks.hasMatch());
    EXPECT_EQ(blocks.captured(1).toLongLong() * 2048, QFileInfo(Iso()).size());

    const QList<ElToritoEntry> entries = ElTorito(Iso());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].platform, "BIOS");
    EXPECT_EQ(entries[1].platform, "UEFI");
    for (const ElToritoEntry& entry : entries)
        EXPECT_EQ(entry.emulation, "none");

    // The whole image is loaded; the EFI image is carried byte for byte.
    const qint64 efiSize = QFileInfo(EfiImageX64).size();
    EXPECT_EQ(entries[1].loadSize, (efiSize + 511) / 512);
    const QString efi = CutOut(Iso(), entries[1].lba, efiSize, dir.filePath("efi.img"));
    EXPECT_EQ(ToolRun::Of("cmp", { efi, EfiImageX64 }).exitCode, 0);

    // The BIOS loader differs only in its boot information table, which points at the
    // primary volume descriptor and at the loader itself.
    const qint64 biosSize = QFileInfo(BiosImage).size();
    EXPECT_EQ(entries[0].loadSize, (biosSize + 511) / 512);
    const QString bios = CutOut(Iso(), entries[0].lba, biosSize, dir.filePath("bios.img"));
    EXPECT_EQ(ToolRun::Of("cmp", { "-n", "8", bios, BiosImage }).exitCode, 0);
    EXPECT_EQ(ToolRun::Of("cmp", { "-i", "64", bios, BiosImage }).exitCode, 0);
    const QByteArray table = ReadBytes(bios);
    ASSERT_GE(table.size(), 64);
    EXPECT_EQ(LittleEndian32(table, 8), 16u);
    EXPECT_EQ(LittleEndian32(table, 12), quint32(entries[0].lba));
    EXPECT_EQ(LittleEndian32(table, 16), quint32(biosSize));

    // The tree read back is the content folder, boot files included; the boot images and
    // the catalogue are in no tree.
    const QString extracted = dir.filePath("extracted");
    ASSERT_EQ(ToolRun::Of("osirrox", { "-indev", Iso(), "-extract", "/", extracted }).exitCode, 0);
    const ToolRun diff = ToolRun::Of("diff", { "-r", Content(), extracted });
    EXPECT_EQ(diff.exitCode, 0) << diff.out.toStdString();
    EXPECT_TRUE(QFileInfo(extracted + "/EFI/Boot/bootx64.efi").isFile());
    for (const QStringList& listing :
         { QStringList { "-f" }, QStringList { "-J", "-f" }, QStringList { "-R", "-f" } }) {
        const QString names = QString::fromUtf8(ToolRun::Of("isoinfo", listing + QStringList { "-i", Iso() }).out);
        EXPECT_TRUE(names.contains("sources/boot.wim", Qt::CaseInsensitive)) << listing.join(' ').toStdString();
        EXPECT_FALSE(names.contains("boot-image", Qt::CaseInsensitive)) << names.toStdString();
        EXPECT_FALSE(names.contains("catalog", Qt::CaseInsensitive)) << names.toStdString();
    }
}

TEST_F(IsoDestinationSave, LabelsAndContentAlreadyHoldingBootFiles)
{
    WriteBytes(Content("bootmgr.efi"), "ours");
    struct Case {
        const char* label;
        const char* volume;
        const char* message; // nullptr: none
    };
    const Case cases[] = {
        { "MY_IMAGE_01", "MY_IMAGE_01", nullptr },
        { "my image", "CORVANE_WIN", "Provided label may only consist of letters A-Z, numbers 0-9, and underscores" },
        { "ABCDEFGHIJKL", "CORVANE_WIN", "Provided label may not exceed the maximum of 11 characters" },
        { "", "CORVANE_WIN", nullptr },
    };
    for (const Case& c : cases) {
        const Save save = Run("amd64", c.label, Iso());
        ASSERT_EQ(save.code, 0) << c.label << save.log.toStdString();
        EXPECT_EQ(VolumeId(Iso()), c.volume) << c.label;
        EXPECT_EQ(save.log.contains("Provided label may"), c.message != nullptr) << c.label;
        if (c.message) {
            EXPECT_TRUE(save.log.contains(c.message)) << save.log.toStdString();
        }
        EXPECT_EQ(save.log.contains("Overriding invalid volume label with \"CORVANE_WIN\""), c.message != nullptr)
            << c.label;
        EXPECT_FALSE(save.log.contains("Boot files not found")) << c.label;
    }
    EXPECT_FALSE(QFileInfo::exists(Content("EFI")));
    EXPECT_EQ(ReadBytes(Content("bootmgr.efi")), "ours");
}

// A builder that does not carry one of the architecture's boot images (a placeholder, or
// no resource at all) refuses the medium before anything is written: it would start
// nowhere, or not on that firmware.
TEST_F(IsoDestinationSave, AMissingBootImageRefusesTheMedium)
{
    const QString placeholder = dir.filePath("placeholder.bin");
    ASSERT_TRUE(WriteBytes(placeholder, "placeholder\n"));
    struct Case {
        const char* architecture;
        const char* section;
        bool removed; // else a placeholder
        const char* detail;
    };
    const Case cases[] = {
        { "arm64", ".rsrc.10.5", false, "arm64 (the build setting QM_BOOT_IMAGE_EFI_ARM64 names its image)" },
        { "arm64", ".rsrc.10.5", true, "arm64 (the build setting QM_BOOT_IMAGE_EFI_ARM64 names its image)" },
        { "amd64", ".rsrc.10.4", false, "amd64 (the build setting QM_BOOT_IMAGE_BIOS names its image)" },
        { "amd64", ".rsrc.10.3", true, "amd64 (the build setting QM_BOOT_IMAGE_EFI_X64 names its image)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.architecture) + " " + c.section + (c.removed ? " removed" : " placeholder"));
        const QString writer = dir.filePath("writer");
        QFile::remove(writer);
        ASSERT_TRUE(QFile::copy(Writer, writer));
        const ToolRun update = ToolRun::Of(
            "objcopy",
            c.removed ? QStringList { "--remove-section", c.section, writer }
                      : QStringList { "--update-section", QString(c.section) + "=" + placeholder, writer });
        ASSERT_EQ(update.exitCode, 0) << update.err.toStdString();
        QFile(writer).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const Save save = Run(c.architecture, "", Iso(), {}, writer);
        EXPECT_EQ(save.code, ErrorStatus::BootImageMissing) << save.log.toStdString();
        EXPECT_EQ(save.detail, c.detail);
        EXPECT_FALSE(QFileInfo::exists(Iso()));
        // Not even the boot files were copied.
        EXPECT_FALSE(QFileInfo::exists(Content("EFI")));
        EXPECT_FALSE(QFileInfo::exists(Content("bootmgr.efi")));
    }
}

TEST_F(IsoDestinationSave, Arm64EntriesComeFromResourceFive)
{
    const QString fat = dir.filePath("arm64.img");
    ASSERT_EQ(ToolRun::Of("/usr/sbin/mkfs.fat", { "-C", fat, "1680" }).exitCode, 0);
    const QString writer = dir.filePath("writer");
    ASSERT_TRUE(QFile::copy(Writer, writer));
    const ToolRun update = ToolRun::Of("objcopy", { "--update-section", ".rsrc.10.5=" + fat, writer });
    ASSERT_EQ(update.exitCode, 0) << update.err.toStdString();
    QFile(writer).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The host's boot files are this computer's: they start no arm64 image.
    Save save = Run("arm64", "", Iso(), {}, writer);
    EXPECT_EQ(save.code, ErrorStatus::BootloadersUnavailable);
    EXPECT_EQ(save.detail, "host boot files are amd64, image is arm64");
    EXPECT_FALSE(QFileInfo::exists(Iso()));

    // With the image's own boot files: a single EFI entry, that image.
    WriteBytes(Content("bootmgr.efi"), "arm64 boot manager");
    save = Run("arm64", "", Iso(), {}, writer);
    ASSERT_EQ(save.code, 0) << save.log.toStdString();
    EXPECT_EQ(VolumeId(Iso()), "CORVANE_WIN");
    const QList<ElToritoEntry> entries = ElTorito(Iso());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].platform, "UEFI");
    const QString cut = CutOut(Iso(), entries[0].lba, QFileInfo(fat).size(), dir.filePath("cut.img"));
    EXPECT_EQ(ToolRun::Of("cmp", { cut, fat }).exitCode, 0);
}

// The build may ask for this host's architecture while the WIM is of another: the
// image's own architecture decides, as the medium has to start it.
TEST_F(IsoDestinationSave, TheImagesOwnArchitectureDecides)
{
    const QString tree = dir.filePath("tree");
    ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/System32/winpeshl.ini", 16));
    struct Case {
        const char* arch;
        int code;
        const char* detail;
    };
    const Case cases[] = {
        { "12", ErrorStatus::BootloadersUnavailable, "host boot files are amd64, image is arm64" },
        { "9", ErrorStatus::Success, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arch);
        const QString wim = dir.filePath(QString("image-%1.wim").arg(c.arch));
        ASSERT_TRUE(WimImages::Capture(tree, wim, "Windows PE"));
        ASSERT_TRUE(WimImages::SetProperties(wim, 1, { QString("WINDOWS/ARCH=") + c.arch }));
        QFile::remove(Iso());
        const Save save = Run("amd64", "", Iso(), {}, Writer, wim);
        EXPECT_EQ(save.code, c.code) << save.log.toStdString();
        EXPECT_EQ(save.detail, c.detail);
        EXPECT_EQ(QFileInfo::exists(Iso()), c.code == ErrorStatus::Success);
    }
}

TEST_F(IsoDestinationSave, FailedBootFileCopyIsBootloadersUnavailable)
{
    QDir(machine.Path("drives/C/Windows/Boot/Fonts")).removeRecursively();
    const Save save = Run("amd64", "", Iso());
    EXPECT_EQ(save.code, ErrorStatus::BootloadersUnavailable);
    EXPECT_EQ(save.detail, "C:\\Windows\\Boot\\Fonts");
    EXPECT_FALSE(QFileInfo::exists(Iso()));
}

TEST_F(IsoDestinationSave, DestinationInAMissingLongFolderChain)
{
    QString folder = dir.filePath("new");
    while (folder.size() < 280)
        folder += "/a folder with a long name";
    const QString iso = folder + "/out.iso";
    const Save save = Run("amd64", "", iso);
    ASSERT_EQ(save.code, 0) << save.log.toStdString();
    EXPECT_EQ(ElTorito(iso).size(), 2);
    EXPECT_TRUE(
        save.log.contains("ISO image written successfully: " + QString::number(QFileInfo(iso).size()) + " bytes"));
    // No bcdedit here: the store's edit fails, is logged, and the image is made all the same.
    EXPECT_TRUE(save.log.contains("Failed to set 'highestmode' to 'on' in the EFI's BCD globalsettings"));

    // A folder that cannot be made: a file stands in its place.
    const Save blocked = Run("amd64", "", dir.filePath("work/media/sources/boot.wim/x/out.iso"));
    EXPECT_EQ(blocked.code, ErrorStatus::DirectoryCreateFailed);
    EXPECT_EQ(blocked.detail, dir.filePath("work/media/sources/boot.wim/x"));
}

// A write that fails part way (the file-size limit) leaves no partial image, and the
// image saved before stays as it was.
TEST_F(IsoDestinationSave, FailedWriteLeavesTheOlderImage)
{
    const QString folder = dir.filePath("out");
    const QString iso = folder + "/out.iso";
    ASSERT_TRUE(WriteBytes(iso, "an older image"));
    const Save save = Run("amd64", "", iso, { "prlimit", "--fsize=600000" });
    EXPECT_EQ(save.code, ErrorStatus::IsoCreateFailed) << save.log.toStdString();
    EXPECT_FALSE(save.detail.isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "out.iso" });
    EXPECT_EQ(ReadBytes(iso), "an older image");
}

TEST_F(IsoDestinationSave, FilesOverTwoGibibytesReadBackWhole)
{
    WriteBytes(Content("bootmgr.efi"), "ours");
    const QString big = Content("sources/large.wim");
    const auto sparse = [&](qint64 size) {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(size));
        file.seek(size - 4);
        file.write("tail");
    };
    const QString message = "ISO Destination - large files present, forcing UDF only mode";

    // The largest file both file systems carry: no message. The save stops at the folder,
    // after the choice.
    sparse(2147483647);
    Save save = Run("amd64", "", dir.filePath("work/media/sources/boot.wim/out.iso"));
    EXPECT_EQ(save.code, ErrorStatus::DirectoryCreateFailed);
    EXPECT_FALSE(save.log.contains(message));

    sparse(2147483648);
    save = Run("amd64", "", Iso());
    ASSERT_EQ(save.code, 0) << save.log.toStdString();
    EXPECT_TRUE(save.log.contains(message));
    // The file's extents cover all its bytes, and its last bytes are where they say.
    const ToolRun sections
        = ToolRun::Of("xorriso", { "-indev", Iso(), "-find", "/sources/large.wim", "-exec", "report_sections", "--" });
    static const QRegularExpression extent("File data lba:\\s*\\d+\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,");
    qint64 covered = 0;
    qint64 lastStart = 0;
    qint64 lastSize = 0;
    for (const QString& line : QString::fromUtf8(sections.out).split('\n')) {
        const QRegularExpressionMatch match = extent.match(line);
        if (!match.hasMatch())
            continue;
        lastStart = match.captured(1).toLongLong();
        lastSize = match.captured(3).toLongLong();
        covered += lastSize;
    }
    EXPECT_EQ(covered, 2147483648) << sections.out.toStdString();
    const QString tail = dir.filePath("tail");
    ToolRun::Of("dd",
                { "if=" + Iso(), "of=" + tail, "bs=1", QString("skip=%1").arg(lastStart * 2048 + lastSize - 4),
                  "count=4", "iflag=skip_bytes", "status=none" });
    EXPECT_EQ(ReadBytes(tail), "tail");
    QFile::remove(Iso());
}

// Both firmwares start the medium to GRUB's line, shown once on the serial port as
// -nographic gives it, where SeaBIOS mirrors its screen too: grep finds the line on a line
// of its own, not two copies interleaved letter by letter. Each machine is ended once
// more output has followed the line.
TEST_F(IsoDestinationSave, BootsUnderBiosAndUefi)
{
    WriteBytes(Content("bootmgr.efi"), "ours");
    const Save save = Run("amd64", "", Iso());
    ASSERT_EQ(save.code, 0) << save.log.toStdString();

    // The UEFI loader carried is a PE32+ EFI application for x64.
    const QString loader = dir.filePath("BOOTX64.EFI");
    ASSERT_EQ(ToolRun::Of("mcopy", { "-n", "-i", EfiImageX64, "::EFI/BOOT/BOOTX64.EFI", loader }).exitCode, 0);
    const QString headers = QString::fromUtf8(ToolRun::Of("objdump", { "-p", loader }).out);
    EXPECT_TRUE(headers.contains("file format pei-x86-64")) << headers.left(300).toStdString();
    EXPECT_TRUE(headers.contains(QRegularExpression("Subsystem\\s+0000000a\\s+\\(EFI application\\)")));

    struct Machine {
        const char* firmware;
        QStringList arguments;
        QProcess process;
        QByteArray serial;
        qsizetype seenAt = -1; // where the line ends in the serial output
        bool done = false;
    };
    const QStringList common { "-accel",     "tcg",      "-m",   "256",        "-nic",   "none",
                               "-nographic", "-monitor", "none", "-no-reboot", "-cdrom", Iso() };
    // What follows the line (GRUB's rescue prompt) shows that no second copy is on its way.
    constexpr qsizetype After = 64;
    Machine machines[2];
    machines[0].firmware = "BIOS";
    machines[0].arguments = QStringList { "-M", "pc", "-boot", "d" } + common;
    machines[1].firmware = "UEFI";
    machines[1].arguments = QStringList { "-M", "q35", "-bios", "/usr/share/qemu/OVMF.fd" } + common;
    for (Machine& m : machines) {
        m.process.setProcessChannelMode(QProcess::MergedChannels);
        m.process.start("qemu-system-x86_64", m.arguments);
    }
    QDeadlineTimer deadline(std::chrono::seconds(150));
    while (!deadline.hasExpired() && !(machines[0].done && machines[1].done)) {
        for (Machine& m : machines) {
            if (m.done)
                continue;
            m.process.waitForReadyRead(100);
            m.serial += m.process.readAll();
            const QByteArray line = QByteArray("Corvane Stavenholt boot medium, started by ") + m.firmware;
            if (m.seenAt < 0 && m.serial.contains(line))
                m.seenAt = m.serial.indexOf(line) + line.size();
            if (m.seenAt >= 0 && m.serial.size() >= m.seenAt + After) {
                m.done = true;
                m.process.kill();
            }
        }
    }
    for (Machine& m : machines) {
        m.process.kill();
        m.process.waitForFinished(10000);
        const QString serial = dir.filePath(QString("serial-%1.txt").arg(m.firmware));
        ASSERT_TRUE(WriteBytes(serial, m.serial));
        const ToolRun grep = ToolRun::Of(
            "grep", { "-a", "-c", QString("Corvane Stavenholt boot medium, started by %1").arg(m.firmware), serial });
        EXPECT_EQ(grep.out.trimmed(), "1") << m.firmware << ": " << m.serial.right(2000).toStdString();
        // As a terminal shows it: a clear of the screen (SeaBIOS's copy clears it when GRUB
        // starts) ends what stood before it, other cursor moves are left out, and the line
        // stands alone, no letter of the firmware's or GRUB's own text on it.
        QString shown = QString::fromLatin1(m.serial);
        shown.replace(QRegularExpression("\\x1b\\[(H\\x1b\\[J|2J)"), QStringLiteral("\n"));
        shown.remove(QRegularExpression("\\x1b(\\[[0-9;?]*[A-Za-z]|c)"));
        const QStringList lines = shown.split(QRegularExpression("[\\r\\n]"));
        EXPECT_EQ(lines.count(QString("Corvane Stavenholt boot medium, started by %1").arg(m.firmware)), 1)
            << m.firmware << ": " << m.serial.right(2000).toStdString();
    }
}
