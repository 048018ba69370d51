#include "winapi/firmware/Firmware.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"
#include "winapi/security/Security.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstring>

namespace {

const QString hostEfivars = QStringLiteral("/sys/firmware/efi/efivars");
constexpr qsizetype attributeBytes = 4;

DWORD Read(const QString& name, const QString& guidText, PVOID buffer, DWORD size)
{
    // A legacy BIOS machine answers so before the privilege is looked at, which is how
    // callers tell the firmware type without holding it.
    auto machine = winapi::Machine::Current();
    const bool real = machine->AllowsRealAction(QStringLiteral("efivars"));
    if (real ? !QDir(hostEfivars).exists() : !machine->IsUefi()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return 0;
    }
    if (!winapi::IsPrivilegeEnabled(QStringLiteral("SeSystemEnvironmentPrivilege"))) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return 0;
    }
    const QUuid guid(guidText);
    if (guid.isNull() && guidText.count(QLatin1Char('0')) != 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // An empty name or a name with a path separator names no variable.
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        SetLastError(ERROR_NOACCESS);
        return 0;
    }
    const QString folder = real ? hostEfivars : machine->EfivarsFolder();
    const QString path = QDir(folder).filePath(name + QLatin1Char('-') + guid.toString(QUuid::WithoutBraces).toLower());
    // This computer's own variables belong to the system; a machine's are its user's files.
    QByteArray content;
    if (real) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
    } else {
        content = winapi::Machine::ReadOwnFile(path);
    }
    if (content.isEmpty()) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    if (content.size() < attributeBytes) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    const QByteArray value = content.mid(attributeBytes);
    if (!buffer || size < DWORD(value.size())) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, value.constData(), std::size_t(value.size()));
    SetLastError(ERROR_SUCCESS);
    return DWORD(value.size());
}

} // namespace

DWORD GetFirmwareEnvironmentVariableW(LPCWSTR name, LPCWSTR guid, PVOID buffer, DWORD size)
{
    return Read(name ? QString::fromWCharArray(name) : QString(), guid ? QString::fromWCharArray(guid) : QString(),
                buffer, size);
}

DWORD GetFirmwareEnvironmentVariableA(LPCSTR name, LPCSTR guid, PVOID buffer, DWORD size)
{
    return Read(name ? QString::fromLocal8Bit(name) : QString(), guid ? QString::fromLocal8Bit(guid) : QString(),
                buffer, size);
}

#endif
