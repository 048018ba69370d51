#include "builder/image/ImageBuilder.h"

#include <QCoreApplication>

ImageBuilder::ImageBuilder(Options options, QObject* parent)
    : QThread(parent)
    , m_options(std::move(options))
{
    ErrorStatus::registerMetaTypes();
}

void ImageBuilder::run()
{
    emit fatalErrorOccurred(ErrorStatus(
        ErrorStatus::UnknownSource, QCoreApplication::translate("QObject", "No image source is part of this build")));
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

const QString imageSoftwareHive = QStringLiteral("/Windows/System32/config/Software");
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

QString startItemFolder(const ToolInfo& product)
{
    const qsizetype slash = product.StartItem.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : product.StartItem.left(slash);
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
            if (isInterruptionRequested())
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
    QDir(workFolder).removeRecursively();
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
          << QStringLiteral("cd %SYSTEMDRIVE%") + startItemFolder(product) << QStringLiteral("cls")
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
