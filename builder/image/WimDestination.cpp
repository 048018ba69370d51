/*
 * Hands the boot WIM to fileCopy and returns that call's status as it came, whether the copy
 * worked or not.
 */
#include "builder/image/WimDestination.h"

#include "builder/services/FileUtilities.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcBuilderWimDestination, "builder.destination.wim")

} // namespace

ErrorStatus WimDestination::save(const WorkingImage& image, const QString& destination)
{
    qCDebug(lcBuilderWimDestination) << "Copying WIM image:" << image.wimPath << "->" << destination;
    const ErrorStatus status = fileCopy(image.wimPath, destination, true, true);
    // The size is read back from the destination, so it is logged only once the copy reports
    // success.
    if (status.code == ErrorStatus::Success)
        qCDebug(lcBuilderWimDestination) << "WIM image saved successfully:"
                                         << QFileInfo(nativeFilePath(destination)).size() << "bytes";
    return status;
}
