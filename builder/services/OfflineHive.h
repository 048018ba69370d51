#pragma once

#include "builder/ErrorStatus.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/registry/Registry.h"
#endif

#include <QString>

#include <string>

// A hive file of a mounted image, loaded into this computer's registry under a temporary
// name while the object lives. Loading enables the backup and restore privileges for the
// whole process and unloading turns them off again, so only one hive is loaded at a time.
class OfflineHive {
public:
    // mountPath is a full key path such as "HKEY_LOCAL_MACHINE\OFFLINE".
    OfflineHive(const QString& hivePath, const QString& mountPath);
    ~OfflineHive();
    OfflineHive(const OfflineHive&) = delete;
    OfflineHive& operator=(const OfflineHive&) = delete;

    // Code 0 while the hive is loaded, otherwise why it is not.
    ErrorStatus status() const { return m_status; }

    // Copies a key with its subkeys and values (from any hive, the live registry too)
    // into the destination key, which is created when missing.
    ErrorStatus copyTree(const QString& sourcePath, const QString& destinationPath) const;

protected:
    struct KeyPath {
        HKEY root = nullptr; // null when the path starts with no known root name
        std::wstring subKey;
    };
    // The root names are compared case-sensitively and in full: "HKLM" is no root.
    static KeyPath splitPath(const QString& path);

    // Closes an opened key on every path.
    struct KeyHandle {
        HKEY key = nullptr;
        KeyHandle() = default;
        KeyHandle(const KeyHandle&) = delete;
        KeyHandle& operator=(const KeyHandle&) = delete;
        ~KeyHandle()
        {
            if (key)
                RegCloseKey(key);
        }
    };

    ErrorStatus m_status;

private:
    HKEY m_root = nullptr;
    std::wstring m_mountKey;
};
