#pragma once

#include <QtGlobal>

// What a build writes.
enum class DestinationType : qint32 {
    None = 0,
    WimFile = 1,
    IsoImage = 2,
    UsbDrives = 3,
    SystemBootEntry = 4,
};
