/*
 * Turns a raw ComPacket into a Message and back. Unframe peels the three nested headers from the
 * outside in and checks each length against the bytes left before it cuts the next slice. Frame
 * writes the same fields into one zero-filled buffer, and both rely on the two helpers here for
 * big-endian order.
 */
#include "emulator/tcg/TcgPacket.h"

namespace emu::Tcg {

namespace {

uint32_t GetBigEndian(std::span<const uint8_t> b, size_t offset, size_t width)
{
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v = v << 8 | b[offset + i];
    return v;
}

void PutBigEndian(std::vector<uint8_t>& b, size_t offset, size_t width, uint32_t value)
{
    for (size_t i = 0; i < width; ++i)
        b[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

} // namespace

std::optional<Message> Unframe(std::span<const uint8_t> c)
{
    if (c.size() < kComPacketHeader + kPacketHeader + kSubPacketHeader)
        return std::nullopt;
    Message m;
    m.comId = static_cast<uint16_t>(GetBigEndian(c, 4, 2));
    const uint32_t comLength = GetBigEndian(c, 16, 4);
    // The size check above keeps this unsigned subtraction from wrapping. The lower bound keeps
    // the fixed-offset header reads below inside the slice.
    if (comLength > c.size() - kComPacketHeader || comLength < kPacketHeader + kSubPacketHeader)
        return std::nullopt;
    const auto packet = c.subspan(kComPacketHeader, comLength);
    m.tperSession = GetBigEndian(packet, 0, 4);
    m.hostSession = GetBigEndian(packet, 4, 4);
    const uint32_t packetLength = GetBigEndian(packet, 20, 4);
    if (packetLength > packet.size() - kPacketHeader || packetLength < kSubPacketHeader)
        return std::nullopt;
    const auto sub = packet.subspan(kPacketHeader, packetLength);
    const uint32_t subLength = GetBigEndian(sub, 8, 4);
    if (subLength > sub.size() - kSubPacketHeader)
        return std::nullopt;
    m.payload.assign(sub.begin() + kSubPacketHeader, sub.begin() + kSubPacketHeader + subLength);
    return m;
}

std::vector<uint8_t> Frame(const Message& m)
{
    // Rounds up to a multiple of four: 5 bytes give 8 / 4 * 4 = 8, and 8 bytes stay 8.
    const size_t padded = (m.payload.size() + 3) / 4 * 4;
    std::vector<uint8_t> c(kComPacketHeader + kPacketHeader + kSubPacketHeader + padded, 0);
    PutBigEndian(c, 4, 2, m.comId);
    PutBigEndian(c, 16, 4, static_cast<uint32_t>(kPacketHeader + kSubPacketHeader + padded));
    PutBigEndian(c, kComPacketHeader + 0, 4, m.tperSession);
    PutBigEndian(c, kComPacketHeader + 4, 4, m.hostSession);
    PutBigEndian(c, kComPacketHeader + 20, 4, static_cast<uint32_t>(kSubPacketHeader + padded));
    // Unlike the two outer lengths, this one leaves out the padding, so Unframe gets back the
    // exact payload. For 5 bytes the three lengths are 44, 20 and 5.
    PutBigEndian(c, kComPacketHeader + kPacketHeader + 8, 4, static_cast<uint32_t>(m.payload.size()));
    std::copy(m.payload.begin(), m.payload.end(), c.begin() + kComPacketHeader + kPacketHeader + kSubPacketHeader);
    return c;
}

std::vector<uint8_t> EmptyComPacket(uint16_t comId)
{
    std::vector<uint8_t> c(kComPacketHeader, 0);
    PutBigEndian(c, 4, 2, comId);
    return c;
}

} // namespace emu::Tcg
