#pragma once

#include <QString>

// The build computer's own folders, each from its environment variable or, when that
// is unset or empty, the Windows default: never a bare root that a relative tail would
// turn into this computer's own "/System32".
enum class HostFolder {
    Windows,         // WINDIR, C:\Windows
    SystemDrive,     // SystemDrive, C:
    ProgramFiles,    // ProgramFiles, C:\Program Files
    ProgramFilesX86, // ProgramFiles(x86), C:\Program Files (x86)
};

QString hostFolder(HostFolder folder);
