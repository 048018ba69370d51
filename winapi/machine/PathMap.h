#pragma once

#include <QString>

namespace winapi {

// Where Windows paths live on this host. A drive letter is the machine's drives/X/
// folder unless something (a network share) is attached to it; a UNC path
// \\server\share\... resolves only after that share was attached.
class PathMap {
public:
    // The native path for a Windows path: "X:\a\b", "X:/a/b", "\\server\share\a", and
    // "X:a", relative to the drive's current folder, which is always its root here.
    // Native absolute paths and relative paths pass through with '\' turned into '/'.
    // Components that do not exist in that letter case are matched case-insensitively,
    // as Windows would. The long forms "\\?\X:\a" and "\\?\UNC\server\share\a" map as
    // "X:\a" and "\\server\share\a". Empty for a UNC path whose share is not attached,
    // and for device paths (\\.\, and \\?\ other than those long forms: "\\?\C:" is
    // the volume), which are not files.
    static QString NativePath(const QString& windowsPath);

    // The Windows form of a native path inside a drive folder or attached root; the
    // native path itself when it lies elsewhere.
    static QString WindowsPath(const QString& nativePath);

    // \\server\share (matched case-insensitively) now means nativeFolder.
    static void AttachUncRoot(const QString& server, const QString& share, const QString& nativeFolder);
    static bool DetachUncRoot(const QString& server, const QString& share);
    static QString UncRoot(const QString& server, const QString& share);

    // Letter X: now means nativeFolder instead of drives/X/.
    static void AttachDriveLetter(QChar letter, const QString& nativeFolder);
    static bool DetachDriveLetter(QChar letter);
    // The attached folder, or empty when the letter shows its drives/X/ folder.
    static QString AttachedDriveLetter(QChar letter);
    // Letter X: names nothing, not even its drives/X/ folder: the volume it showed went
    // (its disk lost its partition table). Attaching the letter again shows it.
    static void HideDriveLetter(QChar letter);
    static void ShowDriveLetter(QChar letter);
    static bool IsDriveLetterHidden(QChar letter);

    static bool IsDrivePath(const QString& path);
    static bool IsUncPath(const QString& path);
    // "\\?\X:\..." or "\\?\UNC\server\...": a file path in long form, not a device.
    static bool IsLongFilePath(const QString& path);
};

} // namespace winapi
