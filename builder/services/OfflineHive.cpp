#include "builder/services/OfflineHive.h"

#include "builder/image/ProcessPrivilege.h"
#include "builder/image/SystemError.h"

#ifndef _WIN32
#include "winapi/security/Security.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcBuilderRegistry, "builder.registry")

} // namespace

OfflineHive::KeyPath OfflineHive::splitPath(const QString& path)
{
    struct RootName {
        const char* name;
        HKEY key;
    };
    const RootName roots[] = {
        { "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE },
        { "HKEY_CURRENT_USER", HKEY_CURRENT_USER },
        { "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT },
        { "HKEY_USERS", HKEY_USERS },
    };
    for (const RootName& root : roots) {
        const QLatin1String name(root.name);
        if (path.startsWith(name, Qt::CaseSensitive))
            return KeyPath { root.key, path.mid(name.size() + 1).toStdWString() };
    }
    return KeyPath { nullptr, path.toStdWString() };
}

OfflineHive::OfflineHive(const QString& hivePath, const QString& mountPath)
{
    if (!setProcessPrivilege(SE_RESTORE_NAME, true) || !setProcessPrivilege(SE_BACKUP_NAME, true)) {
        m_status = ErrorStatus(
            ErrorStatus::RegistryEditFailed,
            QCoreApplication::translate("QObject", "Failed to enable registry privileges for %1").arg(mountPath));
        qCDebug(lcBuilderRegistry) << "Failed to enable registry privileges for:" << mountPath;
        return;
    }
    const KeyPath mount = splitPath(mountPath);
    m_root = mount.root;
    m_mountKey = mount.subKey;
    const LSTATUS loaded
        = RegLoadKeyW(m_root, m_mountKey.c_str(), QDir::toNativeSeparators(hivePath).toStdWString().c_str());
    if (loaded != ERROR_SUCCESS) {
        m_status = makeSystemError(DWORD(loaded));
        qCDebug(lcBuilderRegistry) << "Failed to load registry at:" << hivePath;
    }
}

OfflineHive::~OfflineHive()
{
    if (m_status.code != ErrorStatus::Success)
        return;
    if (RegUnLoadKeyW(m_root, m_mountKey.c_str()) != ERROR_SUCCESS)
        qCDebug(lcBuilderRegistry) << "Failed to unload registry subkey:" << QString::fromStdWString(m_mountKey);
    setProcessPrivilege(SE_RESTORE_NAME, false);
    setProcessPrivilege(SE_BACKUP_NAME, false);
}

ErrorStatus OfflineHive::copyTree(const QString& sourcePath, const QString& destinationPath) const
{
    if (m_status.code != ErrorStatus::Success)
        return m_status;
    const KeyPath from = splitPath(sourcePath);
    const KeyPath to = splitPath(destinationPath);
    KeyHandle source;
    LSTATUS result = RegOpenKeyExW(from.root, from.subKey.c_str(), REG_OPTION_BACKUP_RESTORE, KEY_READ, &source.key);
    if (result != ERROR_SUCCESS)
        return makeSystemError(DWORD(result));
    KeyHandle destination;
    result = RegCreateKeyExW(to.root, to.subKey.c_str(), 0, nullptr, REG_OPTION_BACKUP_RESTORE, KEY_WRITE, nullptr,
                             &destination.key, nullptr);
    if (result != ERROR_SUCCESS)
        return makeSystemError(DWORD(result));
    result = RegCopyTreeW(source.key, nullptr, destination.key);
    if (result != ERROR_SUCCESS)
        return makeSystemError(DWORD(result));
    return {};
}
