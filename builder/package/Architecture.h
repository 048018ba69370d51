#pragma once

#include <QString>
#include <QtGlobal>

// The processor architecture of a product, a build and the computer.
enum class Architecture : qint32 {
    None = 0,
    Amd64 = 1,
    Arm64 = 2,
};

// "amd64" or "x86_64" in any case give Amd64, "arm64" Arm64, anything else (a blank
// around the word too) None.
Architecture parseArchitecture(const QString& text);
