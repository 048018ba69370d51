#pragma once

#include "Device/IDevice.h"
#include "Reporting/IDestination.h"

#include <QCoreApplication>
#include <QReadWriteLock>
#include <QTimeZone>

#include <cstdint>
#include <map>
#include <string>

namespace Reporting::Destinations {

// Writes a one-line fingerprint of the report into a run of sectors of every drive the
// report shows as successfully erased.
class FingerprintDestination : public IDestination {
    Q_DECLARE_TR_FUNCTIONS(FingerprintDestination)

public:
    using Devices = std::map<std::string, device_ptr_t>;

    // devices and lock are the Controller's collection, read under the lock one drive at
    // a time. lowestSector: a bootable report shares the save and owns the sectors below
    // it, so a fingerprint that would start there is refused (0: no such limit).
    FingerprintDestination(const Devices& devices, QReadWriteLock& lock, std::uint64_t sector,
                           const QTimeZone& timeZone, std::uint64_t lowestSector = 0);

    Common::DataStructs::StatusMessageList Save(const Common::DataStructs::Report& report,
                                                const QList<FileInfo>& files) override;

    static std::string FingerprintText(const Common::DataStructs::Report& report, const std::string& endTime,
                                       IDevice& device, const QTimeZone& timeZone);

private:
    const Devices& devices;
    QReadWriteLock& lock;
    std::uint64_t sector = 0;
    QTimeZone timeZone;
    std::uint64_t lowestSector = 0;
};

} // namespace Reporting::Destinations
