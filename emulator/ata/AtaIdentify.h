#pragma once

#include "emulator/core/DriveSpec.h"

#include <array>
#include <cstdint>

namespace emu {

// Builds IDENTIFY DEVICE data (ACS-4 7.13.6) from the drive description and its live state.
namespace AtaIdentify {

struct State {
    uint64_t accessibleSectors = 0;
    uint16_t securityWord = 0; // word 128
    uint16_t masterPasswordId = 0;
    bool smartEnabled = true;
    bool sspEnabled = false;
    bool senseDataEnabled = false;
    bool writeCacheEnabled = true;
};

std::array<uint8_t, 512> Build(const DriveSpec& spec, const State& state);

// Word 80 with every major version from ATA/ATAPI-4 (bit 4) up to `highestBit`.
uint16_t MajorVersionWord(int highestBit);

} // namespace AtaIdentify

} // namespace emu
