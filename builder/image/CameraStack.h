#pragma once

#include "builder/ErrorStatus.h"
#include "builder/package/Architecture.h"

#include <QList>
#include <QString>

class DismImage;

// Binds the boot image's USB video cameras to WinUSB: the builder's camera INF becomes a
// driver package, the build computer's WinUSB binaries and their catalogs go into the
// image, and camera and imaging drivers that would win the device are removed.
class CameraStack {
public:
    // Code 39 when the target is no architecture this computer's files fit; every other
    // failure is appended to exceptions and the step goes on (a missing required file
    // ends it with 0, the image unchanged).
    static ErrorStatus inject(Architecture target, const QString& mountDirectory, DismImage* dism,
                              QList<ErrorStatus>& exceptions);
};
