/*
 * Builds the emulated drive for a description, either over a medium the caller already holds or
 * over an image file it opens first. The folder-based Create resolves the image path, opens the
 * medium and passes it to the medium-based Create. That one sets how crypto-erased sectors read,
 * has CreateModel pick the class for the personality, and attaches a TCG device when the
 * description asks for one. The drive and its TCG device share the same medium. A failure on the
 * way yields a null pointer.
 */
#include "emulator/core/DriveFactory.h"

#include "emulator/ata/AtaDrive.h"
#include "emulator/generic/BlockOnlyDrive.h"
#include "emulator/nvme/NvmeDrive.h"
#include "emulator/sat/SatDrive.h"
#include "emulator/scsi/ScsiDrive.h"
#include "emulator/tcg/TcgDevice.h"

#include <QDir>
#include <QJsonObject>
#include <QFileInfo>

namespace emu::DriveFactory {

namespace {

std::shared_ptr<EmulatedDrive> CreateModel(const DriveSpec& spec, std::shared_ptr<Medium> medium,
                                           std::shared_ptr<SimClock> clock, QString* error)
{
    auto fail = [&](const QString& why) -> std::shared_ptr<EmulatedDrive> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!medium || !clock)
        return fail(QStringLiteral("no medium or clock"));
    // Both sizes must match exactly: an image larger than described is refused just like a smaller
    // one.
    if (medium->LogicalSectorSize() != spec.logicalSectorSize || medium->SizeBytes() != spec.sizeBytes)
        return fail(QStringLiteral("medium does not match the drive description"));
    // There is no default case, so a value without a model drops to the failure below the switch.
    switch (spec.personality) {
    case Personality::UsbGeneric:
    case Personality::Raid:
        return std::make_shared<BlockOnlyDrive>(spec, std::move(medium), std::move(clock));
    case Personality::Ata:
        return std::make_shared<AtaDrive>(spec, std::move(medium), std::move(clock));
    case Personality::Sat:
        return std::make_shared<SatDrive>(spec, std::move(medium), std::move(clock));
    case Personality::Scsi:
        return std::make_shared<ScsiDrive>(spec, std::move(medium), std::move(clock));
    case Personality::Nvme:
        return std::make_shared<NvmeDrive>(spec, std::move(medium), std::move(clock));
    }
    return fail(QStringLiteral("no model for personality \"%1\"").arg(DriveSpec::PersonalityName(spec.personality)));
}

} // namespace

std::shared_ptr<EmulatedDrive> Create(const DriveSpec& spec, std::shared_ptr<Medium> medium,
                                      std::shared_ptr<SimClock> clock, QString* error)
{
    // A null medium is skipped here and left for CreateModel to report.
    if (medium) {
        // What a crypto erase leaves the sectors reading as.
        medium->SetKeyErasedLook(spec.cryptoErasedReads == QLatin1String("zeros") ? Medium::KeyErasedLook::Zeros
                                     : spec.cryptoErasedReads == QLatin1String("pattern")
                                     ? Medium::KeyErasedLook::Pattern
                                     : spec.cryptoErasedReads == QLatin1String("mixed") ? Medium::KeyErasedLook::Mixed
                                                                                        : Medium::KeyErasedLook::Noise,
                                 spec.cryptoErasedPattern);
    }
    // The medium is copied rather than moved because the TCG device below needs the same pointer.
    auto drive = CreateModel(spec, medium, std::move(clock), error);
    // A self-encrypting drive answers the security protocols with its TCG device, set up
    // from "tcg": {"ssc": ...} or, for a bare "tcg": true, with the default settings.
    if (drive && spec.tcg)
        drive->SetSecurityProtocolHandler(std::make_shared<Tcg::TcgDevice>(Tcg::Config::FromSpec(spec), medium));
    return drive;
}

QString ImagePath(const DriveSpec& spec, const QString& machineFolder)
{
    // Drive 3 without an image name gets images/drive3.img, which is then resolved against the
    // machine folder.
    const QString image = spec.image.isEmpty() ? QStringLiteral("images/drive%1.img").arg(spec.number) : spec.image;
    return QFileInfo(image).isAbsolute() ? image : QDir(machineFolder).filePath(image);
}

std::shared_ptr<EmulatedDrive> Create(const DriveSpec& spec, const QString& machineFolder,
                                      std::shared_ptr<SimClock> clock, QString* error)
{
    const QString path = ImagePath(spec, machineFolder);
    // Opening a file does not create its parent folders, so the image's directory has to exist
    // first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto medium = Medium::Open(path, spec.sizeBytes, spec.logicalSectorSize, spec.physicalSectorSize, error);
    if (!medium)
        return nullptr;
    return Create(spec, std::move(medium), std::move(clock), error);
}

} // namespace emu::DriveFactory
