#include "builder/image/MediumArchitecture.h"

#include "builder/image/BootFiles.h"
#include "builder/image/DismImage.h"
#include "builder/image/IsoDestination.h"
#include "builder/services/FileUtilities.h"

#include <QFileInfo>
#include <QList>

::Architecture mediumArchitecture(const WorkingImage& image)
{
    const QList<WimImageInfo> images = DismImage::getImageInfo(image.wimPath);
    if (!images.isEmpty() && images.constFirst().architecture != ::Architecture::None)
        return images.constFirst().architecture;
    return image.architecture;
}

ErrorStatus checkMediumArchitecture(const WorkingImage& image, const QString& contentFolder,
                                    ::Architecture& architecture)
{
    if (const ErrorStatus carried = IsoDestination::checkBootImages(image.architecture);
        carried.code != ErrorStatus::Success)
        return carried;
    const ::Architecture own = mediumArchitecture(image);
    // Boot files the content brings are the image's own; the host's start only its kind.
    if (!QFileInfo::exists(nativeFilePath(contentFolder + QStringLiteral("/bootmgr.efi")))) {
        if (const ErrorStatus checked = checkBootFilesArchitecture(own); checked.code != ErrorStatus::Success)
            return checked;
    }
    if (own != image.architecture) {
        if (const ErrorStatus carried = IsoDestination::checkBootImages(own); carried.code != ErrorStatus::Success)
            return carried;
    }
    architecture = own;
    return ErrorStatus();
}
