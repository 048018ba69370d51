#pragma once

#include "Device/Commands/Opal/Token.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Opal {

// The tokens of one answer, each with its atom header, in order. Parsing never reads
// past the received bytes; a token that the SubPacket or the buffer cuts short ends
// the list. Reading an index that the answer does not hold gives an empty value and
// a warning.
class Response {
public:
    static constexpr std::size_t HeaderSize = 56;
    static constexpr std::size_t DefaultSize = 2048;

    // Replaces the tokens by those of the answer in buffer (headers first).
    void Parse(const std::uint8_t* buffer, std::size_t length = DefaultSize);
    void Clear();

    std::size_t GetTokenCount() const { return m_tokens.size(); }
    // The atom kind of the token, or the control token itself; EmptyAtom for an index
    // beyond the list.
    Token GetTokenType(std::size_t index) const;
    std::uint64_t GetUint64(std::size_t index) const;
    std::uint32_t GetUint32(std::size_t index) const;
    std::uint16_t GetUint16(std::size_t index) const;
    std::uint8_t GetUint8(std::size_t index) const;
    // The payload bytes of an atom.
    std::string GetString(std::size_t index) const;
    // The token's bytes as received, header included; empty beyond the list.
    const std::vector<std::uint8_t>& GetToken(std::size_t index) const;

    // Length fields of the answer's headers.
    std::uint32_t ComPacketLength() const { return ReadHeader32(16); }
    std::uint32_t PacketLength() const { return ReadHeader32(40); }
    std::uint32_t SubPacketLength() const { return ReadHeader32(52); }

private:
    std::uint32_t ReadHeader32(std::size_t offset) const;
    const std::vector<std::uint8_t>* Find(std::size_t index) const;

    std::vector<std::vector<std::uint8_t>> m_tokens;
    std::array<std::uint8_t, HeaderSize> m_header {};
};

} // namespace Opal
