#include "emulator/scsi/ScsiSense.h"

namespace emu::ScsiSense {

std::vector<uint8_t> Fixed(uint8_t key, uint8_t asc, uint8_t ascq, std::optional<uint32_t> information)
{
    std::vector<uint8_t> sense(18, 0);
    sense[0] = 0x70;
    sense[2] = key & 0x0F;
    if (information) {
        sense[0] |= 0x80;   // VALID: the INFORMATION field means something
        sense[3] = static_cast<uint8_t>(*information >> 24);
        sense[4] = static_cast<uint8_t>(*information >> 16);
        sense[5] = static_cast<uint8_t>(*information >> 8);
        sense[6] = static_cast<uint8_t>(*information);
    }
    sense[7] = 10;   // additional sense length: bytes 8..17
    sense[12] = asc;
    sense[13] = ascq;
    return sense;
}

std::vector<uint8_t> Descriptor(uint8_t key, uint8_t asc, uint8_t ascq, std::span<const uint8_t> descriptors)
{
    std::vector<uint8_t> sense(8, 0);
    sense[0] = 0x72;
    sense[1] = key & 0x0F;
    sense[2] = asc;
    sense[3] = ascq;
    sense[7] = static_cast<uint8_t>(descriptors.size());
    sense.insert(sense.end(), descriptors.begin(), descriptors.end());
    return sense;
}

ScsiReply CheckCondition(std::vector<uint8_t> sense)
{
    ScsiReply reply;
    reply.status = ScsiStatus::CheckCondition;
    reply.sense = std::move(sense);
    return reply;
}

ScsiReply CheckCondition(uint8_t key, uint8_t asc, uint8_t ascq, bool descriptorFormat)
{
    return CheckCondition(descriptorFormat ? Descriptor(key, asc, ascq) : Fixed(key, asc, ascq));
}

}  // namespace emu::ScsiSense
