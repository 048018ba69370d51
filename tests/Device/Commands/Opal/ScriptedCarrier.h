#pragma once

// A security carrier that plays back scripted answers, byte layouts written from the
// TCG Storage Architecture Core specification, and records what it was sent.

#include "Device/Commands/Opal/SecurityCarrier.h"
#include "Device/Commands/Opal/Uid.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace OpalTest {

using Bytes = std::vector<std::uint8_t>;
using Common::DataStructs::ErrorCode;

inline void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v >> 24);
    b[at + 1] = static_cast<std::uint8_t>(v >> 16);
    b[at + 2] = static_cast<std::uint8_t>(v >> 8);
    b[at + 3] = static_cast<std::uint8_t>(v);
}

inline std::uint32_t Get32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16
        | static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A8 and the 8 identifier bytes.
inline Bytes UidAtom(const Opal::Uid& uid)
{
    Bytes out { 0xA8 };
    out.reserve(out.size() + uid.Bytes.size());
    out.insert(out.end(), uid.Bytes.begin(), uid.Bytes.end());
    return out;
}

// A short or medium byte-sequence atom.
inline Bytes BytesAtom(const std::string& text)
{
    Bytes out;
    if (text.size() < 16) {
        out.push_back(static_cast<std::uint8_t>(0xA0 | text.size()));
    } else {
        out.push_back(static_cast<std::uint8_t>(0xD0 | (text.size() >> 8)));
        out.push_back(static_cast<std::uint8_t>(text.size() & 0xFF));
    }
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

inline Bytes StatusList(std::uint8_t status)
{
    return { 0xF9, 0xF0, status, 0x00, 0x00, 0xF1 };
}

// A ComPacket with one Packet and one Data SubPacket holding the payload.
inline Bytes ComPacket(const Bytes& payload, std::uint16_t comId = 0x1000)
{
    const std::size_t padded = (payload.size() + 3) / 4 * 4;
    Bytes out(56 + padded, 0);
    out[4] = static_cast<std::uint8_t>(comId >> 8);
    out[5] = static_cast<std::uint8_t>(comId);
    Put32(out, 16, static_cast<std::uint32_t>(36 + padded));
    Put32(out, 40, static_cast<std::uint32_t>(12 + padded));
    Put32(out, 52, static_cast<std::uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + 56);
    return out;
}

// SyncSession for host session 105 and the given TPer session number.
inline Bytes SyncSession(std::uint32_t tperSession = 0x10001)
{
    Bytes tsn { 0x84, 0, 0, 0, 0 };
    Put32(tsn, 1, tperSession);
    return ComPacket(Cat({ { 0xF8 },
                           UidAtom(Opal::Uids::SessionManager),
                           UidAtom(Opal::Uid::FromNumber(0xFF03)),
                           { 0xF0, 0x81, 0x69 },
                           tsn,
                           { 0xF1 },
                           StatusList(0) }));
}

// The answer of a method without results.
inline Bytes StatusOnly(std::uint8_t status)
{
    return ComPacket(Cat({ { 0xF0, 0xF1 }, StatusList(status) }));
}

// Get of one column on an Opal-family SP: [[column = value]].
inline Bytes GetAnswer(std::uint8_t column, const Bytes& value, std::uint8_t status = 0)
{
    return ComPacket(Cat({ { 0xF0, 0xF0, 0xF2, column }, value, { 0xF3, 0xF1, 0xF1 }, StatusList(status) }));
}

// Get by column name on an Enterprise SP: [[[name = value]]].
inline Bytes EnterpriseGetAnswer(const std::string& name, const Bytes& value, std::uint8_t status = 0)
{
    return ComPacket(
        Cat({ { 0xF0, 0xF0, 0xF0, 0xF2 }, BytesAtom(name), value, { 0xF3, 0xF1, 0xF1, 0xF1 }, StatusList(status) }));
}

inline Bytes AuthenticateAnswer(bool granted)
{
    return ComPacket(Cat({ { 0xF0, static_cast<std::uint8_t>(granted ? 1 : 0), 0xF1 }, StatusList(0) }));
}

inline Bytes EndOfSessionAnswer()
{
    return ComPacket({ 0xFA });
}

// A level 0 discovery answer: the 48-byte header, then the descriptors.
inline Bytes Discovery(const std::vector<Bytes>& descriptors)
{
    Bytes out(48, 0);
    for (const auto& d : descriptors) {
        out.insert(out.end(), d.begin(), d.end());
    }
    Put32(out, 0, static_cast<std::uint32_t>(out.size() - 4));
    return out;
}

inline Bytes Descriptor(std::uint16_t code, std::uint8_t version, Bytes data)
{
    Bytes out { static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), version,
                static_cast<std::uint8_t>(data.size()) };
    out.reserve(out.size() + data.size());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes TperDescriptor()
{
    return Descriptor(0x0001, 0x10, Bytes(12, 0));
}
inline Bytes LockingDescriptor(std::uint8_t flags)
{
    Bytes data(12, 0);
    data[0] = flags;
    return Descriptor(0x0002, 0x10, data);
}
// An SSC descriptor with its base ComID.
inline Bytes SscDescriptor(std::uint16_t code, std::uint16_t comId, std::uint8_t version = 0x10)
{
    Bytes data(16, 0);
    data[0] = static_cast<std::uint8_t>(comId >> 8);
    data[1] = static_cast<std::uint8_t>(comId);
    data[2] = 0x00;
    data[3] = 0x01;
    return Descriptor(code, version, data);
}
inline Bytes BlockSidDescriptor(std::uint8_t flags)
{
    Bytes data(12, 0);
    data[0] = flags;
    return Descriptor(0x0402, 0x10, data);
}
// Supported Data Removal Mechanism: mechanism bits, time-format bits and six times.
inline Bytes DataRemovalDescriptor(std::uint8_t mechanisms, std::uint8_t formats, std::array<std::uint16_t, 6> times)
{
    Bytes data(32, 0);
    data[2] = mechanisms;
    data[3] = formats;
    for (std::size_t i = 0; i < times.size(); ++i) {
        data[4 + 2 * i] = static_cast<std::uint8_t>(times[i] >> 8);
        data[5 + 2 * i] = static_cast<std::uint8_t>(times[i]);
    }
    return Descriptor(0x0404, 0x10, data);
}

struct Sent {
    std::uint8_t protocol = 0;
    std::uint16_t protocolSpecific = 0;
    Bytes bytes;

    // The Data SubPacket's payload.
    Bytes Payload() const
    {
        const std::uint32_t length = Get32(bytes, 52);
        return Bytes(bytes.begin() + 56, bytes.begin() + 56 + std::min<std::size_t>(length, bytes.size() - 56));
    }
    bool IsEndOfSession() const { return Payload() == Bytes { 0xFA }; }
    bool Contains(const Bytes& part) const
    {
        const Bytes p = Payload();
        return std::search(p.begin(), p.end(), part.begin(), part.end()) != p.end();
    }
};

struct Answer {
    ErrorCode result = ErrorCode::Success;
    Bytes bytes;
};

class ScriptedCarrier : public Opal::ISecurityCarrier {
public:
    explicit ScriptedCarrier(std::vector<Bytes> answers = {}, std::int32_t commandSet = 1)
        : m_commandSet(commandSet)
    {
        for (auto& a : answers) {
            script.push_back({ ErrorCode::Success, std::move(a) });
        }
    }

    ErrorCode SecuritySend(std::uint8_t protocol, std::uint16_t specific, void* buffer, std::uint32_t length) override
    {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        sent.push_back({ protocol, specific, Bytes(p, p + length) });
        if (!sendResults.empty()) {
            const ErrorCode r = sendResults.front();
            sendResults.pop_front();
            return r;
        }
        return ErrorCode::Success;
    }

    ErrorCode SecurityReceive(std::uint8_t protocol, std::uint16_t specific, void* buffer,
                              std::uint32_t length) override
    {
        receives.push_back({ protocol, specific, length });
        auto* out = static_cast<std::uint8_t*>(buffer);
        Answer answer;
        if (autoEndSession && !sent.empty() && sent.back().IsEndOfSession() && !endAnswered[sent.size()]) {
            endAnswered[sent.size()] = true;
            answer.bytes = EndOfSessionAnswer();
        } else if (!script.empty()) {
            answer = script.front();
            if (!repeatLast || script.size() > 1) {
                script.pop_front();
            }
        } else {
            return ErrorCode::DeviceError;
        }
        if (answer.result != ErrorCode::Success) {
            return answer.result;
        }
        std::memset(out, 0, length);
        std::memcpy(out, answer.bytes.data(), std::min<std::size_t>(length, answer.bytes.size()));
        return ErrorCode::Success;
    }

    std::string GetName() const override { return "Disk 3"; }
    Common::DataStructs::CommandSet GetCommandSet() const override
    {
        return static_cast<Common::DataStructs::CommandSet>(m_commandSet);
    }
    void Pause(std::chrono::milliseconds duration) override
    {
        ++pauses;
        paused += duration;
    }

    // Commands other than the ends of sessions.
    std::vector<Sent> Calls() const
    {
        std::vector<Sent> calls;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(calls), [](const Sent& s) {
            return !s.IsEndOfSession();
        });
        return calls;
    }
    int EndsOfSession() const
    {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(), [](const Sent& s) {
            return s.IsEndOfSession();
        }));
    }

    struct Receive {
        std::uint8_t protocol;
        std::uint16_t protocolSpecific;
        std::uint32_t length;
    };

    std::deque<Answer> script;
    std::deque<ErrorCode> sendResults;
    std::vector<Sent> sent;
    std::vector<Receive> receives;
    // The drive answers the end of a session with FA without a scripted answer.
    bool autoEndSession = true;
    // The last scripted answer is given again and again.
    bool repeatLast = false;
    int pauses = 0;
    std::chrono::milliseconds paused { 0 };

private:
    std::int32_t m_commandSet;
    std::map<std::size_t, bool> endAnswered;
};

} // namespace OpalTest
