#include "builder/image/ImageBuilder.h"

#include "builder/image/AdkSource.h"
#include "builder/image/DismInitializer.h"
#include "builder/image/FirmwareQueries.h"
#include "builder/image/HostArchitecture.h"
#include "builder/image/HostFolders.h"
#include "builder/image/ImageDestination.h"
#include "builder/image/IsoDestination.h"
#include "builder/image/OptionTexts.h"
#include "builder/image/WimDestination.h"
#include "builder/image/WimSource.h"
#include "builder/image/WinReSource.h"
#include "builder/services/ComScope.h"
#include "builder/services/DependencyScanner.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/UsageStatisticsWorker.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/LibraryLoader.h"
#include "winapi/base/RtlVersion.h"
#endif

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>

#include <array>

namespace {

const QString DefaultVolumeLabel = QStringLiteral("CORVANE_WIN");
const QString Arm64GraphicsPack = QStringLiteral("WinPE-HTA");

// The DirectX files an ARM64 image lacks, taken from the build computer.
constexpr std::array<const char*, 17> Arm64GraphicsFiles {
    "d2d1.dll",      "d3d9.dll",           "d3d9on12.dll",  "d3d10.dll", "d3d10_1.dll",   "d3d10_1core.dll",
    "d3d10core.dll", "d3d10level9.dll",    "d3d10warp.dll", "d3d11.dll", "d3d11on12.dll", "d3d12.dll",
    "d3d12core.dll", "d3dcompiler_47.dll", "dxcore.dll",    "dxgi.dll",  "dxva2.dll"
};

using RtlGetVersionFunction = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);

// The running Windows as "major.minor.build", from ntdll's query, which no compatibility
// shim lowers; empty when it cannot be asked.
QString windowsVersion()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return QString();
    const auto query
        = reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
    RTL_OSVERSIONINFOW version {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!query || query(&version) != 0)
        return QString();
    return QStringLiteral("%1.%2.%3")
        .arg(version.dwMajorVersion)
        .arg(version.dwMinorVersion)
        .arg(version.dwBuildNumber);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A path's last element, whichever separator it uses.
QString fileName(const QString& path)
{
    return QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

// The start item's folder inside the image, "/folder" of "/folder/program".
QString startItemFolder(const ToolInfo& product)
{
    const qsizetype last = product.StartItem.lastIndexOf(QLatin1Char('/'));
    return last < 0 ? QString() : product.StartItem.left(last);
}

QString screenResolution()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QString();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QString();
    return QStringLiteral("%1x%2x%3").arg(screen->size().width()).arg(screen->size().height()).arg(screen->depth());
}

QLocale inputLocale()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::inputMethod())
        return QGuiApplication::inputMethod()->locale();
    return QLocale::system();
}

QString uiLanguages()
{
    QStringList languages = QLocale::system().uiLanguages();
    for (QString& language : languages)
        language.replace(QLatin1Char('_'), QLatin1Char('-'));
    return languages.join(QLatin1Char(','));
}

} // namespace

ImageBuilder::ImageBuilder(const Options& options, QObject* parent)
    : QThread(parent)
    , m_options(options)
{
    ErrorStatus::registerMetaTypes();
    StatisticMessage::registerMetaTypes();
    qRegisterMetaType<BuildStage>();
}

ImageBuilder::~ImageBuilder()
{
    // A statistics thread that outlived its bounded wait would otherwise be destroyed
    // while it runs, which ends the process.
    m_statisticsThread.quit();
    m_statisticsThread.wait();
}

void ImageBuilder::setOptions(const Options& options)
{
    m_options = options;
}

void ImageBuilder::setStage(BuildStage stage, const QString& description)
{
    if (stage == BuildStage::Cancelled || !isInterruptionRequested())
        emit stageChanged(stage, description);
}

std::unique_ptr<ImageSource> ImageBuilder::createImageSource(bool fallback) const
{
    switch (fallback ? m_options.FallbackSourceType : m_options.SourceType) {
    case SourceType::Adk:
        return std::make_unique<AdkSource>();
    case SourceType::WimFile:
        return std::make_unique<WimSource>(fallback ? m_options.FallbackSourceLocation : m_options.SourceLocation);
    case SourceType::RecoveryEnvironment:
        return std::make_unique<WinReSource>();
    case SourceType::None:
        break;
    }
    return nullptr;
}

std::unique_ptr<ImageDestination> ImageBuilder::createDestination() const
{
    switch (m_options.DestinationType) {
    case DestinationType::WimFile:
        return std::make_unique<WimDestination>();
    case DestinationType::IsoImage:
        return std::make_unique<IsoDestination>();
    // MERGE: the USB and system destinations are created here once their classes are on
    // this branch: UsbDestination, SystemDestination.
    case DestinationType::UsbDrives:
    case DestinationType::SystemBootEntry:
    case DestinationType::None:
        break;
    }
    return nullptr;
}

ErrorStatus ImageBuilder::scanDependencies(const QStringList& files)
{
    ScanRequest request;
    request.stagedFiles = files;
    request.imageSystemFolder = m_workingImage.mountDirectory + QStringLiteral("/Windows/System32");
    request.hostSystemFolder = hostFolder(HostFolder::Windows) + QStringLiteral("/System32");
    const ScanResult result = DependencyScanner::scan(request, m_exceptions);
    if (!result.unresolved.isEmpty())
        return ErrorStatus(ErrorStatus::PeDependencyUnresolved, result.unresolved.join(QStringLiteral(", ")));
    return ErrorStatus();
}

void ImageBuilder::sendBuildStatistics()
{
    const auto message = [](const char* category, const char* action, const QString& label) {
        return StatisticMessage(QString::fromLatin1(category), QString::fromLatin1(action), label);
    };
    QList<StatisticMessage> messages {
        message("configuration", "mode", buildModeToText(m_options.Mode)),
        message("configuration", "cli", boolText(m_options.ConsoleMode)),
        message("configuration", "product", m_options.SelectedProductName),
        message("configuration", "include_system_drivers", boolText(m_options.IncludeSystemDrivers)),
        message("configuration", "include_custom_drivers", boolText(!m_options.Drivers.isEmpty())),
        message("configuration", "include_wifi", boolText(m_options.IncludeWifi)),
        message("configuration", "image_source", sourceTypeToName(m_options.SourceType)),
    };
    if (m_options.FallbackSourceType != SourceType::None)
        messages << message("configuration", "fallback_image_source", sourceTypeToName(m_options.FallbackSourceType));
    messages << message("configuration", "image_destination", destinationTypeToText(m_options.DestinationType))
             << message("configuration", "loaded_config", boolText(m_options.ConfigurationFileLoaded))
             << message("os", "version", QSysInfo::productVersion())
             << message("os", "architecture", architectureToText(hostArchitecture()))
             << message("os", "has_winre", boolText(WinReSource().isAvailable()))
             << message("os", "has_adk", boolText(AdkSource().isAvailable()))
             << message("os", "efi", boolText(isUefiFirmware()))
             << message("os", "efi_secured_core", boolText(isSecuredCorePc()))
             << message("os", "resolution", screenResolution()) << message("os", "locale_input", inputLocale().name())
             << message("os", "locale_system", QLocale::system().name()) << message("os", "locale_ui", uiLanguages())
             << message("product", "version", QCoreApplication::applicationVersion())
             << message("product", "architecture", architectureToText(m_options.Architecture));
    emit sendStatisticMessages(messages);
}

void ImageBuilder::startStatistics()
{
    auto* worker = new UsageStatisticsWorker;
    worker->moveToThread(&m_statisticsThread);
    // Direct: the worker queues on the build thread, in emission order, under its own lock.
    connect(this, &ImageBuilder::sendStatisticMessage, worker, &UsageStatisticsWorker::addMessage,
            Qt::DirectConnection);
    connect(this, &ImageBuilder::sendStatisticMessages, worker, &UsageStatisticsWorker::addMessages,
            Qt::DirectConnection);
    connect(&m_statisticsThread, &QThread::finished, worker, &QObject::deleteLater);
    m_statisticsThread.start(QThread::InheritPriority);
    sendBuildStatistics();
}

void ImageBuilder::endStatistics()
{
    emit sendStatisticMessage(
        StatisticMessage(QStringLiteral("operation"), QStringLiteral("success"), boolText(!m_failed && !m_canceled)));
    QThread::msleep(qulonglong(m_pause.count()));
    m_statisticsThread.quit();
    m_statisticsThread.wait(QDeadlineTimer(StatisticsWait.count()));
}

bool ImageBuilder::stop(const ErrorStatus& status)
{
    emit fatalErrorOccurred(status);
    m_failed = true;
    return false;
}

bool ImageBuilder::cancel()
{
    setStage(BuildStage::Cancelled, QString());
    m_canceled = true;
    return false;
}

bool ImageBuilder::interruptionTest()
{
    return isInterruptionRequested() ? cancel() : true;
}

void ImageBuilder::collect(const ErrorStatus& status)
{
    if (status.code != ErrorStatus::Success)
        m_exceptions.append(status);
}

void ImageBuilder::run()
{
    m_canceled = false;
    m_failed = false;
    m_exceptions.clear();

    qDebug() << "Version:" << QCoreApplication::applicationVersion();
    qDebug() << "Options:" << m_options;
    qDebug() << "Windows Build:" << windowsVersion() << "Architecture:" << architectureToText(hostArchitecture());

    startStatistics();
    if (!isInterruptionRequested())
        emit stageChanged(BuildStage::Starting, QString());
    buildFromProduct();
    endStatistics();
}

bool ImageBuilder::buildFromProduct()
{
    const QList<ToolInfo> products = m_options.ProductPackage.products(m_options.Architecture);
    if (products.isEmpty() || m_options.ProductIndex < 0 || m_options.ProductIndex >= products.size())
        return stop(ErrorStatus(ErrorStatus::InvalidResource, QString()));
    const ToolInfo& product = products.at(m_options.ProductIndex);

    if (!product.isSourceAllowed(m_options.SourceType))
        return stop(ErrorStatus(ErrorStatus::SourceNotAllowed, sourceTypeToText(m_options.SourceType)));
    std::unique_ptr<ImageSource> source = createImageSource(false);
    if (!source)
        return stop(ErrorStatus(ErrorStatus::UnknownSource, QString()));
    if (!source->isAvailable()) {
        if (m_options.FallbackSourceType == SourceType::None)
            return stop(ErrorStatus(ErrorStatus::SourceUnavailable, sourceTypeToName(m_options.SourceType)));
        if (!product.isSourceAllowed(m_options.FallbackSourceType))
            return stop(ErrorStatus(ErrorStatus::SourceNotAllowed,
                                    QCoreApplication::translate("QObject", "%1 (fall-back)")
                                        .arg(sourceTypeToText(m_options.FallbackSourceType))));
        source = createImageSource(true);
        if (!source)
            return stop(ErrorStatus(ErrorStatus::UnknownSource, QCoreApplication::translate("QObject", "(fall-back)")));
        if (!source->isAvailable())
            return stop(ErrorStatus(ErrorStatus::SourceUnavailable,
                                    QCoreApplication::translate("QObject", "%1 (fall-back)")
                                        .arg(sourceTypeToName(m_options.FallbackSourceType))));
    }

    qDebug() << "Image source is available, copying PE image for architecture:"
             << architectureToText(m_options.Architecture);
    m_workingImage = WorkingImage();
    const ErrorStatus prepared = source->prepare(m_options.Architecture, &m_workingImage);
    if (prepared.code != ErrorStatus::Success)
        return stop(prepared);
    qDebug() << "PE image copied successfully. Working directory:" << m_workingImage.workingDirectory;
    return buildFromSource(*source, product);
}

bool ImageBuilder::buildFromSource(ImageSource& source, ToolInfo product)
{
    // Left in reverse order on every path: the destination, COM, then the working image
    // (its session closed, the image unmounted discarding, the folder removed) while DISM
    // is still up, and DISM's shutdown last.
    const DismInitializer dism { QString() };
    struct WorkingImageCleanup {
        ImageBuilder& builder;
        ~WorkingImageCleanup()
        {
            if (builder.m_dismImage)
                builder.m_dismImage->release();
            // An empty path would name the current folder.
            if (!builder.m_workingImage.workingDirectory.isEmpty())
                QDir(nativeFilePath(builder.m_workingImage.workingDirectory)).removeRecursively();
        }
    } cleanup { *this };
    const ComScope com = initializeCom();
    const std::unique_ptr<ImageDestination> destination = createDestination();
    if (!destination)
        return stop(ErrorStatus(ErrorStatus::UnknownDestination, QString()));

    m_dismImage = std::make_unique<DismImage>(m_workingImage);
    m_dismImage->setProgressCallback([this](DismProgressType, int current, int total) {
        emit progressChanged(current, total);
    });
    const QList<WimImageInfo> images = DismImage::getImageInfo(m_workingImage.wimPath);
    for (const WimImageInfo& image : images) {
        qDebug() << "WIM Index:" << image.index << "Build:" << image.version
                 << "Architecture:" << architectureToText(image.architecture);
    }
    setStage(BuildStage::MountingImage, QString());
    ErrorStatus status = m_dismImage->mountImage(true);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    if (!interruptionTest())
        return false;
    status = m_dismImage->openSession();
    if (status.code != ErrorStatus::Success)
        return stop(status);

    if (!editMountedImage(source, product, images))
        return false;

    setStage(BuildStage::FinalizingImage, QString());
    status = m_dismImage->unmountImage(true);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    if (!interruptionTest())
        return false;
    setStage(BuildStage::SavingToDestination, m_options.DestinationLocation);
    qDebug() << "Saving image to destination:" << destinationTypeToText(m_options.DestinationType)
             << m_options.DestinationLocation;
    status = destination->save(m_workingImage, m_options.DestinationLocation);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    qDebug() << "Image saved successfully to" << m_options.DestinationLocation;
    if (!interruptionTest())
        return false;
    qDebug() << "Build completed successfully";
    setStage(BuildStage::Finished, QString());
    if (!m_exceptions.isEmpty()) {
        emit buildExceptionsOccurred(m_exceptions);
        QThread::msleep(qulonglong(m_pause.count()));
    }
    return true;
}

bool ImageBuilder::editMountedImage(ImageSource& source, ToolInfo& product, const QList<WimImageInfo>& images)
{
    if (m_options.IncludeSystemDrivers)
        includeSystemDrivers();
    product.Configuration = m_options.SelectedProductConfiguration;
    m_workingImage.volumeLabel = product.VolumeLabel.isEmpty() ? DefaultVolumeLabel : product.VolumeLabel;
    if (product.IncludeBluetoothStack)
        queueBluetoothVendorDrivers();
    if (!installDrivers(product))
        return false;
    if (product.IncludeCameraStack) {
        qDebug() << "Injecting UVC WinUSB camera stack into image";
        collect(injectUvcWinUsb());
    }

    const QStringList packages = source.featurePackages(m_options.Architecture);
    qDebug() << "Found" << packages.size() << "available package(s) from source";
    if (!packages.isEmpty()) {
        for (const QString& name : product.FeaturePacks) {
            for (const QString& path : packages) {
                if (!path.contains(name, Qt::CaseInsensitive))
                    continue;
                qDebug() << "Adding Package:" << path;
                if (!isInterruptionRequested())
                    emit stageChanged(BuildStage::InstallingPackage, fileName(path));
                collect(m_dismImage->addPackage(path));
            }
            if (!interruptionTest())
                return false;
        }
    }
    if (m_options.Architecture == Architecture::Arm64 && hostArchitecture() == Architecture::Arm64
        && product.FeaturePacks.contains(Arm64GraphicsPack, Qt::CaseInsensitive))
        copyArm64GraphicsFiles(images);

    if (!isInterruptionRequested())
        emit stageChanged(BuildStage::InstallingPackage, product.Name);
    qDebug() << "Extracting tool files for" << product.Name << "into mounted image";
    QStringList written;
    ErrorStatus status
        = m_options.ProductPackage.extractDirectory(product.PackagePath, m_workingImage.mountDirectory, &written);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    qDebug() << "Extracted" << written.size() << "tool file(s) successfully";
    const QString startFolder = startItemFolder(product);
    if (!m_options.PreferencesFile.isEmpty()) {
        qDebug() << "Injecting user preferences file into image";
        collect(fileCopy(m_options.PreferencesFile,
                         m_workingImage.mountDirectory + startFolder + QStringLiteral("/config/preferences.xml"), true,
                         true));
    }
    qDebug() << "Scanning PE dependencies for extracted files";
    status = scanDependencies(written);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    qDebug() << "Creating startup entry for" << product.Name;
    status = createStartupEntry(product);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    qDebug() << "Processing configuration file variables";
    status = copyFileFromConfigVariables(product);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    status = replaceVariablesInFiles(product);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    if (!product.ConfigurationFile.isEmpty()) {
        const QString path
            = QStringLiteral("%1%2/%3").arg(m_workingImage.mountDirectory, startFolder, product.ConfigurationFile);
        // Mode 0: only the items of every method; those of a method reach the image
        // through the variables of the product's files.
        if (!ConfigItem::saveConfiguration(path, product.Configuration, BuildMode::Undetermined)) {
            qDebug() << "Unable to create the configuration file:" << path;
            return stop(ErrorStatus(ErrorStatus::ImageConfigureFailed, path));
        }
    }
    if (!interruptionTest())
        return false;

    // The offline edits work on the folder and its hives; a session left open shows in
    // the commit.
    m_dismImage->closeSession();
    if (product.Include8021xStack) {
        qDebug() << "Injecting 802.1x (dot3svc) stack into image";
        collect(inject8021xStack());
    }
    qDebug() << "Copying system certificates into image";
    collect(copySystemCertificates());
    if (!product.FontDirectories.isEmpty()) {
        qDebug() << "Injecting additional fonts into the image";
        collect(injectFonts(product));
    }
    if (product.IncludeBluetoothStack) {
        qDebug() << "Installing Bluetooth stack";
        collect(installBluetoothStack());
    }
    return true;
}

void ImageBuilder::copyArm64GraphicsFiles(const QList<WimImageInfo>& images)
{
    qDebug() << "ARM64 detected - copying DirectX system files into the image";
    const QString host = windowsVersion();
    // An image DISM did not list has no version, which counts as a mismatch.
    const QString image = images.isEmpty() ? QString() : images.first().version;
    if (host != image) {
        qDebug() << "Mismatched kernel versions! It's possible the resulting image will not run properly. For best "
                    "results, ensure Windows is up to date. If using the ADK, ensure it matches the Windows build you "
                    "have installed."
                 << "Windows:" << host << "Source:" << image
                 << "Source Type:" << sourceTypeToName(m_options.SourceType);
        const QString advice = m_options.SourceType == SourceType::Adk
            ? QCoreApplication::translate("QObject", " Ensure the ADK matches the Windows build you have installed.")
            : QCoreApplication::translate("QObject",
                                          " For best results, ensure your Windows installation is up to date.");
        collect(ErrorStatus(
            ErrorStatus::KernelVersionMismatch,
            QCoreApplication::translate(
                "QObject", "The DirectX subsystem may be in an invalid state and the resulting image may not boot.")
                + advice));
    }
    const QString hostSystem = hostFolder(HostFolder::Windows) + QStringLiteral("/System32/");
    const QString imageSystem = m_workingImage.mountDirectory + QStringLiteral("/Windows/System32/");
    for (const char* file : Arm64GraphicsFiles) {
        const QString name = QString::fromLatin1(file);
        collect(fileCopy(hostSystem + name, imageSystem + name, false, true));
    }
}
