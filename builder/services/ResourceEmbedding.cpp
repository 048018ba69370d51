#include "builder/services/ResourceEmbedding.h"

#include "builder/image/SystemError.h"
#include "builder/services/FileUtilities.h"

#ifdef _WIN32
#include <shlwapi.h>
#include <windows.h>
#else
#include "winapi/base/LastError.h"
#include "winapi/com/MemStream.h"
#include "winapi/resources/Resources.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace {

Q_LOGGING_CATEGORY(lcBuilderResources, "builder.resources")

QString LastSystemText()
{
    return makeSystemError(GetLastError()).detail;
}

// A name beside the destination that no other run picks, so the rename stays on one
// file system.
QString TemporaryBeside(const QString& destination)
{
    return destination + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
}

} // namespace

ResourceData loadResource(ResourceId id)
{
    const int number = int(id);
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(number), RT_RCDATA);
    if (!resource) {
        qCDebug(lcBuilderResources) << "Unable to fetch valid resource handle" << number << LastSystemText();
        return ResourceData();
    }
    const DWORD size = SizeofResource(nullptr, resource);
    if (size == 0) {
        qCDebug(lcBuilderResources) << "Unable to get valid resource size" << number << LastSystemText();
        return ResourceData();
    }
    if (size <= PlaceholderResourceLimit) {
        qCDebug(lcBuilderResources) << "placeholder resource found, meaning nothing's embedded, so skipping this "
                                       "process...";
        return ResourceData();
    }
    HGLOBAL loaded = LoadResource(nullptr, resource);
    if (!loaded) {
        qCDebug(lcBuilderResources) << "Unable to properly load resource" << number << LastSystemText();
        return ResourceData();
    }
    const void* data = LockResource(loaded);
    if (!data) {
        qCDebug(lcBuilderResources) << "Unable to get pointer to resource data" << number << LastSystemText();
        return ResourceData();
    }
    return ResourceData { size, data };
}

ErrorStatus extractResource(const QString& destination, ResourceId id, const StopRequested& stop)
{
    const ResourceData resource = loadResource(id);
    if (!resource.data)
        return ErrorStatus(ErrorStatus::InvalidResource, QString());
    // Written beside the destination and renamed over it when whole: a failure or a stop
    // leaves an earlier file of that name as it was.
    QSaveFile file(nativeFilePath(destination));
    // A missing folder on the way is made, as create and embed make theirs.
    if (!file.fileName().isEmpty())
        QDir().mkpath(QFileInfo(file.fileName()).absolutePath());
    if (!file.open(QIODevice::WriteOnly)) {
        qCDebug(lcBuilderResources) << "Cannot write" << destination << file.errorString();
        return ErrorStatus(ErrorStatus::ResourceExtractFailed,
                           QStringLiteral("%1 (%2)").arg(destination, file.errorString()));
    }
    const qint64 written = file.write(static_cast<const char*>(resource.data), qint64(resource.size));
    if (written != qint64(resource.size) || !file.flush()) {
        qCDebug(lcBuilderResources) << "Incomplete resource extraction, not all data was written out"
                                    << file.errorString();
        file.cancelWriting();
        return ErrorStatus(ErrorStatus::ResourceExtractFailed,
                           QCoreApplication::translate("QObject", "Extraction was incomplete"));
    }
    if (stop && stop()) {
        qCDebug(lcBuilderResources) << "Extraction stopped before" << destination << "was replaced";
        file.cancelWriting();
        return ErrorStatus(ErrorStatus::ResourceExtractFailed,
                           QCoreApplication::translate("QObject", "Extraction was stopped"));
    }
    if (!file.commit()) {
        qCDebug(lcBuilderResources) << "Cannot replace" << destination << file.errorString();
        return ErrorStatus(ErrorStatus::ResourceExtractFailed,
                           QStringLiteral("%1 (%2)").arg(destination, file.errorString()));
    }
    return ErrorStatus();
}

IStream* resourceStream(ResourceId id)
{
    const ResourceData resource = loadResource(id);
    if (!resource.data)
        return nullptr;
    return SHCreateMemStream(static_cast<const BYTE*>(resource.data), UINT(resource.size));
}

ErrorStatus embedResource(const QByteArray& bytes, const QString& destination, ResourceId id, const StopRequested& stop)
{
    const auto stopped = [&](const QString& temporary) {
        if (!stop || !stop())
            return false;
        qCDebug(lcBuilderResources) << "Embedding stopped before" << destination << "was replaced";
        fileRemove(temporary);
        return true;
    };
    const QString temporary = TemporaryBeside(destination);
    const ErrorStatus copied = fileCopy(QCoreApplication::applicationFilePath(), temporary, true, true);
    if (copied.code != ErrorStatus::Success) {
        qCDebug(lcBuilderResources) << "embedResource failed to copy application to" << destination;
        fileRemove(temporary);
        return ErrorStatus(ErrorStatus::ResourceUpdateFailed, QString());
    }
    if (stopped(temporary))
        return ErrorStatus(ErrorStatus::ResourceUpdateFailed,
                           QCoreApplication::translate("QObject", "Embedding was stopped"));
    const std::wstring target = toLongPath(temporary).toStdWString();
    HANDLE update = BeginUpdateResourceW(target.c_str(), FALSE);
    if (!update) {
        const QString text = LastSystemText();
        qCDebug(lcBuilderResources) << "Unable to begin resource update" << destination << text;
        fileRemove(temporary);
        return ErrorStatus(ErrorStatus::ResourceUpdateFailed, text);
    }
    if (!UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(int(id)), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                         // The update keeps a copy; the bytes are not written to.
                         const_cast<char*>(bytes.constData()), DWORD(bytes.size()))) {
        const QString text = LastSystemText();
        qCDebug(lcBuilderResources) << "Unable to update resource" << destination << text;
        EndUpdateResourceW(update, TRUE);
        fileRemove(temporary);
        return ErrorStatus(ErrorStatus::ResourceUpdateFailed, text);
    }
    if (!EndUpdateResourceW(update, FALSE)) {
        const QString text = LastSystemText();
        qCDebug(lcBuilderResources) << "Unable to properly end resource update" << destination << text;
        fileRemove(temporary);
        return ErrorStatus(ErrorStatus::ResourceUpdateFailed, text);
    }
    if (stopped(temporary))
        return ErrorStatus(ErrorStatus::ResourceUpdateFailed,
                           QCoreApplication::translate("QObject", "Embedding was stopped"));
    std::error_code error;
    std::filesystem::rename(nativeFilePath(temporary).toStdString(), nativeFilePath(destination).toStdString(), error);
    if (error) {
        qCDebug(lcBuilderResources) << "Unable to replace" << destination << QString::fromStdString(error.message());
        fileRemove(temporary);
        return ErrorStatus(ErrorStatus::ResourceUpdateFailed, QString::fromStdString(error.message()));
    }
    return ErrorStatus();
}
