#include "Device/Commands/AtaCommand.h"

namespace Ata {

namespace {

std::uint64_t Compose(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                      std::uint8_t b5)
{
    return std::uint64_t(b0) | std::uint64_t(b1) << 8 | std::uint64_t(b2) << 16 | std::uint64_t(b3) << 24
        | std::uint64_t(b4) << 32 | std::uint64_t(b5) << 40;
}

void Split(std::uint64_t value, std::uint8_t (&bytes)[6])
{
    for (int i = 0; i < 6; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

void Command::Attach(void* buffer, std::uint32_t length, std::uint32_t sectorSize, std::uint16_t direction)
{
    const std::uint16_t sector = static_cast<std::uint16_t>(sectorSize);
    if (!buffer || !length || !sector)
        return;
    flags |= direction;
    data = buffer;
    dataLength = length;
    count = static_cast<std::uint16_t>(length / sector);
}

void Command::SetDataIn(void* buffer, std::uint32_t length, std::uint32_t sectorSize)
{
    Attach(buffer, length, sectorSize, FlagDataIn);
}

void Command::SetDataOut(void* buffer, std::uint32_t length, std::uint32_t sectorSize)
{
    Attach(buffer, length, sectorSize, FlagDataOut);
}

void Command::SetLba(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                     std::uint8_t b5)
{
    lba = Compose(b0, b1, b2, b3, b4, b5);
}

bool Command::IsExtended() const
{
    return (flags & Flag48Bit) != 0 || lba > Max24BitLba;
}

void Command::GetFeatureBytes(std::uint8_t& low, std::uint8_t& high) const
{
    low = static_cast<std::uint8_t>(feature);
    high = static_cast<std::uint8_t>(feature >> 8);
}

void Command::GetCountBytes(std::uint8_t& low, std::uint8_t& high) const
{
    low = static_cast<std::uint8_t>(count);
    high = static_cast<std::uint8_t>(count >> 8);
}

void Command::GetLbaBytes(std::uint8_t (&bytes)[6]) const
{
    Split(lba, bytes);
}

void Command::SetResultCount(std::uint8_t low, std::uint8_t high)
{
    resultCount = static_cast<std::uint16_t>(high << 8 | low);
}

void Command::GetResultCountBytes(std::uint8_t& low, std::uint8_t& high) const
{
    low = static_cast<std::uint8_t>(resultCount);
    high = static_cast<std::uint8_t>(resultCount >> 8);
}

void Command::SetResultLba(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                           std::uint8_t b5)
{
    resultLba = Compose(b0, b1, b2, b3, b4, b5);
}

void Command::GetResultLbaBytes(std::uint8_t (&bytes)[6]) const
{
    Split(resultLba, bytes);
}

} // namespace Ata
