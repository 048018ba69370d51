#include "emulator/ata/AtaIdentify.h"

#include "emulator/ata/AtaBytes.h"

#include <algorithm>

namespace emu::AtaIdentify {

using AtaBytes::PutWord;

uint16_t MajorVersionWord(int highestBit)
{
    uint16_t word = 0;
    for (int bit = 4; bit <= std::clamp(highestBit, 4, 14); ++bit)
        word |= static_cast<uint16_t>(1u << bit);
    return word;
}

namespace {

// Erase time words 89/90: bits 7:0 in two-minute units, FFh for more than 508 minutes.
uint16_t EraseTimeWord(uint16_t minutes)
{
    if (minutes == 0)
        return 0;
    if (minutes > 508)
        return 0x00FF;
    return static_cast<uint16_t>(std::min(254, (minutes + 1) / 2));
}

} // namespace

std::array<uint8_t, 512> Build(const DriveSpec& spec, const State& state)
{
    std::array<uint8_t, 512> data {};
    const std::span<uint8_t> d(data);
    const bool hasDco = spec.dco;
    const bool tcg = spec.tcg;
    const uint64_t sectors = state.accessibleSectors;
    PutWord(d, 0, spec.removable ? 0x0080 : 0x0040); // ATA device; removable media or fixed
    // Obsolete CHS geometry of 16 heads and 63 sectors, capped as drives above 8 GB report it.
    const uint64_t cylinders = std::min<uint64_t>(16383, sectors / (16 * 63));
    PutWord(d, 1, static_cast<uint16_t>(cylinders));
    PutWord(d, 2, 0xC837);
    PutWord(d, 3, 16);
    PutWord(d, 6, 63);
    AtaBytes::PutString(d, 10, 10, spec.serial);
    AtaBytes::PutString(d, 23, 4, spec.firmware);
    AtaBytes::PutString(d, 27, 20, spec.model);
    PutWord(d, 47, 0x8010);                // up to 16 sectors per DRQ block
    PutWord(d, 48, tcg ? 0x4001 : 0x4000); // trusted computing feature set
    PutWord(d, 49, 0x0F00);                // LBA, DMA, IORDY
    PutWord(d, 50, 0x4000);
    PutWord(d, 53, 0x0007); // words 64-70 and 88 valid
    PutWord(d, 54, static_cast<uint16_t>(cylinders));
    PutWord(d, 55, 16);
    PutWord(d, 56, 63);
    const uint32_t chsSectors = static_cast<uint32_t>(cylinders * 16 * 63);
    PutWord(d, 57, static_cast<uint16_t>(chsSectors));
    PutWord(d, 58, static_cast<uint16_t>(chsSectors >> 16));
    uint16_t word59 = 0x0110; // multiple sector setting valid, 16
    if (spec.sanitize.Any()) {
        word59 |= 0x1000;
        if (spec.sanitize.crypto)
            word59 |= 0x2000;
        if (spec.sanitize.overwrite)
            word59 |= 0x4000;
        if (spec.sanitize.block)
            word59 |= 0x8000;
    }
    PutWord(d, 59, word59);
    const uint64_t lba28 = std::min<uint64_t>(sectors, 0x0FFFFFFF);
    PutWord(d, 60, static_cast<uint16_t>(lba28));
    PutWord(d, 61, static_cast<uint16_t>(lba28 >> 16));
    PutWord(d, 63, 0x0407);
    PutWord(d, 64, 0x0003);
    PutWord(d, 65, 120);
    PutWord(d, 66, 120);
    PutWord(d, 67, 120);
    PutWord(d, 68, 120);
    uint16_t word69 = 0;
    if (spec.trim && spec.deterministicZeroAfterTrim)
        word69 |= 0x4020; // deterministic read after trim, zeroes
    if (tcg || spec.sanitize.crypto)
        word69 |= 0x0010; // all user data encrypted
    PutWord(d, 69, word69);
    PutWord(d, 75, 0x001F); // queue depth 32
    PutWord(d, 76, 0x010E); // SATA 1.5/3/6 Gb/s, NCQ
    PutWord(d, 78, static_cast<uint16_t>((spec.ssp ? 0x0040 : 0) | (spec.hybrid ? 0x0200 : 0)));
    PutWord(d, 79, spec.ssp && state.sspEnabled ? 0x0040 : 0x0000);
    PutWord(d, 80, MajorVersionWord(spec.acsMajor));
    PutWord(d, 81, 0x0000);
    const bool security = spec.security.supported;
    uint16_t word82 = 0x7068; // NOP, read/write buffer, look-ahead, cache, PM
    if (spec.smart.supported)
        word82 |= 0x0001;
    if (security)
        word82 |= 0x0002;
    if (spec.hpa)
        word82 |= 0x0400;
    PutWord(d, 82, word82);
    const uint16_t word83 = static_cast<uint16_t>(0x7401 | (hasDco ? 0x0800 : 0)); // 48-bit, flush, microcode
    PutWord(d, 83, word83);
    PutWord(d, 84, 0x4163); // WWN, FUA, GPL, self-test, error log
    uint16_t word85 = word82 & static_cast<uint16_t>(~0x0003);
    if (spec.smart.supported && state.smartEnabled)
        word85 |= 0x0001;
    if (state.securityWord & 0x0002)
        word85 |= 0x0002;
    if (!state.writeCacheEnabled)
        word85 &= static_cast<uint16_t>(~0x0020);
    PutWord(d, 85, word85);
    PutWord(d, 86, static_cast<uint16_t>((word83 & 0x3FFF) | 0x8000)); // words 119-120 valid
    PutWord(d, 87, 0x4163);
    PutWord(d, 88, 0x407F); // UDMA 0-6 supported, 6 selected
    if (security) {
        PutWord(d, 89, EraseTimeWord(spec.security.eraseMinutes));
        PutWord(d, 90, spec.security.enhancedErase ? EraseTimeWord(spec.security.enhancedEraseMinutes) : 0);
        PutWord(d, 92, state.masterPasswordId);
    }
    PutWord(d, 100, static_cast<uint16_t>(sectors));
    PutWord(d, 101, static_cast<uint16_t>(sectors >> 16));
    PutWord(d, 102, static_cast<uint16_t>(sectors >> 32));
    PutWord(d, 103, static_cast<uint16_t>(sectors >> 48));
    uint16_t word106 = 0x4000;
    const uint32_t ratio = spec.physicalSectorSize / spec.logicalSectorSize;
    if (ratio > 1) {
        uint16_t exponent = 0;
        while ((1u << (exponent + 1)) <= ratio)
            ++exponent;
        word106 |= static_cast<uint16_t>(0x2000 | exponent);
    }
    if (spec.logicalSectorSize > 512) {
        word106 |= 0x1000;
        const uint32_t words = spec.logicalSectorSize / 2;
        PutWord(d, 117, static_cast<uint16_t>(words));
        PutWord(d, 118, static_cast<uint16_t>(words >> 16));
    }
    PutWord(d, 106, word106);
    if (spec.wwn != 0) {
        PutWord(d, 108, static_cast<uint16_t>(spec.wwn >> 48));
        PutWord(d, 109, static_cast<uint16_t>(spec.wwn >> 32));
        PutWord(d, 110, static_cast<uint16_t>(spec.wwn >> 16));
        PutWord(d, 111, static_cast<uint16_t>(spec.wwn));
    }
    uint16_t word119 = 0x4000;
    uint16_t word120 = 0x4000;
    if (spec.logDma) {
        word119 |= 0x0008;
        word120 |= 0x0008;
    }
    if (spec.senseData) {
        word119 |= 0x0040;
        if (state.senseDataEnabled)
            word120 |= 0x0040;
    }
    if (spec.amax)
        word119 |= 0x0100;
    PutWord(d, 119, word119);
    PutWord(d, 120, word120);
    PutWord(d, 128, state.securityWord);
    PutWord(d, 168, spec.rotationRate == 1 ? 0x0003 : 0x0002); // 2.5" or 3.5" form factor
    PutWord(d, 169, spec.trim ? 0x0001 : 0x0000);
    AtaBytes::PutString(d, 176, 30, spec.raw.value("mediaSerial").toString());
    uint16_t word206 = 0x0039; // SCT transport, error recovery, features, tables
    if (spec.sctWriteSame)
        word206 |= 0x0004;
    PutWord(d, 206, word206);
    PutWord(d, 209, 0x4000); // logical sector 0 aligned
    PutWord(d, 217, spec.rotationRate);
    PutWord(d, 222, 0x107F); // serial transport, SATA up to 3.1
    AtaBytes::SealChecksum(d);
    return data;
}

} // namespace emu::AtaIdentify
