#include "winapi/dism/DismApi.h"

#ifndef _WIN32

#include "winapi/base/FromWide.h"
#include "winapi/dism/ImageMounts.h"
#include "winapi/dism/InfFile.h"
#include "winapi/wim/WimGapi.h"
#include "winapi/base/LastError.h"
#include "winapi/base/MemoryApi.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/machine/SystemInfo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QXmlStreamReader>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <algorithm>
#include <chrono>
#include <thread>
#include <functional>
#include <vector>
#include <string>

namespace {

constexpr HRESULT FileNotFound = static_cast<HRESULT>(0x80070002);
constexpr HRESULT PathNotFound = static_cast<HRESULT>(0x80070003);
constexpr HRESULT InvalidArgument = static_cast<HRESULT>(0x80070057);
constexpr HRESULT WriteFault = static_cast<HRESULT>(0x8007001D);
constexpr qsizetype MaxCatalogueBytes = 64 * 1024 * 1024;

struct Session {
    QString windowsPath; // as the caller named it
    QString root;        // native folder
};

struct DismState {
    // Guards the initialisation and the sessions.
    std::mutex stateLock;
    bool initialized = false;
    DismSession next = 1;
    std::map<DismSession, Session> sessions;
};

DismState& TheState()
{
    static DismState state;
    return state;
}

thread_local std::wstring lastDismError;

HRESULT FailWithText(HRESULT code, const QString& text)
{
    lastDismError = text.toStdWString();
    return code;
}

HRESULT FromWin32(DWORD error)
{
    return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

// A failure the machine's dism/faults.json asks of this call, as "0x8007..." or a number;
// or {"delayMs": n, "hresult": ...}: the call takes that much longer first, then fails
// only when hresult is given.
std::optional<HRESULT> InjectedDismFault(const char* call)
{
    const QByteArray faults = winapi::Machine::ReadOwnFile(
        QDir(winapi::Machine::Current()->Folder(QStringLiteral("dism"))).filePath(QStringLiteral("faults.json")));
    QJsonValue value = QJsonDocument::fromJson(faults.left(64 * 1024)).object().value(QLatin1String(call));
    if (value.isObject()) {
        const QJsonObject fault = value.toObject();
        const qint64 delay = std::clamp<qint64>(fault.value(QLatin1String("delayMs")).toInteger(), 0, 60000);
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        value = fault.value(QLatin1String("hresult"));
    }
    if (value.isDouble())
        return static_cast<HRESULT>(static_cast<quint32>(value.toInteger()));
    if (value.isString()) {
        bool ok = false;
        const quint32 code = value.toString().toUInt(&ok, 0);
        if (ok)
            return static_cast<HRESULT>(code);
    }
    return std::nullopt;
}

// What DismDelete frees for each block handed out.
std::mutex allocationsLock;
std::map<const void*, std::function<void()>> allocations;

void Handed(const void* block, std::function<void()> release)
{
    std::lock_guard lock(allocationsLock);
    allocations[block] = std::move(release);
}

PCWSTR Copy(const QString& text)
{
    const std::wstring wide = text.toStdWString();
    auto* copy = new wchar_t[wide.size() + 1];
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return copy;
}

// The INF decoration of an architecture: NTamd64, NTarm64, NTx86, NTarm.
QString Decoration(WORD architecture)
{
    switch (architecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return QStringLiteral("amd64");
    case PROCESSOR_ARCHITECTURE_ARM64:
        return QStringLiteral("arm64");
    case PROCESSOR_ARCHITECTURE_INTEL:
        return QStringLiteral("x86");
    case PROCESSOR_ARCHITECTURE_ARM:
        return QStringLiteral("arm");
    default:
        return QString();
    }
}

// Whether a [Manufacturer] line names a models section for this architecture.
bool DecoratedFor(const winapi::dism::InfFile& inf, const QString& architecture)
{
    const QString wanted = QStringLiteral("nt") + architecture;
    for (const auto& line : inf.Section(QStringLiteral("Manufacturer"))) {
        const QStringList fields = winapi::dism::InfFile::Fields(line.value);
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const QString decoration = fields.at(i).toLower();
            if (decoration == wanted || decoration.startsWith(wanted + QLatin1Char('.')))
                return true;
        }
    }
    return false;
}

QStringList SourceFiles(const winapi::dism::InfFile& inf, const QString& architecture)
{
    QStringList files;
    for (const QString& section :
         { QStringLiteral("SourceDisksFiles"), QStringLiteral("SourceDisksFiles.") + architecture })
        for (const auto& line : inf.Section(section)) {
            const QString name = line.key.isEmpty() ? line.value : line.key;
            if (!name.isEmpty() && !files.contains(name, Qt::CaseInsensitive))
                files << name;
        }
    return files;
}

// Whether name, as an INF gives it, is a file of the package's folder: no drive, no root,
// no ".." part, and not a link to elsewhere.
bool InsidePackage(const QDir& package, const QString& name)
{
    if (name.contains(QLatin1Char(':')) || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    QString slashed = name;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (slashed.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return false;
    const QFileInfo file(package.filePath(name));
    if (!file.exists())
        return true;
    const QString folder = package.canonicalPath();
    return !folder.isEmpty() && file.canonicalFilePath().startsWith(folder + QLatin1Char('/'));
}

bool CopyInto(const QString& from, const QString& folder)
{
    const QString target = QDir(folder).filePath(QFileInfo(from).fileName());
    QFile::remove(target);
    return QFile::copy(from, target);
}

constexpr HRESULT CabinetCorrupt = static_cast<HRESULT>(0x80070570); // ERROR_FILE_CORRUPT

std::optional<Session> Opened(DismSession session)
{
    DismState& state = TheState();
    std::lock_guard lock(state.stateLock);
    if (const auto found = state.sessions.find(session); found != state.sessions.end())
        return found->second;
    return std::nullopt;
}

bool Initialized()
{
    DismState& state = TheState();
    std::lock_guard lock(state.stateLock);
    return state.initialized;
}

// The stand-in's own record of the drivers added to an image, kept inside the image.
QString DriverIndexPath(const QString& root)
{
    return QDir(root).filePath(QStringLiteral("Windows/System32/DriverStore/drivers.json"));
}

QJsonArray ReadDriverIndex(const QString& root)
{
    QFile file(DriverIndexPath(root));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

bool WriteDriverIndex(const QString& root, const QJsonArray& index)
{
    QDir().mkpath(QFileInfo(DriverIndexPath(root)).path());
    QFile file(DriverIndexPath(root));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(index).toJson()) > 0;
}

// A %token% value taken from the INF's [Strings].
QString ExpandString(const winapi::dism::InfFile& inf, const QString& value)
{
    if (value.size() > 2 && value.startsWith(QLatin1Char('%')) && value.endsWith(QLatin1Char('%'))) {
        const QString expanded = inf.Value(QStringLiteral("Strings"), value.mid(1, value.size() - 2));
        if (!expanded.isEmpty())
            return expanded;
    }
    return value;
}

struct ImageRecord {
    UINT index = 0;
    QString name, description, productName, editionId, installationType, productType, productSuite, systemRoot;
    ULONGLONG size = 0;
    UINT architecture = 0;
    UINT major = 0, minor = 0, build = 0, spBuild = 0, spLevel = 0;
};

// The images of a WIM's XML: <WIM><IMAGE INDEX="n"> with TOTALBYTES, NAME, DESCRIPTION and
// WINDOWS (ARCH, PRODUCTNAME, EDITIONID, INSTALLATIONTYPE, PRODUCTTYPE, PRODUCTSUITE,
// SYSTEMROOT, VERSION with MAJOR, MINOR, BUILD, SPBUILD, SPLEVEL).
std::vector<ImageRecord> ParseImages(const QString& xml)
{
    std::vector<ImageRecord> images;
    QXmlStreamReader reader(xml);
    QStringList path;
    while (!reader.atEnd() && !reader.hasError()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            path << reader.name().toString().toUpper();
            if (path == QStringList { "WIM", "IMAGE" }) {
                images.emplace_back();
                images.back().index = reader.attributes().value(QLatin1String("INDEX")).toUInt();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            path.removeLast();
        } else if (token == QXmlStreamReader::Characters && !images.empty() && path.size() >= 3
                   && path.at(0) == QLatin1String("WIM") && path.at(1) == QLatin1String("IMAGE")) {
            ImageRecord& image = images.back();
            const QString text = reader.text().toString().trimmed();
            const QString tail = path.mid(2).join(QLatin1Char('/'));
            if (tail == QLatin1String("NAME"))
                image.name = text;
            else if (tail == QLatin1String("DESCRIPTION"))
                image.description = text;
            else if (tail == QLatin1String("TOTALBYTES"))
                image.size = text.toULongLong();
            else if (tail == QLatin1String("WINDOWS/ARCH"))
                image.architecture = text.toUInt();
            else if (tail == QLatin1String("WINDOWS/PRODUCTNAME"))
                image.productName = text;
            else if (tail == QLatin1String("WINDOWS/EDITIONID"))
                image.editionId = text;
            else if (tail == QLatin1String("WINDOWS/INSTALLATIONTYPE"))
                image.installationType = text;
            else if (tail == QLatin1String("WINDOWS/PRODUCTTYPE"))
                image.productType = text;
            else if (tail == QLatin1String("WINDOWS/PRODUCTSUITE"))
                image.productSuite = text;
            else if (tail == QLatin1String("WINDOWS/SYSTEMROOT"))
                image.systemRoot = text;
            else if (tail == QLatin1String("WINDOWS/VERSION/MAJOR"))
                image.major = text.toUInt();
            else if (tail == QLatin1String("WINDOWS/VERSION/MINOR"))
                image.minor = text.toUInt();
            else if (tail == QLatin1String("WINDOWS/VERSION/BUILD"))
                image.build = text.toUInt();
            else if (tail == QLatin1String("WINDOWS/VERSION/SPBUILD"))
                image.spBuild = text.toUInt();
            else if (tail == QLatin1String("WINDOWS/VERSION/SPLEVEL"))
                image.spLevel = text.toUInt();
        }
    }
    return images;
}

} // namespace

HRESULT DismInitialize(DismLogLevel, PCWSTR, PCWSTR)
{
    DismState& state = TheState();
    std::lock_guard lock(state.stateLock);
    if (state.initialized)
        return FailWithText(DISMAPI_E_DISMAPI_ALREADY_INITIALIZED,
                            QStringLiteral("DismApi.dll is already initialized."));
    state.initialized = true;
    return S_OK;
}

HRESULT DismShutdown()
{
    DismState& state = TheState();
    std::lock_guard lock(state.stateLock);
    if (!state.initialized)
        return FailWithText(DISMAPI_E_DISMAPI_NOT_INITIALIZED, QStringLiteral("DismApi.dll is not initialized."));
    state.initialized = false;
    state.sessions.clear();
    return S_OK;
}

HRESULT DismOpenSession(PCWSTR imagePath, PCWSTR, PCWSTR, DismSession* session)
{
    if (!imagePath || !session)
        return FailWithText(InvalidArgument, QStringLiteral("The parameter is incorrect."));
    if (const auto fault = InjectedDismFault("DismOpenSession"))
        return FailWithText(*fault, QStringLiteral("Injected failure."));
    const QString windowsPath = FromWide(imagePath);
    // The running Windows is the machine's own C:\Windows.
    const QString root = windowsPath == FromWide(DISM_ONLINE_IMAGE)
        ? winapi::PathMap::NativePath(QStringLiteral("C:\\"))
        : winapi::PathMap::NativePath(windowsPath);
    DismState& state = TheState();
    std::lock_guard lock(state.stateLock);
    if (!state.initialized)
        return FailWithText(DISMAPI_E_DISMAPI_NOT_INITIALIZED, QStringLiteral("DismApi.dll is not initialized."));
    if (root.isEmpty() || !QFileInfo(QDir(root).filePath(QStringLiteral("Windows"))).isDir())
        return FailWithText(PathNotFound,
                            QStringLiteral("The system cannot find the path specified: %1").arg(windowsPath));
    *session = state.next++;
    state.sessions[*session] = Session { windowsPath, root };
    return S_OK;
}

HRESULT DismCloseSession(DismSession session)
{
    if (const auto fault = InjectedDismFault("DismCloseSession"))
        return FailWithText(*fault, QStringLiteral("Injected failure."));
    DismState& state = TheState();
    std::lock_guard lock(state.stateLock);
    if (state.sessions.erase(session) == 0)
        return FailWithText(DISMAPI_E_INVALID_SESSION, QStringLiteral("The session is not valid."));
    return S_OK;
}

HRESULT DismAddDriver(DismSession session, PCWSTR driverPath, BOOL forceUnsigned)
{
    if (const auto fault = InjectedDismFault("DismAddDriver"))
        return FailWithText(*fault, QStringLiteral("Injected failure."));
    std::optional<Session> opened;
    {
        DismState& state = TheState();
        std::lock_guard lock(state.stateLock);
        if (const auto found = state.sessions.find(session); found != state.sessions.end())
            opened = found->second;
    }
    if (!opened)
        return FailWithText(DISMAPI_E_INVALID_SESSION, QStringLiteral("The session is not valid."));
    const QString windowsInf = FromWide(driverPath);
    const QString infPath = winapi::PathMap::NativePath(windowsInf);
    QFile file(infPath);
    if (infPath.isEmpty() || !QFileInfo(infPath).isFile() || !file.open(QIODevice::ReadOnly))
        return FailWithText(FileNotFound,
                            QStringLiteral("The system cannot find the file specified: %1").arg(windowsInf));
    const QByteArray bytes = file.read(winapi::dism::InfFile::MaxBytes + 1);
    const auto inf = winapi::dism::InfFile::Parse(bytes);
    if (!inf || inf->Value(QStringLiteral("Version"), QStringLiteral("Signature")).isEmpty())
        return FailWithText(DISM_E_INF_SYNTAX,
                            QStringLiteral("The driver package %1 is not a valid INF file.").arg(windowsInf));
    SYSTEM_INFO system {};
    GetNativeSystemInfo(&system);
    const QString architecture = Decoration(system.wProcessorArchitecture);
    if (architecture.isEmpty() || !DecoratedFor(*inf, architecture))
        return FailWithText(DISM_E_NO_COMPATIBLE_ARCHITECTURE,
                            QStringLiteral("The driver package %1 has no models for the %2 architecture of the image.")
                                .arg(windowsInf, architecture.isEmpty() ? QStringLiteral("unknown") : architecture));

    const QDir source = QFileInfo(infPath).dir();
    QString catalogue = inf->Value(QStringLiteral("Version"), QStringLiteral("CatalogFile.NT") + architecture);
    if (catalogue.isEmpty())
        catalogue = inf->Value(QStringLiteral("Version"), QStringLiteral("CatalogFile"));
    // Only the package's own files go into the image.
    const auto outside = [&](const QString& name) {
        return FailWithText(
            DISM_E_INF_SYNTAX,
            QStringLiteral("The driver package %1 names the file %2 outside its folder.").arg(windowsInf, name));
    };
    if (!catalogue.isEmpty() && !InsidePackage(source, catalogue))
        return outside(catalogue);
    const QString cataloguePath = catalogue.isEmpty() ? QString() : source.filePath(catalogue);
    const bool signedPackage = !cataloguePath.isEmpty() && QFileInfo(cataloguePath).isFile()
        && QFileInfo(cataloguePath).size() <= MaxCatalogueBytes;
    if (!signedPackage && !forceUnsigned)
        return FailWithText(
            DISM_E_NO_SIGNATURE,
            QStringLiteral("The driver package %1 is not signed: no catalogue file beside it.").arg(windowsInf));
    const QStringList sources = SourceFiles(*inf, architecture);
    for (const QString& name : sources)
        if (!InsidePackage(source, name))
            return outside(name);
    for (const QString& name : sources)
        if (!QFileInfo(source.filePath(name)).isFile())
            return FailWithText(FileNotFound,
                                QStringLiteral("The driver package %1 lacks its file %2.").arg(windowsInf, name));

    const QString infName = QFileInfo(infPath).fileName().toLower();
    const QString hash
        = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
    const QString storeName = infName + QLatin1Char('_') + architecture + QLatin1Char('_') + hash;
    const QString store
        = QDir(opened->root).filePath(QStringLiteral("Windows/System32/DriverStore/FileRepository/") + storeName);
    bool copied = QDir().mkpath(store) && CopyInto(infPath, store);
    if (signedPackage)
        copied = copied && CopyInto(cataloguePath, store);
    for (const QString& name : sources)
        copied = copied && CopyInto(source.filePath(name), store);
    if (!copied)
        return FailWithText(
            WriteFault,
            QStringLiteral("The driver package %1 could not be copied to the driver store.").arg(windowsInf));
    // Published under the next free oemN.inf, and entered in the image's index.
    const QDir infFolder(QDir(opened->root).filePath(QStringLiteral("Windows/INF")));
    QJsonArray index = ReadDriverIndex(opened->root);
    int number = 0;
    while (QFileInfo::exists(infFolder.filePath(QStringLiteral("oem%1.inf").arg(number))))
        ++number;
    const QString published = QStringLiteral("oem%1.inf").arg(number);
    if (!QDir().mkpath(infFolder.path()) || !QFile::copy(infPath, infFolder.filePath(published)))
        return FailWithText(WriteFault,
                            QStringLiteral("The driver package %1 could not be published.").arg(windowsInf));
    const QString className = inf->Value(QStringLiteral("Version"), QStringLiteral("Class"));
    index.append(QJsonObject {
        { "publishedName", published },
        { "originalFileName", QDir(store).filePath(QFileInfo(infPath).fileName()) },
        { "catalogFile", catalogue },
        { "className", className },
        { "classGuid", inf->Value(QStringLiteral("Version"), QStringLiteral("ClassGuid")) },
        { "classDescription", className },
        { "providerName", ExpandString(*inf, inf->Value(QStringLiteral("Version"), QStringLiteral("Provider"))) },
        { "signed", signedPackage },
        { "store", store },
    });
    if (!WriteDriverIndex(opened->root, index))
        return FailWithText(WriteFault, QStringLiteral("The driver index of the image could not be written."));
    winapi::Machine::Current()->AppendEvent(
        QStringLiteral("dism"), QStringLiteral("add-driver %1 %2 %3").arg(windowsInf, storeName, published));
    return S_OK;
}

HRESULT DismRemoveDriver(DismSession session, PCWSTR driverPath)
{
    const std::optional<Session> opened = Opened(session);
    if (!opened)
        return FailWithText(DISMAPI_E_INVALID_SESSION, QStringLiteral("The session is not valid."));
    if (const auto fault = InjectedDismFault("DismRemoveDriver"))
        return FailWithText(*fault, QStringLiteral("Injected failure."));
    const QString published = FromWide(driverPath);
    QJsonArray index = ReadDriverIndex(opened->root);
    for (qsizetype i = 0; i < index.size(); ++i) {
        const QJsonObject entry = index.at(i).toObject();
        if (entry.value("publishedName").toString().compare(published, Qt::CaseInsensitive) != 0)
            continue;
        QDir(entry.value("store").toString()).removeRecursively();
        QFile::remove(
            QDir(opened->root).filePath(QStringLiteral("Windows/INF/") + entry.value("publishedName").toString()));
        index.removeAt(i);
        if (!WriteDriverIndex(opened->root, index))
            return FailWithText(WriteFault, QStringLiteral("The driver index of the image could not be written."));
        winapi::Machine::Current()->AppendEvent(QStringLiteral("dism"),
                                                QStringLiteral("remove-driver %1").arg(published));
        return S_OK;
    }
    return FailWithText(FileNotFound,
                        QStringLiteral("The driver package %1 is not installed in the image.").arg(published));
}

HRESULT DismGetDrivers(DismSession session, BOOL allDrivers, DismDriverPackage** driverPackage, UINT* count)
{
    if (!driverPackage || !count)
        return FailWithText(InvalidArgument, QStringLiteral("The parameter is incorrect."));
    const std::optional<Session> opened = Opened(session);
    if (!opened)
        return FailWithText(DISMAPI_E_INVALID_SESSION, QStringLiteral("The session is not valid."));
    if (const auto fault = InjectedDismFault("DismGetDrivers"))
        return FailWithText(*fault, QStringLiteral("Injected failure."));
    struct Entry {
        QString published, original, catalogue, className, classGuid, classDescription, provider;
        bool inbox = false;
        bool signedPackage = false;
    };
    std::vector<Entry> entries;
    for (const QJsonValue& value : ReadDriverIndex(opened->root)) {
        const QJsonObject entry = value.toObject();
        entries.push_back({ entry.value("publishedName").toString(), entry.value("originalFileName").toString(),
                            entry.value("catalogFile").toString(), entry.value("className").toString(),
                            entry.value("classGuid").toString(), entry.value("classDescription").toString(),
                            entry.value("providerName").toString(), false, entry.value("signed").toBool() });
    }
    if (allDrivers) {
        const QDir infFolder(QDir(opened->root).filePath(QStringLiteral("Windows/INF")));
        for (const QFileInfo& file : infFolder.entryInfoList({ QStringLiteral("*.inf") }, QDir::Files, QDir::Name)) {
            if (file.fileName().startsWith(QLatin1String("oem"), Qt::CaseInsensitive))
                continue;
            QFile infFile(file.filePath());
            if (!infFile.open(QIODevice::ReadOnly))
                continue;
            const auto inf = winapi::dism::InfFile::Parse(infFile.read(winapi::dism::InfFile::MaxBytes + 1));
            if (!inf)
                continue;
            const QString className = inf->Value(QStringLiteral("Version"), QStringLiteral("Class"));
            entries.push_back({ file.fileName(), file.filePath(), QString(), className,
                                inf->Value(QStringLiteral("Version"), QStringLiteral("ClassGuid")), className,
                                ExpandString(*inf, inf->Value(QStringLiteral("Version"), QStringLiteral("Provider"))),
                                true, true });
        }
    }
    auto* packages = new DismDriverPackage[entries.size() + 1] {};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        packages[i] = DismDriverPackage { Copy(entry.published),
                                          Copy(entry.original),
                                          entry.inbox,
                                          Copy(entry.catalogue),
                                          Copy(entry.className),
                                          Copy(entry.classGuid),
                                          Copy(entry.classDescription),
                                          FALSE,
                                          entry.signedPackage ? DismDriverSignatureSigned : DismDriverSignatureUnsigned,
                                          Copy(entry.provider) };
    }
    const std::size_t size = entries.size();
    Handed(packages, [packages, size] {
        for (std::size_t i = 0; i < size; ++i)
            for (PCWSTR text : { packages[i].PublishedName, packages[i].OriginalFileName, packages[i].CatalogFile,
                                 packages[i].ClassName, packages[i].ClassGuid, packages[i].ClassDescription,
                                 packages[i].ProviderName })
                delete[] text;
        delete[] packages;
    });
    *driverPackage = packages;
    *count = UINT(size);
    return S_OK;
}

HRESULT DismAddPackage(DismSession session, PCWSTR packagePath, BOOL, BOOL, HANDLE, DISM_PROGRESS_CALLBACK progress,
                       PVOID userData)
{
    const std::optional<Session> opened = Opened(session);
    if (!opened)
        return FailWithText(DISMAPI_E_INVALID_SESSION, QStringLiteral("The session is not valid."));
    if (const auto fault = InjectedDismFault("DismAddPackage"))
        return FailWithText(*fault, QStringLiteral("Injected failure."));
    const QString windowsPath = FromWide(packagePath);
    const QString native = winapi::PathMap::NativePath(windowsPath);
    if (native.isEmpty() || !QFileInfo(native).isFile())
        return FailWithText(FileNotFound,
                            QStringLiteral("The system cannot find the file specified: %1").arg(windowsPath));
    if (progress)
        progress(0, 100, userData);
    QProcess test;
    test.start(QStringLiteral("cabextract"), { QStringLiteral("-q"), QStringLiteral("-t"), native });
    if (!test.waitForFinished(120000) || test.exitStatus() != QProcess::NormalExit || test.exitCode() != 0)
        return FailWithText(CabinetCorrupt, QStringLiteral("The package %1 is not a valid cabinet.").arg(windowsPath));
    if (progress)
        progress(30, 100, userData);
    const QString target
        = QDir(opened->root)
              .filePath(QStringLiteral("Windows/servicing/Packages/") + QFileInfo(native).completeBaseName());
    // The folder first: cabextract making the same folders at the same time fails now and then.
    if (!QDir().mkpath(target))
        return FailWithText(WriteFault,
                            QStringLiteral("The package %1 could not be expanded into the image.").arg(windowsPath));
    QProcess expand;
    expand.start(QStringLiteral("cabextract"), { QStringLiteral("-q"), QStringLiteral("-d"), target, native });
    if (!expand.waitForFinished(120000) || expand.exitStatus() != QProcess::NormalExit || expand.exitCode() != 0)
        return FailWithText(WriteFault,
                            QStringLiteral("The package %1 could not be expanded into the image.").arg(windowsPath));
    if (progress)
        progress(100, 100, userData);
    winapi::Machine::Current()->AppendEvent(QStringLiteral("dism"), QStringLiteral("add-package %1").arg(windowsPath));
    return S_OK;
}

HRESULT DismMountImage(PCWSTR imageFilePath, PCWSTR mountPath, UINT imageIndex, PCWSTR, DismImageIdentifier identifier,
                       DWORD flags, HANDLE, DISM_PROGRESS_CALLBACK progress, PVOID userData)
{
    if (!imageFilePath || !mountPath || identifier != DismImageIndex)
        return FailWithText(InvalidArgument, QStringLiteral("The parameter is incorrect."));
    if (!Initialized())
        return FailWithText(DISMAPI_E_DISMAPI_NOT_INITIALIZED, QStringLiteral("DismApi.dll is not initialized."));
    if (const auto fault = InjectedDismFault("DismMountImage"))
        return FailWithText(*fault, QStringLiteral("Injected failure."));
    const QString wim = winapi::PathMap::NativePath(FromWide(imageFilePath));
    const QString folder = winapi::PathMap::NativePath(FromWide(mountPath));
    const DWORD error = winapi::dism::ImageMounts::Mount(wim, folder, imageIndex, (flags & DISM_MOUNT_READONLY) == 0,
                                                         [progress, userData](UINT current, UINT total) {
                                                             if (progress)
                                                                 progress(current, total, userData);
                                                         });
    if (error != 0)
        return FailWithText(FromWin32(error),
                            QStringLiteral("The image %1 could not be mounted.").arg(FromWide(imageFilePath)));
    return S_OK;
}

HRESULT DismUnmountImage(PCWSTR mountPath, DWORD flags, HANDLE, DISM_PROGRESS_CALLBACK progress, PVOID userData)
{
    if (!mountPath)
        return FailWithText(InvalidArgument, QStringLiteral("The parameter is incorrect."));
    if (!Initialized())
        return FailWithText(DISMAPI_E_DISMAPI_NOT_INITIALIZED, QStringLiteral("DismApi.dll is not initialized."));
    const bool commit = (flags & DISM_DISCARD_IMAGE) == 0;
    if (const auto fault = InjectedDismFault(commit ? "DismUnmountImage" : "DismUnmountImageDiscard"))
        return FailWithText(*fault, QStringLiteral("Injected failure."));
    const QString folder = winapi::PathMap::NativePath(FromWide(mountPath));
    const DWORD error
        = winapi::dism::ImageMounts::Unmount(folder, commit, [progress, userData](UINT current, UINT total) {
              if (progress)
                  progress(current, total, userData);
          });
    if (error != 0)
        return FailWithText(FromWin32(error),
                            QStringLiteral("The image at %1 could not be unmounted.").arg(FromWide(mountPath)));
    return S_OK;
}

HRESULT DismGetImageInfo(PCWSTR imageFilePath, DismImageInfo** imageInfo, UINT* count)
{
    if (!imageFilePath || !imageInfo || !count)
        return FailWithText(InvalidArgument, QStringLiteral("The parameter is incorrect."));
    if (!Initialized())
        return FailWithText(DISMAPI_E_DISMAPI_NOT_INITIALIZED, QStringLiteral("DismApi.dll is not initialized."));
    if (const auto fault = InjectedDismFault("DismGetImageInfo"))
        return FailWithText(*fault, QStringLiteral("Injected failure."));
    const std::wstring native = winapi::PathMap::NativePath(FromWide(imageFilePath)).toStdWString();
    DWORD created = 0;
    HANDLE wim = WIMCreateFile(native.c_str(), WIM_GENERIC_READ, WIM_OPEN_EXISTING, 0, 0, &created);
    if (!wim)
        return FailWithText(FromWin32(GetLastError()),
                            QStringLiteral("The image %1 could not be opened.").arg(FromWide(imageFilePath)));
    PVOID xml = nullptr;
    DWORD size = 0;
    const BOOL read = WIMGetImageInformation(wim, &xml, &size);
    const DWORD error = read ? 0 : GetLastError();
    WIMCloseHandle(wim);
    if (!read)
        return FailWithText(FromWin32(error),
                            QStringLiteral("The image %1 could not be read.").arg(FromWide(imageFilePath)));
    QString text = QString::fromUtf16(static_cast<const char16_t*>(xml), qsizetype(size / 2));
    LocalFree(xml);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const std::vector<ImageRecord> images = ParseImages(text);
    auto* infos = new DismImageInfo[images.size() + 1] {};
    for (std::size_t i = 0; i < images.size(); ++i) {
        const ImageRecord& image = images[i];
        DismImageInfo& info = infos[i];
        info.ImageType = DismImageTypeWim;
        info.ImageIndex = image.index;
        info.ImageName = Copy(image.name);
        info.ImageDescription = Copy(image.description);
        info.ImageSize = image.size;
        info.Architecture = image.architecture;
        info.ProductName = Copy(image.productName);
        info.EditionId = Copy(image.editionId);
        info.InstallationType = Copy(image.installationType);
        info.Hal = Copy(QString());
        info.ProductType = Copy(image.productType);
        info.ProductSuite = Copy(image.productSuite);
        info.MajorVersion = image.major;
        info.MinorVersion = image.minor;
        info.Build = image.build;
        info.SpBuild = image.spBuild;
        info.SpLevel = image.spLevel;
        info.Bootable = DismImageBootableUnknown;
        info.SystemRoot = Copy(image.systemRoot);
    }
    const std::size_t entries = images.size();
    Handed(infos, [infos, entries] {
        for (std::size_t i = 0; i < entries; ++i)
            for (PCWSTR text : { infos[i].ImageName, infos[i].ImageDescription, infos[i].ProductName,
                                 infos[i].EditionId, infos[i].InstallationType, infos[i].Hal, infos[i].ProductType,
                                 infos[i].ProductSuite, infos[i].SystemRoot })
                delete[] text;
        delete[] infos;
    });
    *imageInfo = infos;
    *count = UINT(entries);
    return S_OK;
}

HRESULT DismGetLastErrorMessage(DismErrorMessage** errorMessage)
{
    if (!errorMessage)
        return InvalidArgument;
    *errorMessage = nullptr;
    if (lastDismError.empty())
        return S_FALSE;
    const std::size_t units = lastDismError.size() + 1;
    auto* text = new wchar_t[units];
    std::memcpy(text, lastDismError.c_str(), units * sizeof(wchar_t));
    auto* message = new DismErrorMessage { text };
    Handed(message, [message] {
        delete[] message->ErrorMessage;
        delete message;
    });
    *errorMessage = message;
    return S_OK;
}

HRESULT DismDelete(const void* dismStructure)
{
    if (!dismStructure)
        return InvalidArgument;
    std::function<void()> release;
    {
        std::lock_guard lock(allocationsLock);
        const auto found = allocations.find(dismStructure);
        if (found == allocations.end())
            return InvalidArgument;
        release = std::move(found->second);
        allocations.erase(found);
    }
    release();
    return S_OK;
}

#endif
