#pragma once

#include "Device/IDevice.h"
#include "Reporting/Destinations/FileDestination.h"

namespace Reporting::Destinations {

// Writes the report files into the "reports" folder of a removable drive's first
// volume, which gets a free drive letter of its own for the save when it has none.
class UsbDestination : public FileDestination {
public:
    // path only seeds the folder: the drive's own mount path or a free letter replaces it.
    UsbDestination(const device_ptr_t& device, const QString& path);

    // False when the drive needed a letter and did not get one: nothing may be written.
    bool IsUsable() const { return !mountedHere || mountSucceeded; }

    Common::DataStructs::StatusMessageList Save(const Common::DataStructs::Report& report,
                                                const QList<FileInfo>& files) override;

private:
    bool mountedHere = false;
    bool mountSucceeded = false;
};

} // namespace Reporting::Destinations
