#pragma once

#include <cstdint>

namespace Opal {

// Token bytes of the TCG token stream (TCG Storage Architecture Core 3.2.2). Control
// tokens are sent as they are; the atom values name the kinds that
// Response::GetTokenType reports.
enum class Token : std::uint8_t {
    TinyUnsigned = 0x00,
    TinySigned = 0x40,
    ShortUnsigned = 0x80,
    ShortSigned = 0x90,
    ShortBytes = 0xA0,
    MediumUnsigned = 0xC0,
    MediumSigned = 0xC8,
    MediumBytes = 0xD0,
    LongUnsigned = 0xE0,
    LongSigned = 0xE1,
    LongBytes = 0xE2,
    StartList = 0xF0,
    EndList = 0xF1,
    StartName = 0xF2,
    EndName = 0xF3,
    Call = 0xF8,
    EndOfData = 0xF9,
    EndOfSession = 0xFA,
    EmptyAtom = 0xFF,
};

// A tiny unsigned atom (0..63): column and parameter numbers and booleans.
constexpr Token Tiny(std::uint8_t value)
{
    return static_cast<Token>(value & 0x3F);
}

} // namespace Opal
