#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// ComPacket / Packet / SubPacket framing (TCG Storage Architecture Core 3.2.3).
namespace emu::Tcg {

constexpr size_t kComPacketHeader = 20;
constexpr size_t kPacketHeader = 24;
constexpr size_t kSubPacketHeader = 12;

struct Message {
    uint16_t comId = 0;
    uint32_t tperSession = 0;
    uint32_t hostSession = 0;
    std::vector<uint8_t> payload; // the first data subpacket's token stream
};

// The first packet's first subpacket; nullopt when a length runs past the buffer.
std::optional<Message> Unframe(std::span<const uint8_t> comPacket);
// A ComPacket holding one packet with one data subpacket (payload padded to 4 bytes).
std::vector<uint8_t> Frame(const Message& message);
// A ComPacket with nothing to say (no response pending).
std::vector<uint8_t> EmptyComPacket(uint16_t comId);

} // namespace emu::Tcg
