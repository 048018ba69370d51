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
    // The sector the held bytes were read from; the offsets are drawn for it, so bytes
    // still waiting to be replaced never appear under the next sector's offsets.
    std::uint64_t shownSector = 0;
    std::uint64_t bytesPerSector = 512;
    QByteArray sectorData;
    Common::DataStructs::StorageDevice device;

    bool HasDevice() const { return !device.UUID.empty(); }
};
