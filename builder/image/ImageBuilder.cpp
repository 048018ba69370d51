#include "builder/image/ImageBuilder.h"

#include "builder/image/AdkSource.h"
#include "builder/image/BluetoothStack.h"
#include "builder/image/CameraStack.h"
#include "builder/image/Dot1xStack.h"
#include "builder/image/DismInitializer.h"
#include "builder/image/FirmwareQueries.h"
#include "builder/image/HostArchitecture.h"
#include "builder/image/HostFolders.h"
#include "builder/image/ImageDestination.h"
#include "builder/image/IsoDestination.h"
#include "builder/image/OptionTexts.h"
#include "builder/image/SystemDestination.h"
#include "builder/image/UsbDestination.h"
#include "builder/image/WimDestination.h"
#include "builder/image/WimSource.h"
#include "builder/image/WinReSource.h"
#include "builder/services/ComScope.h"
#include "builder/services/DependencyScanner.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/RunFolders.h"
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

// The folder the start line changes to: "." for a start item at the image's root.
QString startLineFolder(const ToolInfo& product)
{
    return product.StartItem.contains(QLatin1Char('/')) ? startItemFolder(product) : QStringLiteral(".");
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
    // A thread destroyed while it runs ends the process: a build still going is stopped
    // through its cancel path first.
    requestInterruption();
    wait();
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
    case DestinationType::UsbDrives:
        return std::make_unique<UsbDestination>();
    case DestinationType::SystemBootEntry:
        return std::make_unique<SystemDestination>();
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

void ImageBuilder::removeWorkingFolder()
{
    // An empty path would name the current folder.
    if (m_workingImage.workingDirectory.isEmpty())
        return;
    const QString folder = nativeFilePath(m_workingImage.workingDirectory);
    if (!RunFolders::remove(folder))
        qDebug() << "The build's working folder could not be removed wholly:" << folder;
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
    // Which product is missing, so that an architecture no product is carried for says so.
    if (!m_options.ProductPackage.hasProducts())
        return stop(ErrorStatus(ErrorStatus::InvalidResource,
                                QCoreApplication::translate("QObject", "this builder carries no product")));
    if (products.isEmpty())
        return stop(ErrorStatus(ErrorStatus::InvalidResource,
                                QCoreApplication::translate("QObject", "this builder carries no %1 product")
                                    .arg(architectureToText(m_options.Architecture))));
    if (m_options.ProductIndex < 0 || m_options.ProductIndex >= products.size())
        return stop(ErrorStatus(ErrorStatus::InvalidResource,
                                QCoreApplication::translate("QObject", "no %1 product has the index %2")
                                    .arg(architectureToText(m_options.Architecture))
                                    .arg(m_options.ProductIndex)));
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

    // A medium no firmware could start is refused before the image is copied.
    if (m_options.DestinationType == DestinationType::IsoImage
        || m_options.DestinationType == DestinationType::UsbDrives) {
        const ErrorStatus carried = IsoDestination::checkBootImages(m_options.Architecture);
        if (carried.code != ErrorStatus::Success)
            return stop(carried);
    }
    qDebug() << "Image source is available, copying PE image for architecture:"
             << architectureToText(m_options.Architecture);
    m_workingImage = WorkingImage();
    const ErrorStatus prepared = source->prepare(m_options.Architecture, &m_workingImage);
    if (prepared.code != ErrorStatus::Success) {
        // What the source made of its working folder goes with the failure.
        removeWorkingFolder();
        return stop(prepared);
    }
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
            builder.removeWorkingFolder();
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
    // A file that is no WIM at all is said to be one, with what is taken instead.
    if (status.code == ErrorStatus::MountFailed && status.detail.isEmpty()
        && !WimSource::beginsAsWim(m_workingImage.wimPath))
        status.detail = QCoreApplication::translate("QObject",
                                                    "the source is not a WIM image; it must be a Windows image file "
                                                    "(.wim), such as the deployment kit's winpe.wim");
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
        // Read as the wizard read it for its version: what the image carries is what was
        // read here, from a file no one else could change meanwhile.
        QByteArray preferences;
        const ErrorStatus read = readNamedFile(m_options.PreferencesFile, Options::PreferencesFileLimit, preferences);
        collect(read.code != ErrorStatus::Success
                    ? read
                    : fileWrite(preferences,
                                m_workingImage.mountDirectory + startFolder + QStringLiteral("/config/preferences.xml"),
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

// Image edits: drivers, fonts and certificates, product configuration, start entry

#include "builder/image/HostFolders.h"
#include "builder/package/ConfigItemType.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/FontMetadata.h"
#include "builder/services/OfflineHive.h"
#include "builder/services/WlanServices.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/process/ToolRunner.h"
#include "winapi/registry/Registry.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// The device classes whose out-of-box drivers of the running Windows a build may take.
const QStringList systemDriverClasses {
    QStringLiteral("Battery"),   QStringLiteral("Bluetooth"),   QStringLiteral("HIDClass"),
    QStringLiteral("Keyboard"),  QStringLiteral("MTD"),         QStringLiteral("Mouse"),
    QStringLiteral("Net"),       QStringLiteral("SCSIAdapter"), QStringLiteral("System"),
    QStringLiteral("Extension"), QStringLiteral("Firmware"),    QStringLiteral("SurfaceSystemManagement"),
    QStringLiteral("USB"),       QStringLiteral("Ports"),
};

const QStringList certificateStores {
    QStringLiteral("\\Microsoft\\SystemCertificates\\AuthRoot\\Certificates"),
    QStringLiteral("\\Microsoft\\SystemCertificates\\CA\\Certificates"),
    QStringLiteral("\\Microsoft\\SystemCertificates\\ROOT\\Certificates"),
};

const QString imageSoftwareHive = QStringLiteral("/Windows/System32/config/SOFTWARE");
const QString certificatesMount = QStringLiteral("HKEY_LOCAL_MACHINE\\OFFLINE");
const QString fontsMount = QStringLiteral("HKEY_LOCAL_MACHINE\\OFFLINE_FONTS");
const QString imageStartScript = QStringLiteral("/Windows/System32/startnet.cmd");
const QString imageShellIni = QStringLiteral("/Windows/System32/winpeshl.ini");
const QString imageWifiProfile = QStringLiteral("/Wi-Fi.xml");
const wchar_t* const imageFontsKey = L"OFFLINE_FONTS\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// The last component of a Windows or native path.
QString fileNameOf(const QString& path)
{
    return path.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
}

QString startItemFile(const ToolInfo& product)
{
    return product.StartItem.mid(product.StartItem.lastIndexOf(QLatin1Char('/')) + 1);
}

// Whether the item takes part in a walk of the form for this build's method.
bool takesPart(const ConfigItem& item, BuildMode mode)
{
    return item.Enabled && item.appearsOn(mode);
}

bool isContainer(const ConfigItem& item)
{
    return item.isType(ConfigItemType::Accordion) || item.isType(ConfigItemType::Group);
}

const ConfigItem* findVariable(const QList<ConfigItem>& items, const QString& name, BuildMode mode)
{
    for (const ConfigItem& item : items) {
        if (!takesPart(item, mode))
            continue;
        if (isContainer(item)) {
            if (const ConfigItem* found = findVariable(item.Children, name, mode))
                return found;
        } else if (item.Variable == name) {
            return &item;
        }
    }
    return nullptr;
}

bool breaksLines(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

// cmd reads these outside double quotes as its own operators.
bool needsQuotes(const QString& value)
{
    static const QRegularExpression special(QStringLiteral("[ \\t&|<>^()]"));
    return value.contains(special);
}

// The text with CR LF line ends, as the image's scripts and documents are read in Windows PE.
QByteArray withCrLf(const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return lines.toUtf8();
}

// The script's lines that start and connect the chosen network, %1 the profile name.
const char* const wifiBlock[] = {
    "netsh wlan add profile filename=\"%SYSTEMDRIVE%\\Wi-Fi.xml\" user=all",
    "netsh wlan connect name=\"%1\"",
    "setlocal enabledelayedexpansion",
    "set \"NET_ID=\"",
    "for /f \"usebackq skip=1 tokens=*\" %%A in (",
    "\t`WMIC path WIN32_NetworkAdapter get NetConnectionID`",
    ") do (",
    "\tset \"Line=%%A\"",
    "\tfor /f \"tokens=* delims= \" %%B in (\"!Line!\") do set Line=%%B",
    "\tfor /l %%C in (1,1,100) do if \"!Line:~-1!\"==\" \" set Line=!Line:~0,-1!",
    "",
    "\tif /i \"!Line!\"==\"Wi-Fi\" (",
    "\t\tset \"NET_ID=Wi-Fi\"",
    "\t\tgoto FOUND",
    "\t)",
    "\tif /i \"!Line!\"==\"Wireless Network Connection\" (",
    "\t\tset \"NET_ID=Wireless Network Connection\"",
    "\t\tgoto FOUND",
    "\t)",
    ")",
    "if not defined NET_ID (",
    "\tgoto CONTINUE",
    ")",
    "",
    ":FOUND",
    "set RETRY_COUNT=0",
    "set MAX_RETRIES=10",
    "",
    "echo Verifying connection status, please wait...",
    ":RETRY",
    "for /f \"usebackq skip=1 tokens=1\" %%D in (",
    "\t`WMIC path WIN32_NetworkAdapter where \"NetConnectionID='%NET_ID%'\" get NetConnectionStatus`",
    ") do (",
    "\tif %%D equ 2 (",
    "\t\techo Connection status verified.",
    "\t\tgoto CONTINUE",
    "\t) else (",
    "\t\tif %RETRY_COUNT% equ %MAX_RETRIES% (",
    "\t\t\tgoto CONTINUE",
    "\t\t)",
    "\t\tset /a RETRY_COUNT+=1",
    "\t\techo ...",
    "\t\tping -n 4 127.0.0.1 >nul",
    "\t\tgoto RETRY",
    "\t)",
    ")",
    "",
    ":CONTINUE",
    "endlocal",
    "",
};

// The device reinstall and the wireless service: the lines every script begins with.
const char* const scriptStart[] = {
    "@echo off",
    "wpeinit",
    "",
    "for /f \"usebackq tokens=1,* delims=:\" %%A in (`pnputil /enum-devices /connected /problem 18`) do (",
    "\tif \"%%A\"==\"Instance ID\" (",
    "\t\tfor /f \"tokens=* delims= \" %%C in (\"%%B\") do pnputil /remove-device \"%%C\" >nul 2>&1",
    "\t)",
    ")",
    "pnputil /scan-devices >nul 2>&1",
    "",
    "net start wlansvc",
};

} // namespace

void ImageBuilder::includeSystemDrivers()
{
    qDebug() << "Enumerating system drivers from the running Windows installation";
    DismImage online;
    if (online.openSession().code != ErrorStatus::Success) {
        m_exceptions << ErrorStatus(ErrorStatus::ImageConfigureFailed, tr("Unable to include any system drivers"));
        return;
    }
    QMap<QString, QStringList> byClass;
    for (const DriverInfo& driver : online.getDrivers(false)) {
        if (systemDriverClasses.contains(driver.className, Qt::CaseInsensitive))
            m_options.Drivers << driver.originalFileName;
        byClass[driver.className] << driver.originalFileName;
    }
    for (auto found = byClass.cbegin(); found != byClass.cend(); ++found)
        qDebug().noquote() << "Found" << found.value().size() << found.key()
                           << QStringLiteral("drivers:\n") + found.value().join(QLatin1Char('\n'));
    online.closeSession();
}

bool ImageBuilder::installDrivers(const ToolInfo& product)
{
    if (!m_options.Drivers.isEmpty()) {
        qDebug() << "Installing" << m_options.Drivers.size() << "driver(s) into the image";
        const QStringList entries = m_options.Drivers;
        for (const QString& entry : entries) {
            const QFileInfo info(nativeFilePath(entry));
            if (info.isFile()) {
                if (info.suffix() == QLatin1String("cab")) {
                    addDriverCabinet(entry);
                } else if (info.suffix() == QLatin1String("inf")) {
                    const ErrorStatus added = addDriver(entry, false);
                    if (added.code != ErrorStatus::Success)
                        m_exceptions << added;
                } else {
                    qDebug() << "Unsupported driver file encountered:" << entry;
                    m_exceptions << ErrorStatus(ErrorStatus::UnsupportedFileType, fileNameOf(entry));
                }
            } else if (info.isDir()) {
                qDebug() << "Adding driver folder:" << entry;
                addDriverFolder(entry, true);
            } else {
                qDebug() << "Invalid item encountered while adding drivers:" << entry;
                m_exceptions << ErrorStatus(ErrorStatus::UnsupportedFileType, fileNameOf(entry));
            }
            if (!interruptionTest())
                return false;
        }
    }
    if (product.IncludeBluetoothStack) {
        stageInboxDriver(QStringLiteral("bth.inf"));
        stageInboxDriver(QStringLiteral("bthleenum.inf"));
    }
    qDebug() << "Driver installation phase complete";
    return true;
}

ErrorStatus ImageBuilder::addDriver(const QString& path, bool forceUnsigned)
{
    if (forceUnsigned)
        qDebug() << "Adding driver:" << path << "[ForceUnsigned]";
    else
        qDebug() << "Adding driver:" << path;
    if (!isInterruptionRequested())
        emit stageChanged(BuildStage::InstallingDriver, fileNameOf(path));
    const ErrorStatus added = m_dismImage ? m_dismImage->addDriver(path, forceUnsigned)
                                          : ErrorStatus(ErrorStatus::SessionStartFailed, QString());
    if (added.code != ErrorStatus::Success)
        qDebug() << "  FAILED:" << path << added.message(true);
    else
        qDebug() << "  OK:" << fileNameOf(path);
    return added;
}

void ImageBuilder::addDriverFolder(const QString& folder, bool includeCabinets)
{
    QStringList filters { QStringLiteral("*.inf") };
    if (includeCabinets)
        filters << QStringLiteral("*.cab");
    const QFileInfoList entries
        = QDir(nativeFilePath(folder))
              .entryInfoList(filters, QDir::Files | QDir::AllDirs | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                             QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (!entry.isFile()) {
            addDriverFolder(entry.absoluteFilePath(), includeCabinets);
        } else if (entry.suffix() == QLatin1String("inf")) {
            const ErrorStatus added = addDriver(entry.absoluteFilePath(), false);
            if (added.code != ErrorStatus::Success)
                m_exceptions << added;
        } else if (entry.suffix() == QLatin1String("cab") && includeCabinets) {
            addDriverCabinet(entry.absoluteFilePath());
        }
    }
}

void ImageBuilder::addDriverCabinet(const QString& path)
{
    if (!isInterruptionRequested())
        emit stageChanged(BuildStage::InstallingDriver, fileNameOf(path));
    const QString workFolder = makeWorkingFolder();
    qDebug() << "Extracting cabinet file:" << path << "to" << workFolder;
    const QStringList arguments { path, QStringLiteral("-F:*"), workFolder };
    QProcess expand;
#ifdef _WIN32
    expand.start(QStringLiteral("Expand"), arguments);
#else
    winapi::ToolRunner::Start(expand, QStringLiteral("Expand"), arguments);
#endif
    bool expanded = expand.waitForFinished(int(m_toolTimeout.count()));
    if (!expanded && expand.state() != QProcess::NotRunning) {
        // Nothing of a cabinet still being written may be installed.
        expand.kill();
        expand.waitForFinished(int(m_toolTimeout.count()));
    }
    expanded = expanded && expand.exitStatus() == QProcess::NormalExit && expand.exitCode() == 0;
    if (!expanded) {
        qDebug() << "EXTRACTION OF CAB FILE FAILED: Unable to extract drivers from cabinet file:" << path;
        m_exceptions << ErrorStatus(ErrorStatus::DriverExtractFailed, fileNameOf(path));
    } else {
        qDebug() << "Adding drivers extracted from cabinet:" << path;
        addDriverFolder(workFolder, false);
    }
    RunFolders::remove(workFolder);
}

void ImageBuilder::stageInboxDriver(const QString& infName)
{
    const QDir repository(
        nativeFilePath(hostFolder(HostFolder::Windows) + QStringLiteral("/System32/DriverStore/FileRepository")));
    const QFileInfoList folders = repository.entryInfoList(
        { infName + QStringLiteral("_amd64_*") }, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    if (folders.isEmpty()) {
        qDebug() << infName << "not found in host FileRepository -- inbox driver will not be staged";
        return;
    }
    const QString driverPath = folders.first().absoluteFilePath() + QLatin1Char('/') + infName;
    if (!QFileInfo(driverPath).isFile())
        return;
    const ErrorStatus added = m_dismImage ? m_dismImage->addDriver(driverPath, true)
                                          : ErrorStatus(ErrorStatus::SessionStartFailed, QString());
    if (added.code != ErrorStatus::Success) {
        qDebug() << infName << "DISM injection failed:" << added.message(true);
        m_exceptions << added;
    }
}

ErrorStatus ImageBuilder::copySystemCertificates()
{
    bool copied = false;
    {
        const OfflineHive hive(m_workingImage.mountDirectory + imageSoftwareHive, certificatesMount);
        if (hive.status().code != ErrorStatus::Success) {
            qDebug() << "Failed to load offline SOFTWARE hive:" << hive.status().message(true);
        } else {
            copied = true;
            for (const QString& store : certificateStores) {
                const ErrorStatus status
                    = hive.copyTree(QStringLiteral("HKEY_LOCAL_MACHINE\\Software") + store, certificatesMount + store);
                if (status.code != ErrorStatus::Success) {
                    qDebug() << "Failed to copy registry entry" << store << ":" << status.message(true);
                    copied = false;
                }
            }
        }
    }
    if (copied)
        return ErrorStatus();
    qDebug() << "At least one system certificate failed to copy from reg";
    return ErrorStatus(ErrorStatus::ImageExportFailed, tr("system certificate(s)"));
}

ErrorStatus ImageBuilder::injectFonts(const ToolInfo& product)
{
    bool allFine = true;
    const QString fontsFolder = m_workingImage.mountDirectory + QStringLiteral("/Windows/Fonts");
    QList<QPair<QString, QString>> registrations;
    const auto registerFont = [&](const QString& fileName, const ErrorStatus& copy, const QString& destination) {
        if (copy.code != ErrorStatus::Success) {
            qDebug() << "Failed to copy font" << fileName << ":" << copy.message(true);
            allFine = false;
            return;
        }
        const QString fullName = readFontMetadata(destination);
        if (fullName.isEmpty()) {
            qDebug() << "Failed to read font metadata for" << fileName;
            allFine = false;
            return;
        }
        registrations.append({ fullName + QStringLiteral(" (TrueType)"), fileName });
    };

    for (const QString& directory : product.FontDirectories) {
        QString packageFolder = directory;
        if (packageFolder.startsWith(QLatin1Char('/')))
            packageFolder.remove(0, 1);
        const QStringList entries
            = m_options.ProductPackage.listFiles(product.PackagePath, packageFolder, QStringLiteral(".ttf"), false);
        QFileInfoList files;
        if (entries.isEmpty())
            files = QDir(nativeFilePath(directory))
                        .entryInfoList({ QStringLiteral("*.ttf") }, QDir::Files, QDir::Name | QDir::IgnoreCase);
        if (entries.isEmpty() && files.isEmpty()) {
            qDebug() << "No .ttf files found for font directory" << directory;
            allFine = false;
            continue;
        }
        for (const QString& entry : entries) {
            const QString fileName = fileNameOf(entry);
            const QString destination = fontsFolder + QLatin1Char('/') + fileName;
            QDir().mkpath(fontsFolder);
            registerFont(fileName, m_options.ProductPackage.extractFile(product.PackagePath, entry, destination),
                         destination);
        }
        for (const QFileInfo& file : files) {
            const QString destination = fontsFolder + QLatin1Char('/') + file.fileName();
            registerFont(file.fileName(), fileCopy(file.absoluteFilePath(), destination, true, true), destination);
        }
    }

    if (!registrations.isEmpty()) {
        const OfflineHive hive(QDir::toNativeSeparators(m_workingImage.mountDirectory + imageSoftwareHive), fontsMount);
        HKEY key = nullptr;
        LONG opened = ERROR_SUCCESS;
        if (hive.status().code != ErrorStatus::Success) {
            qDebug() << "Failed to load offline SOFTWARE hive:" << hive.status().message(true);
            allFine = false;
        } else if ((opened = RegCreateKeyExW(HKEY_LOCAL_MACHINE, imageFontsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_WRITE, nullptr, &key, nullptr))
                   != ERROR_SUCCESS) {
            qDebug() << "Failed to open Fonts key in offline SOFTWARE hive -- error" << opened;
            allFine = false;
        } else {
            for (const auto& [valueName, fileName] : registrations) {
                const std::wstring name = valueName.toStdWString();
                const std::wstring data = fileName.toStdWString();
                const LONG set
                    = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                     DWORD((data.size() + 1) * sizeof(wchar_t)));
                if (set != ERROR_SUCCESS) {
                    qDebug() << "Failed to register font" << valueName << "-- error" << set;
                    allFine = false;
                }
            }
            RegCloseKey(key);
        }
    }

    if (allFine)
        return ErrorStatus();
    qDebug() << "At least one font failed to copy or register";
    return ErrorStatus(ErrorStatus::ImageConfigureFailed, tr("font(s)"));
}

namespace {

// Copies the existing files of the file items below items into folder; the first failure.
ErrorStatus copyFileItems(const QList<ConfigItem>& items, BuildMode mode, const QString& folder)
{
    for (const ConfigItem& item : items) {
        if (!takesPart(item, mode))
            continue;
        if (isContainer(item)) {
            const ErrorStatus copied = copyFileItems(item.Children, mode, folder);
            if (copied.code != ErrorStatus::Success)
                return copied;
            continue;
        }
        if (!item.isType(ConfigItemType::File) || !item.hasValue())
            continue;
        const QString path = item.value().toString();
        const QFileInfo file(nativeFilePath(path));
        if (!file.isFile()) {
            qDebug() << "Specified configuration file path does not exist or is not actually a file:" << path;
            return ErrorStatus(file.exists() ? ErrorStatus::NotAFile : ErrorStatus::FileMissing, path);
        }
        const ErrorStatus copied
            = fileCopy(file.absoluteFilePath(), folder + QLatin1Char('/') + file.fileName(), true, true);
        if (copied.code != ErrorStatus::Success)
            return copied;
    }
    return ErrorStatus();
}

} // namespace

ErrorStatus ImageBuilder::copyFileFromConfigVariables(const ToolInfo& product)
{
    return copyFileItems(product.Configuration, m_options.Mode,
                         m_workingImage.mountDirectory + startItemFolder(product));
}

QString ImageBuilder::replaceConfigVariables(const ToolInfo& product, const QString& text, bool quote,
                                             ErrorStatus& status)
{
    static const QRegularExpression reference(QStringLiteral("\\{\\{([\\w\\d\\-_]*)\\}\\}"));
    status = ErrorStatus();
    QMap<QString, QString> names;
    for (const QRegularExpressionMatch& match : reference.globalMatch(text))
        names.insert(match.captured(0), match.captured(1));

    QMap<QString, QString> replacements;
    for (auto token = names.cbegin(); token != names.cend(); ++token) {
        const ConfigItem* item = findVariable(product.Configuration, token.value(), m_options.Mode);
        if (!item) {
            qDebug() << "Unable to find a matching configuration for" << token.key() << ", deleting variable";
            replacements.insert(token.key(), QString());
            continue;
        }
        const QString key = item->fileKey(true);
        QString value = item->fileValue();
        // A line break would start a command of its own in a script and a new option in a
        // configuration file; a quote in a start line would end the quoting around it.
        if (breaksLines(key) || breaksLines(value) || (quote && (key + value).contains(QLatin1Char('"')))) {
            qDebug() << "Refusing the value of configuration variable" << token.value();
            status = ErrorStatus(ErrorStatus::ImageConfigureFailed, tr("variable %1").arg(token.value()));
            return text;
        }
        if (quote) {
            value.replace(QLatin1Char('%'), QStringLiteral("%%"));
            if (needsQuotes(value))
                value = QLatin1Char('"') + value + QLatin1Char('"');
        }
        replacements.insert(token.key(),
                            key + (!key.isEmpty() && !value.isEmpty() ? QStringLiteral("=") : QString()) + value);
    }

    // One pass over the text, so that a value holding a token is never replaced again.
    QString result;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& match : reference.globalMatch(text)) {
        result += text.mid(from, match.capturedStart(0) - from);
        result += replacements.value(match.captured(0));
        from = match.capturedEnd(0);
    }
    return result + text.mid(from);
}

ErrorStatus ImageBuilder::replaceVariablesInFiles(const ToolInfo& product)
{
    const QDir folder(m_workingImage.mountDirectory + startItemFolder(product));
    const QFileInfoList entries = folder.entryInfoList(
        { QStringLiteral("*.cfg"), QStringLiteral("*.bat"), QStringLiteral("*.cmd") },
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const ErrorStatus failed(ErrorStatus::ImageConfigureFailed,
                                 tr("Unable to complete variable replacements in file %1").arg(entry.fileName()));
        QFile file(entry.absoluteFilePath());
        if (entry.isDir() || !file.open(QIODevice::ReadWrite)) {
            qDebug() << "Unable to open config file for modification" << entry.fileName();
            return failed;
        }
        QString text = QString::fromUtf8(file.readAll());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        ErrorStatus replaced;
        const QString changed = replaceConfigVariables(product, text, false, replaced);
        if (replaced.code != ErrorStatus::Success)
            return replaced;
        if (changed == text)
            continue;
        const QByteArray bytes = withCrLf(changed);
        if (!file.seek(0) || file.write(bytes) != bytes.size() || !file.resize(bytes.size()) || !file.flush()) {
            qDebug() << "Unable to modify config file" << entry.fileName();
            return failed;
        }
        file.close();
        if (file.error() != QFileDevice::NoError) {
            qDebug() << "Unable to modify config file" << entry.fileName();
            return failed;
        }
    }
    return ErrorStatus();
}

ErrorStatus ImageBuilder::createStartupEntry(const ToolInfo& product)
{
    const QString mount = m_workingImage.mountDirectory;
    const ErrorStatus removed = fileRemove(mount + imageShellIni);
    if (removed.code != ErrorStatus::Success)
        return removed;
    fileRemove(mount + imageStartScript);

    const QString target = QStringLiteral("%1/%2").arg(mount, product.StartItem);
    const QFileInfo targetInfo(target);
    if (!targetInfo.exists()) {
        qDebug() << "Startup target does not exist: " << targetInfo;
        return ErrorStatus(ErrorStatus::FileMissing, target);
    }
    if (targetInfo.isDir()) {
        qDebug() << "Startup target isnt a file: " << targetInfo;
        return ErrorStatus(ErrorStatus::NotAFile, target);
    }

    // The title and start lines are composed here: what reaches them is made safe for cmd,
    // as the arguments' values are by replaceConfigVariables.
    // The manifest's own texts must not end a line early either.
    if (breaksLines(product.Name + product.StartItem + product.StartItemArgs.join(QString()))) {
        qDebug() << "Refusing a line break in the start script of" << product.Name;
        return ErrorStatus(ErrorStatus::ImageConfigureFailed, QDir::toNativeSeparators(mount + imageStartScript));
    }
    if (product.Name.contains(QLatin1Char('"'))) {
        qDebug() << "Refusing the product name in the start script:" << product.Name;
        return ErrorStatus(ErrorStatus::ImageConfigureFailed, product.Name);
    }
    ErrorStatus replaced;
    const QString arguments
        = replaceConfigVariables(product, product.StartItemArgs.join(QLatin1Char(' ')), true, replaced);
    if (replaced.code != ErrorStatus::Success)
        return replaced;

    QStringList lines;
    for (const char* line : scriptStart)
        lines << QString::fromUtf8(line);
    if (product.Include8021xStack)
        lines << QStringLiteral("net start dot3svc");
    if (product.IncludeBluetoothStack)
        lines << QStringLiteral("net start BthPort") << QStringLiteral("net start BthEnum")
              << QStringLiteral("net start bthserv") << QString();
    QString profileName;
    if (m_options.IncludeWifi
        && exportWifiProfile(QDir::toNativeSeparators(mount + imageWifiProfile), profileName, m_options.Wifi))
        for (const char* line : wifiBlock)
            lines << QString::fromUtf8(line).replace(QStringLiteral("%1"), profileName);
    lines << QStringLiteral("title \"%1\"").arg(QString(product.Name).replace(QLatin1Char('%'), QStringLiteral("%%")))
          << QStringLiteral("cd %SYSTEMDRIVE%") + startLineFolder(product) << QStringLiteral("cls")
          << startItemFile(product) + QLatin1Char(' ') + arguments;
    const QString script = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QString scriptPath = QDir::toNativeSeparators(mount + imageStartScript);
    QSaveFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Failed to open file for writing: " << scriptPath;
        return ErrorStatus(ErrorStatus::ImageConfigureFailed, scriptPath);
    }
    const QByteArray bytes = withCrLf(script);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qDebug() << "Failed to write file: " << scriptPath << file.errorString();
        return ErrorStatus(ErrorStatus::ImageConfigureFailed, scriptPath);
    }
    return ErrorStatus();
}

bool ImageBuilder::exportWifiProfile(const QString& path, QString& profileName, const WifiDetails& details)
{
    WifiDetails network = details;
    if (!network.isValid()) {
        qDebug() << "Wifi profile seems to be invalid, defaulting to the profile of the current connection";
        const QString connected = getConnectedNetworkName();
        if (connected.isEmpty()) {
            qDebug() << "No connected wireless interface was detected";
            return false;
        }
        network = getWifiProfile(connected);
        if (!network.isValid()) {
            qDebug() << "Wifi profile seems to be invalid (even after current connection fallback)";
            m_exceptions << ErrorStatus(ErrorStatus::ImageExportFailed, tr("wifi profile"));
            return false;
        }
    }
    // The key stays in clear text in the document: netsh imports it on the medium's computer.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Unable to open wifi profile for export: " << file.errorString();
        m_exceptions << ErrorStatus(ErrorStatus::ImageExportFailed, tr("wifi profile"));
        return false;
    }
    const QByteArray bytes = withCrLf(network.writeWlanProfile());
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qDebug() << "Unable to write wifi profile for export: " << file.errorString();
        m_exceptions << ErrorStatus(ErrorStatus::ImageExportFailed, tr("wifi profile"));
        return false;
    }
    profileName = network.wlanProfileName();
    qDebug() << "Wi-Fi profile exported successfully:" << profileName;
    return true;
}

// Device stacks: the camera, wired 802.1x and Bluetooth edits of the mounted image.

ErrorStatus ImageBuilder::injectUvcWinUsb()
{
    return CameraStack::inject(m_options.Architecture, m_workingImage.mountDirectory, m_dismImage.get(), m_exceptions);
}

ErrorStatus ImageBuilder::inject8021xStack()
{
    return Dot1xStack::inject(m_options.Architecture, m_workingImage.mountDirectory, m_exceptions);
}

void ImageBuilder::queueBluetoothVendorDrivers()
{
    BluetoothStack::queueVendorDrivers(m_options.Drivers, m_exceptions);
}

ErrorStatus ImageBuilder::installBluetoothStack()
{
    return BluetoothStack::install(m_workingImage.mountDirectory, m_exceptions);
}
