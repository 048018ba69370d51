#pragma once

#include <QStringList>

// What one dependency scan did.
struct ScanResult {
    // Files taken from the work list, parse failures included.
    int scanned = 0;
    // Libraries copied from the build machine into the image.
    int copied = 0;
    // Lower-case names of required libraries found nowhere, in the order met.
    QStringList unresolved;
};
