#include "winapi/dism/DismApi.h"

#ifndef _WIN32

#include "winapi/dism/InfFile.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/machine/SystemInfo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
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

struct State {
    // Guards the initialisation and the sessions.
    std::mutex stateLock;
    bool initialized = false;
    DismSession next = 1;
    std::map<DismSession, Session> sessions;
};

State& TheState()
{
    static State state;
    return state;
}

thread_local std::wstring lastError;

HRESULT Fail(HRESULT code, const QString& text)
{
    lastError = text.toStdWString();
    return code;
}

QString FromWide(PCWSTR text)
{
    return text ? QString::fromWCharArray(text) : QString();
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

bool CopyInto(const QString& from, const QString& folder)
{
    const QString target = QDir(folder).filePath(QFileInfo(from).fileName());
    QFile::remove(target);
    return QFile::copy(from, target);
}

} // namespace

HRESULT DismInitialize(DismLogLevel, PCWSTR, PCWSTR)
{
    State& state = TheState();
    std::lock_guard lock(state.stateLock);
    if (state.initialized)
        return Fail(DISMAPI_E_DISMAPI_ALREADY_INITIALIZED, QStringLiteral("DismApi.dll is already initialized."));
    state.initialized = true;
    return S_OK;
}

HRESULT DismShutdown()
{
    State& state = TheState();
    std::lock_guard lock(state.stateLock);
    if (!state.initialized)
        return Fail(DISMAPI_E_DISMAPI_NOT_INITIALIZED, QStringLiteral("DismApi.dll is not initialized."));
    state.initialized = false;
    state.sessions.clear();
    return S_OK;
}

HRESULT DismOpenSession(PCWSTR imagePath, PCWSTR, PCWSTR, DismSession* session)
{
    if (!imagePath || !session)
        return Fail(InvalidArgument, QStringLiteral("The parameter is incorrect."));
    const QString windowsPath = FromWide(imagePath);
    const QString root = winapi::PathMap::NativePath(windowsPath);
    State& state = TheState();
    std::lock_guard lock(state.stateLock);
    if (!state.initialized)
        return Fail(DISMAPI_E_DISMAPI_NOT_INITIALIZED, QStringLiteral("DismApi.dll is not initialized."));
    if (root.isEmpty() || !QFileInfo(QDir(root).filePath(QStringLiteral("Windows"))).isDir())
        return Fail(PathNotFound, QStringLiteral("The system cannot find the path specified: %1").arg(windowsPath));
    *session = state.next++;
    state.sessions[*session] = Session { windowsPath, root };
    return S_OK;
}

HRESULT DismCloseSession(DismSession session)
{
    State& state = TheState();
    std::lock_guard lock(state.stateLock);
    if (state.sessions.erase(session) == 0)
        return Fail(DISMAPI_E_INVALID_SESSION, QStringLiteral("The session is not valid."));
    return S_OK;
}

HRESULT DismAddDriver(DismSession session, PCWSTR driverPath, BOOL forceUnsigned)
{
    std::optional<Session> opened;
    {
        State& state = TheState();
        std::lock_guard lock(state.stateLock);
        if (const auto found = state.sessions.find(session); found != state.sessions.end())
            opened = found->second;
    }
    if (!opened)
        return Fail(DISMAPI_E_INVALID_SESSION, QStringLiteral("The session is not valid."));
    const QString windowsInf = FromWide(driverPath);
    const QString infPath = winapi::PathMap::NativePath(windowsInf);
    QFile file(infPath);
    if (infPath.isEmpty() || !QFileInfo(infPath).isFile() || !file.open(QIODevice::ReadOnly))
        return Fail(FileNotFound, QStringLiteral("The system cannot find the file specified: %1").arg(windowsInf));
    const QByteArray bytes = file.read(winapi::dism::InfFile::MaxBytes + 1);
    const auto inf = winapi::dism::InfFile::Parse(bytes);
    if (!inf || inf->Value(QStringLiteral("Version"), QStringLiteral("Signature")).isEmpty())
        return Fail(DISM_E_INF_SYNTAX,
                    QStringLiteral("The driver package %1 is not a valid INF file.").arg(windowsInf));
    SYSTEM_INFO system {};
    GetNativeSystemInfo(&system);
    const QString architecture = Decoration(system.wProcessorArchitecture);
    if (architecture.isEmpty() || !DecoratedFor(*inf, architecture))
        return Fail(DISM_E_NO_COMPATIBLE_ARCHITECTURE,
                    QStringLiteral("The driver package %1 has no models for the %2 architecture of the image.")
                        .arg(windowsInf, architecture.isEmpty() ? QStringLiteral("unknown") : architecture));

    const QDir source = QFileInfo(infPath).dir();
    QString catalogue = inf->Value(QStringLiteral("Version"), QStringLiteral("CatalogFile.NT") + architecture);
    if (catalogue.isEmpty())
        catalogue = inf->Value(QStringLiteral("Version"), QStringLiteral("CatalogFile"));
    const QString cataloguePath = catalogue.isEmpty() ? QString() : source.filePath(catalogue);
    const bool signedPackage = !cataloguePath.isEmpty() && QFileInfo(cataloguePath).isFile()
        && QFileInfo(cataloguePath).size() <= MaxCatalogueBytes;
    if (!signedPackage && !forceUnsigned)
        return Fail(
            DISM_E_NO_SIGNATURE,
            QStringLiteral("The driver package %1 is not signed: no catalogue file beside it.").arg(windowsInf));
    const QStringList sources = SourceFiles(*inf, architecture);
    for (const QString& name : sources)
        if (!QFileInfo(source.filePath(name)).isFile())
            return Fail(FileNotFound, QStringLiteral("The driver package %1 lacks its file %2.").arg(windowsInf, name));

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
        return Fail(WriteFault,
                    QStringLiteral("The driver package %1 could not be copied to the driver store.").arg(windowsInf));
    winapi::Machine::Current()->AppendEvent(QStringLiteral("dism"),
                                            QStringLiteral("add-driver %1 %2").arg(windowsInf, storeName));
    return S_OK;
}

HRESULT DismGetLastErrorMessage(DismErrorMessage** errorMessage)
{
    if (!errorMessage)
        return InvalidArgument;
    *errorMessage = nullptr;
    if (lastError.empty())
        return S_FALSE;
    const std::size_t units = lastError.size() + 1;
    auto* text = new wchar_t[units];
    std::memcpy(text, lastError.c_str(), units * sizeof(wchar_t));
    *errorMessage = new DismErrorMessage { text };
    return S_OK;
}

HRESULT DismDelete(const void* dismStructure)
{
    if (!dismStructure)
        return InvalidArgument;
    const auto* message = static_cast<const DismErrorMessage*>(dismStructure);
    delete[] message->ErrorMessage;
    delete message;
    return S_OK;
}

#endif
