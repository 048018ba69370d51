#pragma once

#include "datastructs/StorageDevice.h"

#include <QByteArray>
#include <QFont>

#include <cstdint>

// What the hex view, its header and its grid share: the geometry, the font and the
// shown sector of the device.
struct HexData {
    int offsetDigits = 0;
    int characterColumnX = 0;
    int hexColumnX = 0;
    int characterWidth = 0;
    int lineHeight = 0;
    QFont font;
    std::uint64_t currentSector = 0;
    std::uint64_t bytesPerSector = 512;
    QByteArray sectorData;
    Common::DataStructs::StorageDevice device;

    bool HasDevice() const { return !device.UUID.empty(); }
};
