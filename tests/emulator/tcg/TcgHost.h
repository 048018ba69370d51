/*
 * Plays the host side of a TCG session in tests: static helpers encode tokens, and the object
 * wraps them in a ComPacket, hands it to a transport callback and parses what comes back.
 * StartSession, Call and EndSession build one payload each and pass it to Exchange, which stamps
 * it with the ComID and the two session numbers held here. Those numbers come from the answer to
 * StartSession, so it has to succeed before Call, GetColumn or SetColumns can work in a session.
 * Calls report the method status, -1 for an answer without one and -2 when the exchange itself
 * failed.
 */
#pragma once

#include "emulator/tcg/TcgToken.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A small TCG host for tests: builds ComPackets and token streams byte by byte, as the
// Core specification lays them out, and sends them through whatever transport the test
// gives it (ATA trusted commands, SCSI security protocol, NVMe, the Windows calls).
namespace emu::test {

class TcgHost {
public:
    // protocol, ComID, buffer; send = true for IF-SEND. Returns false when the transport failed.
    using Transport = std::function<bool(uint8_t, uint16_t, std::vector<uint8_t>&, bool)>;

    // UIDs are kept as plain numbers and must be encoded with Uid(), which writes eight bytes
    // whatever the value: kSmUid goes out as A8, seven zero bytes and FF. U() would shorten it to
    // the integer 81 FF.
    static constexpr uint64_t kSmUid = 0xFF;
    static constexpr uint64_t kAdminSp = 0x0000020500000001ull;
    static constexpr uint64_t kLockingSp = 0x0000020500000002ull;
    static constexpr uint64_t kEnterpriseLockingSp = 0x0000020500010001ull;
    static constexpr uint64_t kSid = 0x0000000900000006ull;
    static constexpr uint64_t kPsid = 0x000000090001FF01ull;
    static constexpr uint64_t kAdmin1 = 0x0000000900010001ull;
    static constexpr uint64_t kBandMaster0 = 0x0000000900008001ull;
    static constexpr uint64_t kEraseMaster = 0x0000000900008401ull;
    static constexpr uint64_t kCPinSid = 0x0000000B00000001ull;
    static constexpr uint64_t kCPinMsid = 0x0000000B00008402ull;
    static constexpr uint64_t kCPinBandMaster0 = 0x0000000B00008001ull;
    static constexpr uint64_t kGlobalRange = 0x0000080200000001ull;
    static constexpr uint64_t kRange1 = 0x0000080200030001ull;
    static constexpr uint64_t kLockingInfo = 0x0000080100000001ull;
    static constexpr uint64_t kDataRemoval = 0x0000110100000001ull;
    static constexpr uint64_t kThisSp = 0x01;
    // Opal and Enterprise have separate UIDs for Get, Set and Authenticate. GetColumn and
    // SetColumns default to kGet and kSet, so a caller that uses column names must also pass the
    // Enterprise method.
    static constexpr uint64_t kGet = 0x0000000600000016ull;
    static constexpr uint64_t kSet = 0x0000000600000017ull;
    static constexpr uint64_t kAuthenticate = 0x000000060000001Cull;
    static constexpr uint64_t kEnterpriseGet = 0x0000000600000006ull;
    static constexpr uint64_t kEnterpriseSet = 0x0000000600000007ull;
    static constexpr uint64_t kEnterpriseAuthenticate = 0x000000060000000Cull;
    static constexpr uint64_t kRevert = 0x0000000600000202ull;
    static constexpr uint64_t kActivate = 0x0000000600000203ull;
    static constexpr uint64_t kRevertSp = 0x0000000600000011ull;
    static constexpr uint64_t kErase = 0x0000000600000803ull;

    // Token bytes.
    static std::vector<uint8_t> U(uint64_t v)
    {
        // Values below 64 are their own token. Larger ones get the header 0x80 | n and then n
        // big-endian bytes without leading zeros: 105 gives 81 69, 60000 gives 82 EA 60.
        if (v < 64)
            return { static_cast<uint8_t>(v) };
        std::vector<uint8_t> out;
        int n = 1;
        // The n < 8 test has to come first, since shifting a 64-bit value by 64 is undefined.
        while (n < 8 && (v >> (8 * n)) != 0)
            ++n;
        out.push_back(static_cast<uint8_t>(0x80 | n));
        for (int i = n - 1; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return out;
    }
    static std::vector<uint8_t> B(const std::string& text)
    {
        std::vector<uint8_t> out;
        // Up to 15 bytes fit the length nibble of a short atom: "PIN" starts with A3 and an empty
        // text is a lone A0. From 16 bytes on the header has two bytes with an 11-bit length, so
        // the text may be at most 2047 bytes long.
        if (text.size() < 16)
            out.push_back(static_cast<uint8_t>(0xA0 | text.size()));
        else
            out = { static_cast<uint8_t>(0xD0 | (text.size() >> 8)), static_cast<uint8_t>(text.size()) };
        out.insert(out.end(), text.begin(), text.end());
        return out;
    }
    static std::vector<uint8_t> Uid(uint64_t uid)
    {
        std::vector<uint8_t> out { 0xA8 };
        for (int i = 7; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(uid >> (8 * i)));
        return out;
    }
    static std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
    {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    static std::vector<uint8_t> Name(std::vector<uint8_t> name, std::vector<uint8_t> value)
    {
        // Name and value must be encoded tokens already; they are placed between the brackets
        // unchecked.
        return Cat({ { 0xF2 }, name, value, { 0xF3 } });
    }
    static std::vector<uint8_t> List(std::vector<uint8_t> inner) { return Cat({ { 0xF0 }, inner, { 0xF1 } }); }

    TcgHost(Transport transport, uint16_t comId)
        : transport_(std::move(transport))
        , comId_(comId)
    {
    }

    std::vector<uint8_t> Discovery(size_t length = 2048)
    {
        std::vector<uint8_t> buffer(length, 0);
        // Discovery is read on ComID 0x0001 instead of comId_, with no send before it. A failed
        // transport marks the test as failed, but the buffer is returned all the same.
        EXPECT_TRUE(transport_(0x01, 0x0001, buffer, false));
        return buffer;
    }

    // One exchange: a ComPacket with `payload` out, the answer's first subpacket's tokens back.
    std::optional<std::vector<Tcg::Value>> Exchange(const std::vector<uint8_t>& payload)
    {
        // The payload is padded to a multiple of four behind 56 header bytes (20 ComPacket, 24
        // packet, 12 subpacket). Five payload bytes give padded = 8 and a packet of 64.
        const size_t padded = (payload.size() + 3) / 4 * 4;
        std::vector<uint8_t> packet(56 + padded, 0);
        auto put = [&packet](size_t offset, uint32_t v, size_t width) {
            for (size_t i = 0; i < width; ++i)
                packet[offset + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
        };
        put(4, comId_, 2);
        // Each length counts what follows its own header. With five payload bytes the ComPacket
        // length is 44 and the packet length 20, both with padding, while the subpacket length at
        // offset 52 is the bare 5.
        put(16, static_cast<uint32_t>(36 + padded), 4);
        put(20, tsn_, 4);
        put(24, hsn_, 4);
        put(40, static_cast<uint32_t>(12 + padded), 4);
        put(52, static_cast<uint32_t>(payload.size()), 4);
        std::copy(payload.begin(), payload.end(), packet.begin() + 56);
        // The transfer is filled with zeros to whole 512-byte blocks; the lengths above were
        // written before and don't count this tail.
        packet.resize((packet.size() + 511) / 512 * 512, 0);
        if (!transport_(0x01, comId_, packet, true))
            return std::nullopt;
        std::vector<uint8_t> answer(4096, 0);
        if (!transport_(0x01, comId_, answer, false))
            return std::nullopt;
        auto get = [&answer](size_t offset) {
            return uint32_t(answer[offset]) << 24 | uint32_t(answer[offset + 1]) << 16
                | uint32_t(answer[offset + 2]) << 8 | answer[offset + 3];
        };
        // A ComPacket without content is a valid answer, so it gives an empty token list and not
        // nullopt. StatusOf then turns it into -1.
        if (get(16) == 0)
            return std::vector<Tcg::Value> {};
        // Only the subpacket's own length is parsed, so padding is not taken for tokens.
        const uint32_t length = get(52);
        if (56 + length > answer.size())
            return std::nullopt;
        return Tcg::Parse(std::span(answer).subspan(56, length));
    }

    // The method status at the end of an answer, -1 when there is none.
    static int StatusOf(const std::vector<Tcg::Value>& tokens)
    {
        // The status is the first item of the list right behind EndOfData. Writing the bound as i
        // + 1 keeps an empty answer from wrapping size() - 1.
        for (size_t i = 0; i + 1 < tokens.size(); ++i)
            if (tokens[i].IsControl(Tcg::TokenByte::EndOfData) && tokens[i + 1].IsList()
                && !tokens[i + 1].items.empty())
                return static_cast<int>(tokens[i + 1].items[0].uint);
        return -1;
    }

    // StartSession; the status (0 on success, when the session numbers are taken over).
    int StartSession(uint64_t sp, std::optional<uint64_t> authority = std::nullopt, const std::string& pin = {},
                     bool enterpriseNames = false)
    {
        std::vector<uint8_t> params = Cat({ U(105), Uid(sp), U(1) });
        // Optional parameters follow the three positional ones as named values, keyed by number
        // or, for Enterprise, by text. The pin is sent only together with an authority.
        if (authority) {
            params = Cat({ params, Name(enterpriseNames ? B("HostChallenge") : U(0), B(pin)),
                           Name(enterpriseNames ? B("HostSigningAuthority") : U(3), Uid(*authority)) });
        }
        params = Cat({ params, Name(enterpriseNames ? B("SessionTimeout") : U(5), U(60000)) });
        // StartSession itself travels outside a session, so both numbers are cleared first. After
        // a failed start they stay 0 and no old session is reused.
        tsn_ = hsn_ = 0;
        const auto answer
            = Exchange(Cat({ { 0xF8 }, Uid(kSmUid), Uid(0xFF02), List(params), { 0xF9 }, List({ 0, 0, 0 }) }));
        if (!answer)
            return -2;
        const int status = StatusOf(*answer);
        // The answer is itself a method call: call token, two UIDs, then the parameter list at
        // index 3, with the host's number before the TPer's.
        if (status == 0 && answer->size() > 3 && (*answer)[3].IsList() && (*answer)[3].items.size() >= 2) {
            hsn_ = static_cast<uint32_t>((*answer)[3].items[0].uint);
            tsn_ = static_cast<uint32_t>((*answer)[3].items[1].uint);
        }
        return status;
    }

    // A method in the open session: status, and the result list's items.
    int Call(uint64_t object, uint64_t method, const std::vector<uint8_t>& params,
             std::vector<Tcg::Value>* results = nullptr)
    {
        const auto answer
            = Exchange(Cat({ { 0xF8 }, Uid(object), Uid(method), List(params), { 0xF9 }, List({ 0, 0, 0 }) }));
        if (!answer)
            return -2;
        // The caller's vector is left untouched when the answer doesn't begin with a list. It may
        // be filled even if the status is an error, so check the status first.
        if (results && !answer->empty() && (*answer)[0].IsList())
            *results = (*answer)[0].items;
        return StatusOf(*answer);
    }

    void EndSession()
    {
        // The answer is ignored and the numbers are cleared even when the transport failed.
        Exchange({ 0xFA });
        tsn_ = hsn_ = 0;
    }

    // Get of one column; Opal numbers the column, Enterprise names it.
    std::optional<Tcg::Value> GetColumn(uint64_t object, uint32_t column, const char* name = nullptr,
                                        uint64_t method = kGet, int* status = nullptr)
    {
        // The same column serves as start and end, so the returned row holds a single cell.
        const auto c = name ? B(name) : U(column);
        const auto cells
            = List(Cat({ Name(name ? B("startColumn") : U(3), c), Name(name ? B("endColumn") : U(4), c) }));
        std::vector<Tcg::Value> results;
        const int s = Call(object, method, cells, &results);
        if (status)
            *status = s;
        // The expected nesting is a row list holding one named pair, whose items are name and
        // value. Other shapes give nullopt, while *status has been set already.
        if (s != 0 || results.empty() || !results[0].IsList() || results[0].items.empty()
            || !results[0].items[0].IsNamed())
            return std::nullopt;
        return results[0].items[0].items[1];
    }

    int SetColumns(uint64_t object, const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>& cells,
                   uint64_t method = kSet, bool enterpriseNames = false)
    {
        // Columns and values arrive encoded. They become one list of named pairs, which is the
        // value of parameter 1 or "Values".
        std::vector<uint8_t> values;
        for (const auto& [column, value] : cells)
            values = Cat({ values, Name(column, value) });
        return Call(object, method, Name(enterpriseNames ? B("Values") : U(1), List(values)));
    }

    uint32_t Tsn() const { return tsn_; }

private:
    Transport transport_;
    uint16_t comId_;
    // Both are 0 while no session is open and go into the packet header of each exchange.
    uint32_t tsn_ = 0;
    uint32_t hsn_ = 0;
};

} // namespace emu::test
