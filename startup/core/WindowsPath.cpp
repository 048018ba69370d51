/*
 * Turns Windows-form paths into ones that can be opened, through winapi::PathMap off Windows, and
 * builds the system drive's root.
 */
#include "startup/core/WindowsPath.h"

#ifndef _WIN32
#include "winapi/machine/PathMap.h"
#endif

#include <QtGlobal>

QString WindowsPath::native(const QString& windowsPath)
{
#ifdef _WIN32
    return windowsPath;
#else
    return winapi::PathMap::NativePath(windowsPath);
#endif
}

QString WindowsPath::systemDriveRoot()
{
    QString drive = qEnvironmentVariable("SystemDrive");
    if (drive.isEmpty())
        drive = QStringLiteral("C:");
    // SystemDrive names the drive without a trailing backslash, as in C:, so one is added.
    return drive + QLatin1Char('\\');
}
