#pragma once

#include <QString>

// The one way the start-up program opens a file it names in Windows form
// ("C:\Windows\Setup\State\State.ini"): the path itself on Windows, the stand-in
// machine's file elsewhere.
class WindowsPath {
public:
    // The path to open for a Windows path; native paths pass through.
    static QString native(const QString& windowsPath);
    // The root of the system drive, "C:\" when SystemDrive is unset.
    static QString systemDriveRoot();
};
