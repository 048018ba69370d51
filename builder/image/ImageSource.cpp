#include "builder/image/ImageSource.h"

#include "builder/services/FileUtilities.h"

#include <QDir>

ErrorStatus ImageSource::beginPrepare(::Architecture architecture, WorkingImage* image) const
{
    if (!image)
        return ErrorStatus(ErrorStatus::InvalidParameter, QString());
    if (!supportedArchitectures().contains(architecture))
        return ErrorStatus(ErrorStatus::ArchitectureNotSupported, QString());
    image->architecture = architecture;
    image->workingDirectory = makeWorkingFolder();
    image->mountDirectory = QDir(image->workingDirectory).filePath(QStringLiteral("mount"));
    const ErrorStatus made = createDirectory(image->workingDirectory, QStringLiteral("mount"));
    if (made.code != ErrorStatus::Success)
        return made;
    return ErrorStatus();
}

QString ImageSource::bootWimPath(const WorkingImage& image)
{
    return QDir(image.workingDirectory).filePath(QStringLiteral("media/sources/boot.wim"));
}
