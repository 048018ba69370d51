/*
 * Lays out sense data byte by byte in fixed or descriptor format and wraps it in CHECK CONDITION
 * replies. Fixed and Descriptor are the base layouts; WithProgress and WithInformation add one
 * extra item to whichever format the caller chose.
 */
#include "emulator/scsi/ScsiSense.h"

namespace emu::ScsiSense {

std::vector<uint8_t> Fixed(uint8_t key, uint8_t asc, uint8_t ascq, std::optional<uint32_t> information)
{
    std::vector<uint8_t> sense(18, 0);
    sense[0] = 0x70;
    sense[2] = key & 0x0F;
    if (information) {
        sense[0] |= 0x80; // VALID: the INFORMATION field means something
        sense[3] = static_cast<uint8_t>(*information >> 24);
        sense[4] = static_cast<uint8_t>(*information >> 16);
        sense[5] = static_cast<uint8_t>(*information >> 8);
        sense[6] = static_cast<uint8_t>(*information);
    }
    sense[7] = 10; // additional sense length: bytes 8..17
    sense[12] = asc;
    sense[13] = ascq;
    return sense;
}

std::vector<uint8_t> Descriptor(uint8_t key, uint8_t asc, uint8_t ascq, std::span<const uint8_t> descriptors)
{
    std::vector<uint8_t> sense(8 + descriptors.size(), 0);
    sense[0] = 0x72;
    sense[1] = key & 0x0F;
    sense[2] = asc;
    sense[3] = ascq;
    // The additional length is one byte and counts only what follows the 8-byte header, so the
    // descriptors must total less than 256 bytes.
    sense[7] = static_cast<uint8_t>(descriptors.size());
    std::copy(descriptors.begin(), descriptors.end(), sense.begin() + 8);
    return sense;
}

std::vector<uint8_t> WithProgress(uint8_t key, uint8_t asc, uint8_t ascq, uint16_t progress, bool descriptorFormat)
{
    if (descriptorFormat) {
        // Type 02h, then 06h for the six bytes that follow; 80h is SKSV, and the progress sits
        // right after it. Half done is 8000h, stored as 80h 00h.
        const std::vector<uint8_t> sks {
            0x02, 0x06, 0x00, 0x00, 0x80, static_cast<uint8_t>(progress >> 8), static_cast<uint8_t>(progress), 0x00
        };
        return Descriptor(key, asc, ascq, sks);
    }
    auto sense = Fixed(key, asc, ascq);
    // Fixed already counts bytes 15 to 17 in its additional length, so filling them needs no
    // length change.
    sense[15] = 0x80; // SKSV
    sense[16] = static_cast<uint8_t>(progress >> 8);
    sense[17] = static_cast<uint8_t>(progress);
    return sense;
}

std::vector<uint8_t> WithInformation(uint8_t key, uint8_t asc, uint8_t ascq, uint64_t information,
                                     bool descriptorFormat)
{
    if (!descriptorFormat)
        return Fixed(key, asc, ascq, static_cast<uint32_t>(information));
    // The length 0Ah covers VALID (80h), a reserved byte and the eight bytes of the value, most
    // significant first. The whole sense is then 8 + 12 = 20 bytes.
    std::vector<uint8_t> descriptor { 0x00, 0x0A, 0x80, 0x00 };
    for (int shift = 56; shift >= 0; shift -= 8)
        descriptor.push_back(static_cast<uint8_t>(information >> shift));
    return Descriptor(key, asc, ascq, descriptor);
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

} // namespace emu::ScsiSense
