#pragma once

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Commands/Opal/Token.h"
#include "Device/Commands/Opal/Uid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Opal {

// One TCG command: the ComPacket, Packet and Data SubPacket headers (TCG Storage
// Architecture Core 3.2.3) followed by the token stream, built in place in a
// 4096-byte-aligned buffer, and the buffer its answer is received into.
class Command {
public:
    static constexpr std::uint32_t HeaderSize = 56;
    static constexpr std::uint32_t CommandBufferSize = 1048576;
    static constexpr std::uint32_t ResponseBufferSize = 2048;
    // Transfers to and from the drive are whole 512-byte blocks.
    static constexpr std::uint32_t TransferBlock = 512;

    Command();

    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Starts over with a method call: F8, the invoking and the method identifier.
    void BeginCall(const Uid& invokingId, const Uid& methodId);
    // A byte-sequence atom; strings of 2048 bytes or more are refused.
    void AddToken(const std::string& bytes);
    // One byte: a control token or a tiny atom.
    void AddControl(Token token);
    void AddUint(std::uint64_t value);
    void AddUid(const Uid& uid);
    // Bytes that are already encoded tokens.
    void AddBytes(const std::vector<std::uint8_t>& bytes);
    // Ends the token stream (with the empty method status list when asked), pads it
    // to 4 bytes and fills in the three length fields.
    void Complete(bool withStatusList);

    void SetComId(std::uint16_t comId);
    void SetHostSessionNumber(std::uint32_t number);
    void SetTperSessionNumber(std::uint32_t number);

    // The used length rounded up to whole 512-byte blocks.
    std::uint32_t GetTransferLength() const;
    std::uint32_t GetUsedLength() const { return m_used; }
    // True once a token did not fit and was left out; such a command must not be sent.
    bool Overflowed() const { return m_overflow; }

    std::uint8_t* GetCommandBuffer() { return m_command.Data(); }
    const std::uint8_t* GetCommandBuffer() const { return m_command.Data(); }
    std::uint8_t* GetResponseBuffer() { return m_response.Data(); }
    const std::uint8_t* GetResponseBuffer() const { return m_response.Data(); }

private:
    void Reset();
    void Append(const std::uint8_t* bytes, std::uint32_t count);
    void AppendByte(std::uint8_t byte) { Append(&byte, 1); }
    void WriteBigEndian32(std::uint32_t offset, std::uint32_t value);

    AlignedBuffer m_command;
    AlignedBuffer m_response;
    std::uint32_t m_used = HeaderSize;
    bool m_overflow = false;
};

} // namespace Opal
