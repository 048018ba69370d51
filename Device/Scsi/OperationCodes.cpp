#include "Device/Scsi/OperationCodes.h"

#include "Device/Bytes.h"

#include <algorithm>

namespace Scsi {

namespace {

constexpr std::size_t HeaderLength = 4;
constexpr std::size_t DescriptorLength = 8;
constexpr std::size_t DescriptorWithTimeoutsLength = 20; // CTDP: a 12-byte timeouts descriptor follows

} // namespace

OpCodeSet DecodeAllOperationCodes(std::span<const std::uint8_t> data)
{
    OpCodeSet codes;
    if (data.size() < HeaderLength)
        return codes;
    const std::uint64_t reported = std::uint64_t(Bytes::Be32(data, 0)) + HeaderLength;
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(reported, data.size()));
    if (end < HeaderLength + DescriptorLength)
        return codes;
    std::size_t offset = HeaderLength;
    while (offset + DescriptorLength - 1 < end) {
        const std::uint8_t opCode = data[offset];
        const bool ctdp = (data[offset + 5] & 0x02) != 0;
        const std::uint16_t cdbLength = Bytes::Be16(data, offset + 6);
        if (cdbLength != 0)
            codes.insert(opCode);
        offset += ctdp ? DescriptorWithTimeoutsLength : DescriptorLength;
    }
    return codes;
}

bool DecodeOneOperationCode(std::span<const std::uint8_t> data)
{
    if (data.size() < 2)
        return false;
    const std::uint8_t support = data[1] & 0x07;
    return support == 3 || support == 5;
}

FallbackOpCodes GetFallbackOpCodes(std::uint8_t peripheralType, std::uint8_t version)
{
    FallbackOpCodes result;
    result.codes = { 0x00, 0x12, 0xA0 };
    auto add = [&result](std::initializer_list<std::uint8_t> codes) {
        for (const std::uint8_t code : codes)
            result.codes.push_back(code);
    };
    switch (peripheralType) {
    case 0x00:
        if (version >= 4 && version <= 6)
            add({ 0x04, 0x08, 0x28, 0x25, 0x03, 0x1D });
        else if (version >= 7)
            add({ 0x04, 0x28, 0x88, 0x25, 0x03, 0x1D });
        else
            result.note = FallbackOpCodes::Note::UnhandledVersion;
        break;
    case 0x0E:
        add({ 0x28, 0x25, 0x5A, 0x55, 0x2A });
        result.note = FallbackOpCodes::Note::SimplifiedDirectAccess;
        break;
    case 0x14:
        add({ 0x95, 0x94, 0x4D, 0x5A, 0x55, 0x88, 0x25, 0x03, 0x1B, 0x91, 0x8A, 0x93, 0x9E });
        result.note = FallbackOpCodes::Note::HostManagedZoned;
        result.hostManagedZoned = true;
        break;
    default:
        result.note = FallbackOpCodes::Note::UnhandledDeviceType;
        break;
    }
    return result;
}

std::uint8_t ChooseBestOpCode(const OpCodeSet& supported, std::initializer_list<std::uint8_t> candidates)
{
    for (std::uint8_t code : candidates) {
        if (supported.contains(code))
            return code;
    }
    return NoOpCode;
}

} // namespace Scsi
