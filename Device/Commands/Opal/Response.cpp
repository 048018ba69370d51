#include "Device/Commands/Opal/Response.h"

#include "Device/Bytes.h"
#include "Device/Commands/Opal/OpalLogging.h"

#include <algorithm>
#include <cstring>

namespace Opal {

namespace {

// Token kinds by their first byte (TCG Storage Architecture Core 3.2.2.3.1).
constexpr std::uint8_t ShortAtom = 0x80;
constexpr std::uint8_t MediumAtom = 0xC0;
constexpr std::uint8_t LongAtom = 0xE0;
constexpr std::uint8_t ControlToken = 0xF0;
constexpr std::uint8_t TinySignBit = 0x40;
constexpr std::uint8_t ShortSignBit = 0x10;

// The size of the token that starts at data[0], or 0 when its header itself does not
// fit into the `available` bytes.
std::size_t TokenSize(const std::uint8_t* data, std::size_t available)
{
    const std::uint8_t b = data[0];
    if (b < ShortAtom || b >= ControlToken) {
        return 1;
    }
    if (b < MediumAtom) {
        return static_cast<std::size_t>(b & 0x0F) + 1;
    }
    if (b < LongAtom) {
        if (available < 2) {
            return 0;
        }
        return (static_cast<std::size_t>(b & 0x07) << 8 | data[1]) + 2;
    }
    if (available < 4) {
        return 0;
    }
    return (static_cast<std::size_t>(data[1]) << 16 | static_cast<std::size_t>(data[2]) << 8 | data[3]) + 4;
}

const std::vector<std::uint8_t> NoToken;

} // namespace

void Response::Parse(const std::uint8_t* buffer, std::size_t length)
{
    m_tokens.clear();
    m_header.fill(0);
    if (buffer == nullptr) {
        return;
    }
    std::memcpy(m_header.data(), buffer, std::min(length, HeaderSize));
    if (length <= HeaderSize) {
        return;
    }
    const std::size_t announced = SubPacketLength();
    const std::size_t payloadSize = std::min(announced, length - HeaderSize);
    if (announced > payloadSize) {
        qCWarning(lcOpal) << "Security response SubPacket length" << announced << "exceeds the received"
                          << length - HeaderSize << "payload bytes";
    }
    const std::uint8_t* payload = buffer + HeaderSize;
    std::size_t offset = 0;
    while (offset < payloadSize) {
        const std::size_t available = payloadSize - offset;
        const std::size_t size = TokenSize(payload + offset, available);
        if (size == 0 || size > available) {
            qCWarning(lcOpal) << "Security response token at payload offset" << offset
                              << "reaches past the received data; the rest is ignored";
            break;
        }
        if (!(size == 1 && payload[offset] == static_cast<std::uint8_t>(Token::EmptyAtom))) {
            m_tokens.emplace_back(payload + offset, payload + offset + size);
        }
        offset += size;
    }
}

void Response::Clear()
{
    m_tokens.clear();
}

std::uint32_t Response::ReadHeader32(std::size_t offset) const
{
    return Bytes::Be32(m_header, offset);
}

const std::vector<std::uint8_t>* Response::Find(std::size_t index) const
{
    if (index >= m_tokens.size()) {
        qCWarning(lcOpal) << "Token" << index << "read beyond the response of" << m_tokens.size() << "tokens";
        return nullptr;
    }
    return &m_tokens[index];
}

const std::vector<std::uint8_t>& Response::GetToken(std::size_t index) const
{
    const auto* token = Find(index);
    return token != nullptr ? *token : NoToken;
}

Token Response::GetTokenType(std::size_t index) const
{
    const auto* token = Find(index);
    if (token == nullptr) {
        return Token::EmptyAtom;
    }
    const std::uint8_t b = token->front();
    if (b < ShortAtom) {
        return static_cast<Token>(b & TinySignBit);
    }
    if (b < MediumAtom) {
        return (b & 0x20) != 0 ? Token::ShortBytes : static_cast<Token>(0x80 | (b & 0x10));
    }
    if (b < LongAtom) {
        return (b & 0x10) != 0 ? Token::MediumBytes : static_cast<Token>(0xC0 | (b & 0x08));
    }
    if (b < ControlToken) {
        return (b & 0x02) != 0 ? Token::LongBytes : static_cast<Token>(0xE0 | (b & 0x01));
    }
    return static_cast<Token>(b);
}

std::uint64_t Response::GetUint64(std::size_t index) const
{
    const auto* token = Find(index);
    if (token == nullptr) {
        return 0;
    }
    const std::uint8_t b = token->front();
    if (b < TinySignBit) {
        return b & 0x3F;
    }
    if (b < ShortAtom) {
        qCCritical(lcOpal) << "Signed tiny atoms not supported";
        return 0;
    }
    if (b < MediumAtom) {
        if ((b & ShortSignBit) != 0) {
            qCCritical(lcOpal) << "Signed short atoms not supported";
            return 0;
        }
        // Only the low 8 bytes of a longer payload fit the result.
        std::uint64_t value = 0;
        for (std::size_t i = 1; i < token->size(); ++i) {
            value = value << 8 | (*token)[i];
        }
        return value;
    }
    qCCritical(lcOpal) << "Atom is not a number type";
    return 0;
}

namespace {

template <class T>
T Truncate(std::uint64_t value, int bits)
{
    const auto truncated = static_cast<T>(value);
    if (truncated != value) {
        qCWarning(lcOpal).nospace() << "Truncating value to " << bits << " bits. Actual " << value << " Returning "
                                    << static_cast<std::uint64_t>(truncated);
    }
    return truncated;
}

} // namespace

std::uint32_t Response::GetUint32(std::size_t index) const
{
    return Truncate<std::uint32_t>(GetUint64(index), 32);
}

std::uint16_t Response::GetUint16(std::size_t index) const
{
    return Truncate<std::uint16_t>(GetUint64(index), 16);
}

std::uint8_t Response::GetUint8(std::size_t index) const
{
    return Truncate<std::uint8_t>(GetUint64(index), 8);
}

std::string Response::GetString(std::size_t index) const
{
    const auto* token = Find(index);
    if (token == nullptr) {
        return {};
    }
    const std::uint8_t b = token->front();
    std::size_t header = 0;
    if (b < ShortAtom) {
        qCCritical(lcOpal) << "Tiny atoms cannot store strings";
        return std::string(1, static_cast<char>(b));
    }
    if (b < MediumAtom) {
        header = 1;
    } else if (b < LongAtom) {
        header = 2;
    } else if (b < ControlToken) {
        header = 4;
    } else {
        qCCritical(lcOpal) << "Atom is not a number type";
        return {};
    }
    return std::string(token->begin() + static_cast<std::ptrdiff_t>(header), token->end());
}

} // namespace Opal
