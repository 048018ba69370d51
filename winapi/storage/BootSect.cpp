/*
 * Checks a bootsect command line, maps its drive letter to a disk and exchanges the code area at
 * the start of that disk's first sector. Control runs through a chain of early returns, each
 * leaving an error text in output and 1 as the exit code. The disk is not written before the
 * arguments, the drive and the code file have all passed.
 */
#include "winapi/storage/BootSect.h"

#include "winapi/machine/Machine.h"
#include "winapi/storage/DiskPart.h"
#include "winapi/storage/StorageMachine.h"

#include <QFile>
#include <QRegularExpression>

#include <mutex>

namespace winapi::storage {

namespace {

constexpr const char* kUsage = "bootsect {/help|/nt52|/nt60} {SYS|ALL|<DriveLetter>:} [/force] [/mbr]\n";

} // namespace

int BootSect::Run(const QStringList& arguments, QString& output)
{
    Machine::Current()->AppendEvent(QStringLiteral("bootsect"), arguments.join(QLatin1Char(' ')));
    // The size is tested first, so at(0) to at(3) are in range when they are reached. "/nt60 f:
    // /FORCE /mbr" passes; the same switches in another order do not.
    const bool known = arguments.size() == 4 && arguments.at(0).compare(QLatin1String("/nt60"), Qt::CaseInsensitive) == 0
        && QRegularExpression(QStringLiteral("^[A-Za-z]:$")).match(arguments.at(1)).hasMatch()
        && arguments.at(2).compare(QLatin1String("/force"), Qt::CaseInsensitive) == 0
        && arguments.at(3).compare(QLatin1String("/mbr"), Qt::CaseInsensitive) == 0;
    if (!known) {
        output = QStringLiteral("Invalid command line.\n\n") + QLatin1String(kUsage);
        return 1;
    }
    const QChar letter = arguments.at(1).at(0).toUpper();
    const auto drive = StorageMachine::Current()->FindDrive(DiskPart::DiskOfLetter(letter));
    if (!drive || !drive->Present()) {
        output = QStringLiteral("Could not map drive \"%1:\" to the corresponding volume.\n").arg(letter);
        return 1;
    }
    QFile code(QString::fromLatin1(MbrCodeFile));
    const QByteArray bytes = code.open(QIODevice::ReadOnly) ? code.read(MbrCodeBytes) : QByteArray();
    // A file that does not open gives an empty array and fails here too. The length must be exact:
    // a shorter array in the replacement below would pull the disk signature and the partition
    // table forward.
    if (bytes.size() != MbrCodeBytes) {
        output = QStringLiteral("The boot code could not be read (%1).\n").arg(QLatin1String(MbrCodeFile));
        return 1;
    }
    const std::uint32_t sectorSize = drive->backend->LogicalSectorSize();
    QByteArray sector(qsizetype(sectorSize), '\0');
    {
        // The read and the write back share one hold of the lock, so a command that also takes it
        // cannot change the sector in between and be undone by the write.
        std::lock_guard<std::mutex> guard(drive->commandLock);
        auto* data = reinterpret_cast<std::uint8_t*>(sector.data());
        emu::IoResult result = drive->backend->Read(0, { data, std::size_t(sector.size()) });
        if (result.status == emu::IoStatus::Ok) {
            sector.replace(0, MbrCodeBytes, bytes);
            result = drive->backend->Write(0, { data, std::size_t(sector.size()) });
        }
        // Serves both steps: after a failed read the write is skipped and result still holds the
        // read's status.
        if (result.status != emu::IoStatus::Ok) {
            output = QStringLiteral("Could not update the master boot record of \\\\?\\PhysicalDrive%1.\n")
                         .arg(drive->Number());
            return 1;
        }
    }
    output = QStringLiteral("Target volumes will be updated with BOOTMGR compatible bootcode.\n\n"
                            "%1: (\\\\?\\PhysicalDrive%2)\n\n    Successfully updated disk bootcode.\n\n"
                            "Bootcode was successfully updated on all targeted volumes.\n")
                 .arg(letter)
                 .arg(drive->Number());
    return 0;
}

} // namespace winapi::storage
