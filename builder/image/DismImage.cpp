#include "builder/image/DismImage.h"

#include "builder/image/DismErrorText.h"
#include "builder/services/FileUtilities.h"

#include "winapi/dism/DismApi.h"
#include "winapi/machine/SystemInfo.h"

#include <QDebug>
#include <QFileInfo>

#include <string>

const QString DismImage::OnlineImagePath = QString::fromWCharArray(DISM_ONLINE_IMAGE);

namespace {

// Handed to DISM as a call's user data; lives on that call's stack.
struct DismProgressContext {
    DismProgressType type;
    DismImage::ProgressCallback callback;
};

void dismProgressCallback(UINT current, UINT total, PVOID userData)
{
    const auto* context = static_cast<const DismProgressContext*>(userData);
    if (context && context->callback)
        context->callback(context->type, int(current), int(total));
}

std::wstring longPath(const QString& path)
{
    return toLongPath(path).toStdWString();
}

QString text(PCWSTR value)
{
    return value ? QString::fromWCharArray(value) : QString();
}

const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

} // namespace

DismImage::DismImage()
{
    m_image.mountDirectory = OnlineImagePath;
}

DismImage::DismImage(const WorkingImage& image)
    : m_image(image)
{
}

DismImage::~DismImage()
{
    release();
}

bool DismImage::online() const
{
    return m_image.mountDirectory == OnlineImagePath;
}

void DismImage::setProgressCallback(ProgressCallback callback)
{
    m_progressCallback = std::move(callback);
}

ErrorStatus DismImage::mountImage(bool readWrite)
{
    if (m_mounted || online())
        return ErrorStatus();
    DismProgressContext context { DismProgressType::Mount, m_progressCallback };
    const std::wstring wim = longPath(m_image.wimPath);
    const std::wstring folder = longPath(m_image.mountDirectory);
    const HRESULT result = DismMountImage(wim.c_str(), folder.c_str(), 1, nullptr, DismImageIndex,
                                          readWrite ? DISM_MOUNT_READWRITE : DISM_MOUNT_READONLY, nullptr,
                                          dismProgressCallback, &context);
    if (result < 0) {
        qDebug() << "DismMountImage failed:" << dismErrorText(result) << yesNo(readWrite);
        return ErrorStatus(ErrorStatus::MountFailed, QString());
    }
    m_mounted = true;
    qDebug() << "Image mounted:" << m_image.wimPath << "->" << m_image.mountDirectory
             << (readWrite ? "(read-write)" : "(read-only)");
    return ErrorStatus();
}

ErrorStatus DismImage::unmountImage(bool commit)
{
    if (!m_mounted || online())
        return ErrorStatus();
    DismProgressContext context { DismProgressType::Unmount, m_progressCallback };
    const std::wstring folder = longPath(m_image.mountDirectory);
    const HRESULT result = DismUnmountImage(folder.c_str(), commit ? DISM_COMMIT_IMAGE : DISM_DISCARD_IMAGE, nullptr,
                                            dismProgressCallback, &context);
    if (result < 0) {
        qDebug() << "DismUnmountImage failed:" << dismErrorText(result) << yesNo(commit);
        return ErrorStatus(ErrorStatus::UnmountFailed, QString());
    }
    m_mounted = false;
    qDebug() << "Image unmounted:" << m_image.mountDirectory
             << (commit ? "(changes committed)" : "(changes discarded)");
    return ErrorStatus();
}

ErrorStatus DismImage::openSession()
{
    if (m_session != 0)
        return ErrorStatus();
    const QString path = online() ? OnlineImagePath : toLongPath(m_image.mountDirectory);
    const std::wstring wide = path.toStdWString();
    DismSession session = 0;
    const HRESULT result = DismOpenSession(wide.c_str(), nullptr, nullptr, &session);
    if (result < 0) {
        qDebug() << "DismOpenSession failed:" << dismErrorText(result);
        return ErrorStatus(ErrorStatus::SessionStartFailed, QString());
    }
    m_session = session;
    qDebug() << "DISM session opened for" << path;
    return ErrorStatus();
}

ErrorStatus DismImage::closeSession()
{
    if (m_session == 0)
        return ErrorStatus();
    const HRESULT result = DismCloseSession(m_session);
    if (result < 0) {
        qDebug() << "DismCloseSession failed:" << dismErrorText(result);
        return ErrorStatus(ErrorStatus::SessionEndFailed, QString());
    }
    qDebug() << "DISM session closed";
    m_session = 0;
    return ErrorStatus();
}

ErrorStatus DismImage::addDriver(const QString& driverPath, bool forceUnsigned)
{
    const std::wstring path = longPath(driverPath);
    const HRESULT result = DismAddDriver(m_session, path.c_str(), forceUnsigned ? TRUE : FALSE);
    if (result < 0) {
        qDebug() << "DismAddDriver failed:" << dismErrorText(result) << driverPath << yesNo(forceUnsigned);
        return ErrorStatus(ErrorStatus::DriverEmbedFailed,
                           QFileInfo(QString(driverPath).replace('\\', '/')).fileName());
    }
    return ErrorStatus();
}

ErrorStatus DismImage::removeDriver(const DriverInfo& driver)
{
    const std::wstring name = driver.publishedName.toStdWString();
    const HRESULT result = DismRemoveDriver(m_session, name.c_str());
    if (result < 0) {
        qDebug() << "DismRemoveDriver failed:" << dismErrorText(result) << driver.publishedName;
        return ErrorStatus(ErrorStatus::DriverEmbedFailed, driver.publishedName);
    }
    return ErrorStatus();
}

ErrorStatus DismImage::addPackage(const QString& packagePath)
{
    DismProgressContext context { DismProgressType::AddPackage, m_progressCallback };
    const std::wstring path = longPath(packagePath);
    const HRESULT result
        = DismAddPackage(m_session, path.c_str(), FALSE, FALSE, nullptr, dismProgressCallback, &context);
    if (result < 0) {
        qDebug() << "DismAddPackage failed:" << dismErrorText(result) << packagePath;
        return ErrorStatus(ErrorStatus::FeaturePackageEmbedFailed,
                           QFileInfo(QString(packagePath).replace('\\', '/')).fileName());
    }
    return ErrorStatus();
}

QList<DriverInfo> DismImage::getDrivers(bool allDrivers)
{
    DismDriverPackage* packages = nullptr;
    UINT count = 0;
    const HRESULT result = DismGetDrivers(m_session, allDrivers ? TRUE : FALSE, &packages, &count);
    if (result < 0) {
        qDebug() << "DismGetDrivers failed:" << dismErrorText(result);
        return {};
    }
    QList<DriverInfo> drivers;
    for (UINT i = 0; i < count; ++i) {
        const DismDriverPackage& package = packages[i];
        drivers.append(DriverInfo { text(package.PublishedName), text(package.ProviderName), text(package.ClassName),
                                    text(package.ClassDescription), text(package.ClassGuid),
                                    text(package.OriginalFileName), package.BootCritical != FALSE });
    }
    if (packages)
        DismDelete(packages);
    return drivers;
}

QList<WimImageInfo> DismImage::getImageInfo(const QString& wimPath)
{
    DismImageInfo* infos = nullptr;
    UINT count = 0;
    const std::wstring path = longPath(wimPath);
    const HRESULT result = DismGetImageInfo(path.c_str(), &infos, &count);
    if (result < 0) {
        qDebug() << "DismGetImageInfo failed:" << dismErrorText(result);
        return {};
    }
    QList<WimImageInfo> images;
    for (UINT i = 0; i < count; ++i) {
        const DismImageInfo& info = infos[i];
        WimImageInfo image;
        image.index = int(info.ImageIndex);
        image.name = text(info.ImageName);
        image.productName = text(info.ProductName);
        image.editionId = text(info.EditionId);
        image.version = QStringLiteral("%1.%2.%3").arg(info.MajorVersion).arg(info.MinorVersion).arg(info.Build);
        image.architecture = info.Architecture == PROCESSOR_ARCHITECTURE_AMD64 ? ::Architecture::Amd64
            : info.Architecture == PROCESSOR_ARCHITECTURE_ARM64                ? ::Architecture::Arm64
                                                                               : ::Architecture::None;
        images.append(image);
    }
    if (infos)
        DismDelete(infos);
    return images;
}

void DismImage::release()
{
    closeSession();
    unmountImage(false);
}
