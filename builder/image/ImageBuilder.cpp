#include "builder/image/ImageBuilder.h"

#include "builder/image/AdkSource.h"
#include "builder/image/DismInitializer.h"
#include "builder/image/FirmwareQueries.h"
#include "builder/image/HostArchitecture.h"
#include "builder/image/HostFolders.h"
#include "builder/image/ImageDestination.h"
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
constexpr std::array<const char*, 17> Arm64GraphicsFiles { "d2d1.dll",       "d3d9.dll",         "d3d9on12.dll",
                                                           "d3d10.dll",      "d3d10_1.dll",      "d3d10_1core.dll",
                                                           "d3d10core.dll",  "d3d10level9.dll",  "d3d10warp.dll",
                                                           "d3d11.dll",      "d3d11on12.dll",    "d3d12.dll",
                                                           "d3d12core.dll",  "d3dcompiler_47.dll", "dxcore.dll",
                                                           "dxgi.dll",       "dxva2.dll" };

using RtlGetVersionFunction = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);

// The running Windows as "major.minor.build", from ntdll's query, which no compatibility
// shim lowers; empty when it cannot be asked.
QString windowsVersion()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return QString();
    const auto query = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
    RTL_OSVERSIONINFOW version {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!query || query(&version) != 0)
        return QString();
    return QStringLiteral("%1.%2.%3").arg(version.dwMajorVersion).arg(version.dwMinorVersion).arg(version.dwBuildNumber);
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
    , options(options)
{
    ErrorStatus::registerMetaTypes();
    StatisticMessage::registerMetaTypes();
    qRegisterMetaType<BuildStage>();
}

ImageBuilder::~ImageBuilder() = default;

void ImageBuilder::setOptions(const Options& options)
{
    this->options = options;
}

void ImageBuilder::setStage(BuildStage stage, const QString& description)
{
    if (stage == BuildStage::Cancelled || !isInterruptionRequested())
        emit stageChanged(stage, description);
}

std::unique_ptr<ImageSource> ImageBuilder::createImageSource(bool fallback) const
{
    switch (fallback ? options.FallbackSourceType : options.SourceType) {
    case SourceType::Adk:
        return std::make_unique<AdkSource>();
    case SourceType::WimFile:
        return std::make_unique<WimSource>(fallback ? options.FallbackSourceLocation : options.SourceLocation);
    case SourceType::RecoveryEnvironment:
        return std::make_unique<WinReSource>();
    case SourceType::None:
        break;
    }
    return nullptr;
}

std::unique_ptr<ImageDestination> ImageBuilder::createDestination() const
{
    switch (options.DestinationType) {
    case DestinationType::WimFile:
        return std::make_unique<WimDestination>();
    // MERGE: the ISO, USB and system destinations are created here once their classes
    // are on this branch: IsoDestination, UsbDestination, SystemDestination.
    case DestinationType::IsoImage:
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
    request.imageSystemFolder = workingImage.mountDirectory + QStringLiteral("/Windows/System32");
    request.hostSystemFolder = hostFolder(HostFolder::Windows) + QStringLiteral("/System32");
    const ScanResult result = DependencyScanner::scan(request, exceptions);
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
        message("configuration", "mode", buildModeToText(options.Mode)),
        message("configuration", "cli", boolText(options.ConsoleMode)),
        message("configuration", "product", options.SelectedProductName),
        message("configuration", "include_system_drivers", boolText(options.IncludeSystemDrivers)),
        message("configuration", "include_custom_drivers", boolText(!options.Drivers.isEmpty())),
        message("configuration", "include_wifi", boolText(options.IncludeWifi)),
        message("configuration", "image_source", sourceTypeToName(options.SourceType)),
    };
    if (options.FallbackSourceType != SourceType::None)
        messages << message("configuration", "fallback_image_source", sourceTypeToName(options.FallbackSourceType));
    messages << message("configuration", "image_destination", destinationTypeToText(options.DestinationType))
             << message("configuration", "loaded_config", boolText(options.ConfigurationFileLoaded))
             << message("os", "version", QSysInfo::productVersion())
             << message("os", "architecture", architectureToText(hostArchitecture()))
             << message("os", "has_winre", boolText(WinReSource().isAvailable()))
             << message("os", "has_adk", boolText(AdkSource().isAvailable()))
             << message("os", "efi", boolText(isUefiFirmware()))
             << message("os", "efi_secured_core", boolText(isSecuredCorePc()))
             << message("os", "resolution", screenResolution())
             << message("os", "locale_input", inputLocale().name())
             << message("os", "locale_system", QLocale::system().name())
             << message("os", "locale_ui", uiLanguages())
             << message("product", "version", QCoreApplication::applicationVersion())
             << message("product", "architecture", architectureToText(options.Architecture));
    emit sendStatisticMessages(messages);
}

void ImageBuilder::startStatistics()
{
    auto* worker = new UsageStatisticsWorker;
    worker->moveToThread(&statisticsThread);
    // Direct: the worker queues on the build thread, in emission order, under its own lock.
    connect(this, &ImageBuilder::sendStatisticMessage, worker, &UsageStatisticsWorker::addMessage,
            Qt::DirectConnection);
    connect(this, &ImageBuilder::sendStatisticMessages, worker, &UsageStatisticsWorker::addMessages,
            Qt::DirectConnection);
    connect(&statisticsThread, &QThread::finished, worker, &QObject::deleteLater);
    statisticsThread.start(QThread::InheritPriority);
    sendBuildStatistics();
}

void ImageBuilder::endStatistics()
{
    emit sendStatisticMessage(StatisticMessage(QStringLiteral("operation"), QStringLiteral("success"),
                                               boolText(!failed && !canceled)));
    QThread::msleep(qulonglong(m_pause.count()));
    statisticsThread.quit();
    statisticsThread.wait(QDeadlineTimer(StatisticsWait.count()));
}

bool ImageBuilder::stop(const ErrorStatus& status)
{
    emit fatalErrorOccurred(status);
    failed = true;
    return false;
}

bool ImageBuilder::cancel()
{
    setStage(BuildStage::Cancelled, QString());
    canceled = true;
    return false;
}

bool ImageBuilder::interruptionTest()
{
    return isInterruptionRequested() ? cancel() : true;
}

void ImageBuilder::collect(const ErrorStatus& status)
{
    if (status.code != ErrorStatus::Success)
        exceptions.append(status);
}

void ImageBuilder::run()
{
    canceled = false;
    failed = false;
    exceptions.clear();

    qDebug() << "Version:" << QCoreApplication::applicationVersion();
    qDebug() << "Options:" << options;
    qDebug() << "Windows Build:" << windowsVersion() << "Architecture:" << architectureToText(hostArchitecture());

    startStatistics();
    if (!isInterruptionRequested())
        emit stageChanged(BuildStage::Starting, QString());
    buildFromProduct();
    endStatistics();
}

bool ImageBuilder::buildFromProduct()
{
    const QList<ToolInfo> products = options.ProductPackage.products(options.Architecture);
    if (products.isEmpty() || options.ProductIndex < 0 || options.ProductIndex >= products.size())
        return stop(ErrorStatus(ErrorStatus::InvalidResource, QString()));
    const ToolInfo& product = products.at(options.ProductIndex);

    if (!product.isSourceAllowed(options.SourceType))
        return stop(ErrorStatus(ErrorStatus::SourceNotAllowed, sourceTypeToText(options.SourceType)));
    std::unique_ptr<ImageSource> source = createImageSource(false);
    if (!source)
        return stop(ErrorStatus(ErrorStatus::UnknownSource, QString()));
    if (!source->isAvailable()) {
        if (options.FallbackSourceType == SourceType::None)
            return stop(ErrorStatus(ErrorStatus::SourceUnavailable, sourceTypeToName(options.SourceType)));
        if (!product.isSourceAllowed(options.FallbackSourceType))
            return stop(ErrorStatus(ErrorStatus::SourceNotAllowed, QCoreApplication::translate("QObject", "%1 (fall-back)")
                                                                         .arg(sourceTypeToText(options.FallbackSourceType))));
        source = createImageSource(true);
        if (!source)
            return stop(ErrorStatus(ErrorStatus::UnknownSource, QCoreApplication::translate("QObject", "(fall-back)")));
        if (!source->isAvailable())
            return stop(ErrorStatus(ErrorStatus::SourceUnavailable, QCoreApplication::translate("QObject", "%1 (fall-back)")
                                                                          .arg(sourceTypeToName(options.FallbackSourceType))));
    }

    qDebug() << "Image source is available, copying PE image for architecture:"
             << architectureToText(options.Architecture);
    workingImage = WorkingImage();
    const ErrorStatus prepared = source->prepare(options.Architecture, &workingImage);
    if (prepared.code != ErrorStatus::Success)
        return stop(prepared);
    qDebug() << "PE image copied successfully. Working directory:" << workingImage.workingDirectory;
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
            if (builder.dismImage)
                builder.dismImage->release();
            // An empty path would name the current folder.
            if (!builder.workingImage.workingDirectory.isEmpty())
                QDir(nativeFilePath(builder.workingImage.workingDirectory)).removeRecursively();
        }
    } cleanup { *this };
    const ComScope com = initializeCom();
    const std::unique_ptr<ImageDestination> destination = createDestination();
    if (!destination)
        return stop(ErrorStatus(ErrorStatus::UnknownDestination, QString()));

    dismImage = std::make_unique<DismImage>(workingImage);
    dismImage->setProgressCallback([this](DismProgressType, int current, int total) {
        emit progressChanged(current, total);
    });
    const QList<WimImageInfo> images = DismImage::getImageInfo(workingImage.wimPath);
    for (const WimImageInfo& image : images) {
        qDebug() << "WIM Index:" << image.index << "Build:" << image.version
                 << "Architecture:" << architectureToText(image.architecture);
    }
    setStage(BuildStage::MountingImage, QString());
    ErrorStatus status = dismImage->mountImage(true);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    if (!interruptionTest())
        return false;
    status = dismImage->openSession();
    if (status.code != ErrorStatus::Success)
        return stop(status);

    if (!editMountedImage(source, product, images))
        return false;

    setStage(BuildStage::FinalizingImage, QString());
    status = dismImage->unmountImage(true);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    if (!interruptionTest())
        return false;
    setStage(BuildStage::SavingToDestination, options.DestinationLocation);
    qDebug() << "Saving image to destination:" << destinationTypeToText(options.DestinationType)
             << options.DestinationLocation;
    status = destination->save(workingImage, options.DestinationLocation);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    qDebug() << "Image saved successfully to" << options.DestinationLocation;
    if (!interruptionTest())
        return false;
    qDebug() << "Build completed successfully";
    setStage(BuildStage::Finished, QString());
    if (!exceptions.isEmpty()) {
        emit buildExceptionsOccurred(exceptions);
        QThread::msleep(qulonglong(m_pause.count()));
    }
    return true;
}

bool ImageBuilder::editMountedImage(ImageSource& source, ToolInfo& product, const QList<WimImageInfo>& images)
{
    if (options.IncludeSystemDrivers)
        addSystemDrivers();
    product.Configuration = options.SelectedProductConfiguration;
    workingImage.volumeLabel = product.VolumeLabel.isEmpty() ? DefaultVolumeLabel : product.VolumeLabel;
    if (product.IncludeBluetoothStack)
        queueBluetoothVendorDrivers();
    if (!installDrivers(product))
        return false;
    if (product.IncludeCameraStack) {
        qDebug() << "Injecting UVC WinUSB camera stack into image";
        collect(injectUvcWinUsb());
    }

    const QStringList packages = source.featurePackages(options.Architecture);
    qDebug() << "Found" << packages.size() << "available package(s) from source";
    if (!packages.isEmpty()) {
        for (const QString& name : product.FeaturePacks) {
            for (const QString& path : packages) {
                if (!path.contains(name, Qt::CaseInsensitive))
                    continue;
                qDebug() << "Adding Package:" << path;
                if (!isInterruptionRequested())
                    emit stageChanged(BuildStage::InstallingPackage, fileName(path));
                collect(dismImage->addPackage(path));
            }
            if (!interruptionTest())
                return false;
        }
    }
    if (options.Architecture == Architecture::Arm64 && hostArchitecture() == Architecture::Arm64
        && product.FeaturePacks.contains(Arm64GraphicsPack, Qt::CaseInsensitive))
        copyArm64GraphicsFiles(images);

    if (!isInterruptionRequested())
        emit stageChanged(BuildStage::InstallingPackage, product.Name);
    qDebug() << "Extracting tool files for" << product.Name << "into mounted image";
    QStringList written;
    ErrorStatus status = options.ProductPackage.extractDirectory(product.PackagePath, workingImage.mountDirectory,
                                                                 &written);
    if (status.code != ErrorStatus::Success)
        return stop(status);
    qDebug() << "Extracted" << written.size() << "tool file(s) successfully";
    const QString startFolder = startItemFolder(product);
    if (!options.PreferencesFile.isEmpty()) {
        qDebug() << "Injecting user preferences file into image";
        collect(fileCopy(options.PreferencesFile,
                         workingImage.mountDirectory + startFolder + QStringLiteral("/config/preferences.xml"), true,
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
            = QStringLiteral("%1%2/%3").arg(workingImage.mountDirectory, startFolder, product.ConfigurationFile);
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
    dismImage->closeSession();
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
                 << "Windows:" << host << "Source:" << image << "Source Type:" << sourceTypeToName(options.SourceType);
        const QString advice = options.SourceType == SourceType::Adk
            ? QCoreApplication::translate("QObject", " Ensure the ADK matches the Windows build you have installed.")
            : QCoreApplication::translate("QObject", " For best results, ensure your Windows installation is up to date.");
        collect(ErrorStatus(ErrorStatus::KernelVersionMismatch,
                            QCoreApplication::translate(
                                "QObject", "The DirectX subsystem may be in an invalid state and the resulting image may not boot.")
                                + advice));
    }
    const QString hostSystem = hostFolder(HostFolder::Windows) + QStringLiteral("/System32/");
    const QString imageSystem = workingImage.mountDirectory + QStringLiteral("/Windows/System32/");
    for (const char* file : Arm64GraphicsFiles) {
        const QString name = QString::fromLatin1(file);
        collect(fileCopy(hostSystem + name, imageSystem + name, false, true));
    }
}
