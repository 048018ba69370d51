#include "winapi/files/FileAttributes.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/files/FileIdentity.h"
#include "winapi/machine/Machine.h"
#include "winapi/storage/ErrorMap.h"

#include <QFileInfo>
#include <QJsonObject>

#include <cerrno>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr const char* StateName = "fileAttributes";
// The attributes the state file keeps; read-only is the permission bits' own.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Guards the read-modify-write of the state file.
std::mutex& StateLock()
{
    static std::mutex stateLock;
    return stateLock;
}

DWORD KeptFor(const winapi::files::FileIdentity& file)
{
    const QJsonObject entry
        = winapi::Machine::Current()->ReadState(QLatin1String(StateName)).value(file.key).toObject();
    if (entry.value(QStringLiteral("id")).toString() != file.id)
        return 0;
    return static_cast<DWORD>(entry.value(QStringLiteral("attributes")).toInteger()) & KeptAttributes;
}

bool StoreKept(const winapi::files::FileIdentity& file, DWORD kept)
{
    auto machine = winapi::Machine::Current();
    QJsonObject state = machine->ReadState(QLatin1String(StateName));
    if (kept == 0)
        state.remove(file.key);
    else
        state.insert(file.key, QJsonObject { { "id", file.id }, { "attributes", qint64(kept) } });
    return machine->WriteState(QLatin1String(StateName), state);
}

} // namespace

DWORD GetFileAttributesW(LPCWSTR fileName)
{
    winapi::files::FileIdentity file;
    if (!winapi::files::Identify(fileName, file))
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = 0;
    if (S_ISDIR(file.mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(file.mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (QFileInfo(file.native).fileName().startsWith(QLatin1Char('.')))
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    {
        std::lock_guard<std::mutex> guard(StateLock());
        attributes |= KeptFor(file);
    }
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes)
{
    winapi::files::FileIdentity file;
    if (!winapi::files::Identify(fileName, file))
        return FALSE;
    const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (file.mode & ~mode_t(S_IWUSR)) : (file.mode | S_IWUSR);
    if ((mode & 07777) != (file.mode & 07777) && ::chmod(file.native.toLocal8Bit().constData(), mode & 07777) != 0) {
        SetLastError(winapi::storage::FromErrno(errno));
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(StateLock());
    if (KeptFor(file) != (attributes & KeptAttributes) && !StoreKept(file, attributes & KeptAttributes)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

#endif
