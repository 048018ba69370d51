#pragma once

#include "Device/Ata/AtaIdentify.h"

#include <cstdint>
#include <string_view>

// Building blocks of the ATA security feature set (ACS-4 7.33-7.38) and of the SANITIZE
// DEVICE feature set (ACS-4 7.30). Pure functions.
namespace Ata::Erase {

// Word 128 of IDENTIFY DEVICE data.
struct SecurityState {
    bool supported = false;
    bool enabled = false;
    bool locked = false;
    bool frozen = false;
    bool expired = false;
    bool enhancedSupported = false;
};
SecurityState ReadSecurity(std::uint16_t word128);

// The longest password the block holds with a terminating zero byte.
inline constexpr std::size_t MaxPasswordLength = 31;

struct PasswordOptions {
    bool master = false;                // identifier bit 0
    bool maximum = false;               // SET PASSWORD: master password capability bit 8
    bool enhanced = false;              // ERASE UNIT: bit 1
    std::uint16_t masterPasswordId = 0; // SET PASSWORD with the master identifier: bytes 34-35
};
// The 512-byte data block of SET PASSWORD, UNLOCK, DISABLE PASSWORD and ERASE UNIT.
// The caller checks the length first; longer passwords are cut to fit.
Block PasswordBlock(std::string_view password, const PasswordOptions& options);

// The revision code to give a new master password: word 92 + 1, FFFEh wrapping to 0001h;
// 0000h and FFFFh (not supported) stay as they are.
std::uint16_t NextMasterPasswordId(std::uint16_t word92);

// Minutes from the erase time word 89 or 90: bits 7:0 = FFh (format bit 15 clear) mean
// more than 508 minutes, else two minutes per unit.
std::uint32_t EraseMinutes(std::uint16_t word);

// SANITIZE DEVICE fields (ACS-4 7.30): FEATURE codes and LBA keys.
inline constexpr std::uint8_t SanitizeCommand = 0xB4;
inline constexpr std::uint16_t FeatureStatus = 0x0000;
inline constexpr std::uint16_t FeatureCryptoScramble = 0x0011;
inline constexpr std::uint16_t FeatureBlockErase = 0x0012;
inline constexpr std::uint16_t FeatureOverwrite = 0x0014;
inline constexpr std::uint64_t CryptoScrambleKey = 0x43727970; // "Cryp"
inline constexpr std::uint64_t BlockEraseKey = 0x426B4572;     // "BkEr"
inline constexpr std::uint64_t OverwriteKey = 0x4F57ull << 32; // "OW" in LBA 47:32
inline constexpr std::uint8_t MaxOverwritePasses = 16;

// DEVICE A0h before ACS-2 (major version 7), 0 from there on.
std::uint8_t SanitizeDevice(int majorVersion);
// SANITIZE STATUS EXT before a new command: CLEAR SANITIZE OPERATION FAILED from major version 7.
std::uint16_t StatusClearCount(int majorVersion);
// COUNT of BLOCK ERASE and CRYPTO SCRAMBLE: FAILURE MODE from major version 7.
std::uint16_t MethodCount(int majorVersion);
// COUNT of OVERWRITE: the pass count (16 as 0 before major version 7), FAILURE MODE from
// major version 7, bit 7 for inversion between passes.
std::uint16_t OverwriteCount(int majorVersion, std::uint8_t passes, bool invert);
std::uint64_t OverwriteLba(std::uint32_t pattern);

// Progress from SANITIZE STATUS EXT: 100 when COUNT bit 15 (completed) is set or the
// indication in LBA 15:0 is FFFFh, else indication x 100 / 65536.
double SanitizeProgress(std::uint16_t returnedCount, std::uint64_t returnedLba);

} // namespace Ata::Erase
