#pragma once

#include "builder/ErrorStatus.h"
#include "builder/image/ImageDestination.h"
#include "builder/services/DiskInfo.h"

#include <QList>
#include <QString>

// Removable drives made bootable with the build's content: each disk repartitioned as MBR
// with one active FAT32 partition, its master boot code written, the content copied and
// flushed. Several drives are written at once, one task each.
class UsbDestination : public ImageDestination {
public:
    // The waits around the tools; a test may shorten them.
    struct Pauses {
        int afterDiskpartMs = 5000;
        int afterDiskpartFailureMs = 15000;
        int toolTimeoutMs = 30000;
    };

    UsbDestination() = default;
    explicit UsbDestination(Pauses pauses);

    // The location is one volume root ("E:\") or several joined by ","; with several the
    // failures are gathered into code 35, one paragraph per drive in location order. An
    // image whose architecture no boot file or boot image here starts is refused first,
    // as for an ISO (checkMediumArchitecture), with no drive touched.
    ErrorStatus save(const WorkingImage& image, const QString& destination) override;
    // Prepares the drive whose volume is mounted at the location. Refused with 32 before
    // anything runs when the location is no drive root, is not mounted, or its disk is not
    // removable or holds the system drive, the content folder or the temporary folder.
    ErrorStatus saveDevice(const QString& contentFolder, const QString& device);
    // Runs the script with diskpart, up to three times; 34 with its output on failure.
    ErrorStatus runDiskpart(const QString& script);
    // The removable disks with a mounted volume, in enumeration order.
    static QList<DiskInfo> availableDevices();

    static constexpr const char* DefaultVolumeLabel = "CORVANE_WIN";
    QString volumeLabel = QString::fromLatin1(DefaultVolumeLabel);

private:
    Pauses m_pauses;
};
