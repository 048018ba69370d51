#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Opal {

// An 8-byte TCG object or method identifier (TCG Storage Architecture Core 5.1.3.73).
// The bytes are kept in wire order, so the array is what goes on the wire after A8.
struct Uid {
    std::array<std::uint8_t, 8> Bytes {};

    static constexpr Uid FromNumber(std::uint64_t value)
    {
        Uid uid;
        for (int i = 7; i >= 0; --i) {
            uid.Bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
            value >>= 8;
        }
        return uid;
    }

    constexpr std::uint64_t ToNumber() const
    {
        std::uint64_t value = 0;
        for (const auto byte : Bytes) {
            value = value << 8 | byte;
        }
        return value;
    }

    friend constexpr bool operator==(const Uid&, const Uid&) = default;
};

// Published identifiers of the Core, Opal and Enterprise SSC specifications.
namespace Uids {
inline constexpr Uid SessionManager = Uid::FromNumber(0x00000000000000FF);
inline constexpr Uid ThisSp = Uid::FromNumber(0x0000000000000001);
inline constexpr Uid AdminSp = Uid::FromNumber(0x0000020500000001);
// Also the Locking SP's row in the Admin SP's SP table.
inline constexpr Uid LockingSp = Uid::FromNumber(0x0000020500000002);
inline constexpr Uid EnterpriseLockingSp = Uid::FromNumber(0x0000020500010001);
inline constexpr Uid SidAuthority = Uid::FromNumber(0x0000000900000006);
inline constexpr Uid PsidAuthority = Uid::FromNumber(0x000000090001FF01);
inline constexpr Uid EraseMasterAuthority = Uid::FromNumber(0x0000000900008401);
inline constexpr Uid CPinMsid = Uid::FromNumber(0x0000000B00008402);
inline constexpr Uid LockingInfoTable = Uid::FromNumber(0x0000080100000000);
inline constexpr Uid LockingInfoRow = Uid::FromNumber(0x0000080100000001);
inline constexpr Uid DataRemovalMechanismRow = Uid::FromNumber(0x0000110100000001);

inline constexpr Uid StartSessionMethod = Uid::FromNumber(0x000000000000FF02);
inline constexpr Uid AuthenticateMethodEnterprise = Uid::FromNumber(0x000000060000000C);
inline constexpr Uid AuthenticateMethod = Uid::FromNumber(0x000000060000001C);
inline constexpr Uid GetMethodEnterprise = Uid::FromNumber(0x0000000600000006);
inline constexpr Uid GetMethod = Uid::FromNumber(0x0000000600000016);
inline constexpr Uid SetMethodEnterprise = Uid::FromNumber(0x0000000600000007);
inline constexpr Uid SetMethod = Uid::FromNumber(0x0000000600000017);
inline constexpr Uid ActivateMethod = Uid::FromNumber(0x0000000600000203);
inline constexpr Uid RevertMethod = Uid::FromNumber(0x0000000600000202);
inline constexpr Uid RevertSpMethod = Uid::FromNumber(0x0000000600000011);
inline constexpr Uid EraseMethod = Uid::FromNumber(0x0000000600000803);

// The Enterprise Locking table row of band n (Band0 is row 1); the row number has
// 11 bits, so bands beyond 2046 wrap.
constexpr Uid EnterpriseBandRow(std::uint16_t band)
{
    return Uid::FromNumber(0x0000080200000000 | ((static_cast<std::uint32_t>(band) + 1) & 0x7FF));
}
} // namespace Uids

} // namespace Opal
