#include "Reporting/Destinations/FingerprintDestination.h"

#include "Device/Buffers/AlignedBuffer.h"
#include "common/Utils/Time.h"
#include "datastructs/ErrorCode.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcFingerprint, "reporting.destination.fingerprint")

namespace Reporting::Destinations {

using Common::DataStructs::ErrorCode;

FingerprintDestination::FingerprintDestination(const Devices& devices, QReadWriteLock& lock, std::uint64_t sector,
                                               const QTimeZone& timeZone, std::uint64_t lowestSector)
    : devices(devices)
    , lock(lock)
    , sector(sector)
    , timeZone(timeZone)
    , lowestSector(lowestSector)
{
}

std::string FingerprintDestination::FingerprintText(const Common::DataStructs::Report& report,
                                                    const std::string& endTime, IDevice& device,
                                                    const QTimeZone& timeZone)
{
    return "Asset: " + report.Uuid + " ; " + "Per-drive: " + device.GetUuid() + " ; " + " ; "
        + Common::Utils::Time::FormatIsoTimestamp(endTime, timeZone) + " ; " + report.ProductName + ", "
        + report.ProductVersion + " ; " + device.GetSerial() + " ; " + "Success";
}

Common::DataStructs::StatusMessageList FingerprintDestination::Save(const Common::DataStructs::Report& report,
                                                                    const QList<FileInfo>&)
{
    Common::DataStructs::StatusMessageList result;
    for (const auto& job : report.Jobs) {
        if (!job)
            continue;
        for (const auto& operation : job->Operations) {
            if (!operation || !operation->WipeOperation || operation->Result != 2)
                continue;
            QReadLocker guard(&lock);
            const auto found = devices.find(operation->WipeOperation->StorageDeviceUUID);
            // A drive that went away after its erasure must not read as fingerprinted.
            if (found == devices.end() || !found->second) {
                result.push_back({ false, tr("Unable to target device for fingerprinting").toStdString() });
                continue;
            }
            IDevice& device = *found->second;
            const QString description
                = QStringLiteral("%1 %2 %3")
                      .arg(QString::fromStdString(device.GetManufacturer()), QString::fromStdString(device.GetModel()),
                           QString::fromStdString(device.GetSerial()))
                      .trimmed();
            const std::string text = FingerprintText(report, operation->EndTime, device, timeZone);
            const auto& record = device.GetStorageDevice();
            const std::uint32_t sectorSize = record.LogicalSectorSize;
            if (sectorSize == 0) {
                result.push_back({ false, tr("Failed writting to device").toStdString() });
                qCDebug(lcFingerprint).noquote()
                    << "LogicalSectorSize is 0. Unable to write fingerprint for device" << description;
                continue;
            }
            const std::uint64_t count = std::max<std::uint64_t>(1, (text.size() + sectorSize - 1) / sectorSize);
            // The whole run stays on the medium: it ends at the last sector at the latest.
            const std::uint64_t last = record.Sectors > count ? record.Sectors - count : 0;
            const std::uint64_t target = std::min(sector, last);
            const QString entryText = tr("%1, Sector: %2").arg(description).arg(target);
            if (target < lowestSector) {
                qCWarning(lcFingerprint).noquote() << "Device Fingerprinting:" << description << "at sector" << target
                                                   << "lies in the bootable report's partition; not written";
                result.push_back({ false, entryText.toStdString() });
                continue;
            }
            AlignedBuffer buffer;
            ErrorCode code = ErrorCode::OutOfMemory;
            if (count <= record.Sectors && buffer.Resize(std::uint32_t(count * sectorSize))) {
                std::memset(buffer.Data(), 0, buffer.Size());
                std::memcpy(buffer.Data(), text.data(), text.size());
                buffer.SetFirstSector(target);
                buffer.SetSectorCount(std::uint32_t(count));
                code = device.Write(buffer);
            }
            if (code != ErrorCode::Success)
                qCDebug(lcFingerprint).noquote()
                    << "Failed to fingerprint device:" << description
                    << QString::fromStdString(Common::DataStructs::ErrorCodeToString(code));
            result.push_back({ code == ErrorCode::Success, entryText.toStdString() });
            qCInfo(lcFingerprint).noquote() << "Device Fingerprinting:" << description << "at sector" << target
                                            << "- result:" << (code == ErrorCode::Success ? "success" : "failed");
        }
    }
    return result;
}

} // namespace Reporting::Destinations
