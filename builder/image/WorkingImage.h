#pragma once

#include "builder/package/Architecture.h"

#include <QString>

// The image being built: the boot WIM, the folder it is mounted at and the working
// folder around both, with the build's architecture and the medium's volume label.
class WorkingImage {
public:
    QString wimPath;
    QString mountDirectory;
    QString workingDirectory;
    ::Architecture architecture = ::Architecture::None;
    QString volumeLabel;
};
