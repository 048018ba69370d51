#include "Device/Ata/AtaErase.h"

#include <algorithm>

namespace Ata::Erase {

namespace {

constexpr int kFirstAcs2Version = 7;
constexpr std::uint16_t kFailureMode = 0x0010;
constexpr std::uint16_t kClearFailed = 0x0001;
constexpr std::uint16_t kInvert = 0x0080;
constexpr std::uint16_t kCompleted = 0x8000;
constexpr std::uint16_t kNoSanitizeInProgress = 0xFFFF;

void PutWord(Block& block, std::size_t offset, std::uint16_t value)
{
    block[offset] = static_cast<std::uint8_t>(value);
    block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace

SecurityState ReadSecurity(std::uint16_t word)
{
    SecurityState state;
    state.supported = word & 0x0001;
    state.enabled = state.supported && (word & 0x0002);
    state.locked = state.enabled && (word & 0x0004);
    state.frozen = state.supported && (word & 0x0008);
    state.expired = state.supported && (word & 0x0010);
    state.enhancedSupported = state.supported && (word & 0x0020);
    return state;
}

Block PasswordBlock(std::string_view password, const PasswordOptions& options)
{
    Block block {};
    std::uint16_t control = 0;
    if (options.master)
        control |= 0x0001;
    if (options.enhanced)
        control |= 0x0002;
    if (options.maximum)
        control |= 0x0100;
    PutWord(block, 0, control);
    const std::size_t length = std::min(password.size(), MaxPasswordLength);
    std::copy_n(password.begin(), length, block.begin() + 2);
    if (options.master)
        PutWord(block, 34, options.masterPasswordId);
    return block;
}

std::uint16_t NextMasterPasswordId(std::uint16_t word92)
{
    if (word92 == 0x0000 || word92 == 0xFFFF)
        return word92;
    return word92 == 0xFFFE ? 0x0001 : static_cast<std::uint16_t>(word92 + 1);
}

std::uint32_t EraseMinutes(std::uint16_t word)
{
    if (!(word & 0x8000) && (word & 0x7FFF) == 0x00FF)
        return 508;
    return 2u * static_cast<std::uint16_t>(word & 0x7FFF);
}

std::uint8_t SanitizeDevice(int majorVersion)
{
    return majorVersion < kFirstAcs2Version ? 0xA0 : 0x00;
}

std::uint16_t StatusClearCount(int majorVersion)
{
    return majorVersion >= kFirstAcs2Version ? kClearFailed : 0;
}

std::uint16_t MethodCount(int majorVersion)
{
    return majorVersion >= kFirstAcs2Version ? kFailureMode : 0;
}

std::uint16_t OverwriteCount(int majorVersion, std::uint8_t passes, bool invert)
{
    std::uint16_t count = passes & 0x0F; // 16 passes are encoded as 0
    if (majorVersion >= kFirstAcs2Version)
        count |= kFailureMode;
    if (invert)
        count |= kInvert;
    return count;
}

std::uint64_t OverwriteLba(std::uint32_t pattern)
{
    return OverwriteKey | pattern;
}

double SanitizeProgress(std::uint16_t returnedCount, std::uint64_t returnedLba)
{
    if (returnedCount & kCompleted)
        return 100.0;
    const std::uint16_t indication = static_cast<std::uint16_t>(returnedLba);
    if (indication == kNoSanitizeInProgress)
        return 100.0;
    return indication * 100.0 / 65536.0;
}

} // namespace Ata::Erase
