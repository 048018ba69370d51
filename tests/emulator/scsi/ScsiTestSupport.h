/*
 * Packs command blocks and takes replies apart again for the SCSI tests: numbers go in and out
 * big-endian, as SCSI stores them, and sense data is reduced to its three codes or decoded by an
 * external tool.
 */
#pragma once

#include "../EmuTestSupport.h"

#include "emulator/core/Commands.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace emu::test {

inline std::vector<uint8_t> Cdb(std::initializer_list<int> bytes, size_t length)
{
    std::vector<uint8_t> cdb(length, 0);
    size_t i = 0;
    // Bytes not listed stay zero; length must cover the listed ones.
    for (int b : bytes)
        cdb[i++] = static_cast<uint8_t>(b);
    return cdb;
}

inline void PutBe(std::vector<uint8_t>& bytes, size_t offset, size_t width, uint64_t value)
{
    // Highest byte first: 4096 in width 2 gives 0x10, 0x00.
    for (size_t i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

inline uint64_t GetBe(std::span<const uint8_t> bytes, size_t offset, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | bytes[offset + i];
    return value;
}

inline std::string HexText(std::span<const uint8_t> bytes)
{
    std::string text;
    char buffer[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
        text += buffer;
        text += (i % 16 == 15) ? '\n' : ' ';
    }
    return text + "\n";
}

// Key, ASC and ASCQ of sense data in either format.
struct SenseTriple {
    // -1 matches no byte value, so sense data too short to read fails a comparison.
    int key = -1;
    int asc = -1;
    int ascq = -1;
};

inline SenseTriple Triple(const std::vector<uint8_t>& sense)
{
    // Response codes 0x72 and 0x73 mean descriptor format, with the codes in bytes 1 to 3; fixed
    // format has them in bytes 2, 12 and 13.
    if (sense.size() >= 4 && (sense[0] & 0x7F) >= 0x72)
        return { sense[1] & 0x0F, sense[2], sense[3] };
    if (sense.size() >= 14)
        return { sense[2] & 0x0F, sense[12], sense[13] };
    return {};
}

// Decodes sense data with sg_decode_sense and returns its text.
inline std::string DecodeSense(const std::vector<uint8_t>& sense)
{
    std::string hex;
    char buffer[4];
    for (uint8_t b : sense) {
        std::snprintf(buffer, sizeof buffer, "%02x ", b);
        hex += buffer;
    }
    return RunCommand("sg_decode_sense " + hex);
}

} // namespace emu::test
