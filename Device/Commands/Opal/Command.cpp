#include "Device/Commands/Opal/Command.h"

#include "Device/Bytes.h"
#include "Device/Commands/Opal/OpalLogging.h"

#include <cstring>

namespace Opal {

namespace {

// Header field offsets (TCG Storage Architecture Core 3.2.3.2 to 3.2.3.4).
constexpr std::uint32_t ComIdOffset = 4;
constexpr std::uint32_t ComPacketLengthOffset = 16;
constexpr std::uint32_t TperSessionOffset = 20;
constexpr std::uint32_t HostSessionOffset = 24;
constexpr std::uint32_t PacketLengthOffset = 40;
constexpr std::uint32_t SubPacketLengthOffset = 52;
constexpr std::uint32_t ComPacketHeaderSize = 20;
constexpr std::uint32_t PacketEnd = 44;

// Atom headers (Core 3.2.2.3.1).
constexpr std::uint8_t ShortBytesHeader = 0xA0;
constexpr std::uint8_t MediumBytesHeader = 0xD0;
constexpr std::size_t MaxShortAtom = 15;
constexpr std::size_t MaxMediumAtom = 2047;
constexpr std::uint8_t UidAtomHeader = 0xA8;

} // namespace

Command::Command()
{
    const bool allocated = m_command.Resize(CommandBufferSize) && m_response.Resize(ResponseBufferSize);
    if (!allocated) {
        qCCritical(lcOpal) << "Could not allocate the TCG command buffers";
        m_overflow = true;
        return;
    }
    Reset();
}

void Command::Reset()
{
    if (m_command.Data() != nullptr) {
        std::memset(m_command.Data(), 0, m_command.Size());
    }
    if (m_response.Data() != nullptr) {
        std::memset(m_response.Data(), 0, m_response.Size());
    }
    m_used = HeaderSize;
}

void Command::Append(const std::uint8_t* bytes, std::uint32_t count)
{
    if (m_command.Data() == nullptr || count > CommandBufferSize - m_used) {
        if (!m_overflow) {
            qCCritical(lcOpal) << "Command buffer too small. Max" << CommandBufferSize << "Requires"
                               << static_cast<std::uint64_t>(m_used) + count;
        }
        m_overflow = true;
        return;
    }
    std::memcpy(m_command.Data() + m_used, bytes, count);
    m_used += count;
}

void Command::WriteBigEndian32(std::uint32_t offset, std::uint32_t value)
{
    if (m_command.Data() == nullptr) {
        return;
    }
    Bytes::PutBe(std::span<std::uint8_t>(m_command.Data(), m_command.Size()), offset, 4, value);
}

void Command::BeginCall(const Uid& invokingId, const Uid& methodId)
{
    Reset();
    AddControl(Token::Call);
    AddUid(invokingId);
    AddUid(methodId);
}

void Command::AddToken(const std::string& bytes)
{
    const std::size_t length = bytes.size() & 0xFFFF;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (length == 0) {
        // A one-byte sequence holding 0: some drives refuse a zero-length atom.
        const std::uint8_t zero[] = { ShortBytesHeader | 1, 0x00 };
        Append(zero, sizeof zero);
    } else if (length <= MaxShortAtom) {
        AppendByte(static_cast<std::uint8_t>(ShortBytesHeader | length));
        Append(data, static_cast<std::uint32_t>(length));
    } else if (length <= MaxMediumAtom) {
        const std::uint8_t header[] = { static_cast<std::uint8_t>(MediumBytesHeader | ((length >> 8) & 0x07)),
                                        static_cast<std::uint8_t>(length & 0xFF) };
        Append(header, sizeof header);
        Append(data, static_cast<std::uint32_t>(length));
    } else {
        qCCritical(lcOpal) << "Large atoms are not currently supported";
    }
}

void Command::AddControl(Token token)
{
    AppendByte(static_cast<std::uint8_t>(token));
}

void Command::AddUint(std::uint64_t value)
{
    if (value < 64) {
        AppendByte(static_cast<std::uint8_t>(value));
        return;
    }
    std::uint32_t size = 8;
    if (value < 0x100) {
        size = 1;
    } else if (value <= 0xFFFF) {
        size = 2;
    } else if (value <= 0xFFFFFFFF) {
        size = 4;
    }
    std::uint8_t atom[9];
    atom[0] = static_cast<std::uint8_t>(0x80 | size);
    for (std::uint32_t i = 0; i < size; ++i) {
        atom[1 + i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
    }
    Append(atom, size + 1);
}

void Command::AddUid(const Uid& uid)
{
    AppendByte(UidAtomHeader);
    Append(uid.Bytes.data(), static_cast<std::uint32_t>(uid.Bytes.size()));
}

void Command::AddBytes(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() > CommandBufferSize) {
        Append(bytes.data(), CommandBufferSize);
        return;
    }
    Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void Command::Complete(bool withStatusList)
{
    if (withStatusList) {
        const std::uint8_t statusList[] = { 0xF9, 0xF0, 0x00, 0x00, 0x00, 0xF1 };
        Append(statusList, sizeof statusList);
    }
    WriteBigEndian32(SubPacketLengthOffset, m_used - HeaderSize);
    while (m_used % 4 != 0 && m_used < CommandBufferSize) {
        // The buffer is zeroed, so padding only advances the length.
        ++m_used;
    }
    WriteBigEndian32(PacketLengthOffset, m_used - PacketEnd);
    WriteBigEndian32(ComPacketLengthOffset, m_used - ComPacketHeaderSize);
}

void Command::SetComId(std::uint16_t comId)
{
    if (m_command.Data() == nullptr) {
        return;
    }
    m_command.Data()[ComIdOffset] = static_cast<std::uint8_t>(comId >> 8);
    m_command.Data()[ComIdOffset + 1] = static_cast<std::uint8_t>(comId);
}

void Command::SetHostSessionNumber(std::uint32_t number)
{
    WriteBigEndian32(HostSessionOffset, number);
}

void Command::SetTperSessionNumber(std::uint32_t number)
{
    WriteBigEndian32(TperSessionOffset, number);
}

std::uint32_t Command::GetTransferLength() const
{
    return (m_used + TransferBlock - 1) / TransferBlock * TransferBlock;
}

} // namespace Opal
