/*
 * Converts between token bytes and a tree of Value nodes. Parse walks the top level and hands each
 * item to ReadValue, which reads an atom directly or recurses through ReadUntil for lists and
 * names. These readers share one position that moves forward as bytes are consumed, and a nullopt
 * from any depth fails the whole parse. Writer goes the other way, appending to one buffer and
 * returning itself so that calls can be chained.
 */
#include "emulator/tcg/TcgToken.h"

#include <cstring>

namespace emu::Tcg {

std::optional<uint64_t> Value::AsUid() const
{
    if (kind == Kind::Uint)
        return uint;
    // Up to eight bytes fit the result. Shorter strings are right-aligned, so 02 05 gives 0x205,
    // and an empty one gives 0.
    if (kind != Kind::Bytes || bytes.size() > 8)
        return std::nullopt;
    uint64_t value = 0;
    for (uint8_t b : bytes)
        value = value << 8 | b;
    return value;
}

bool Value::NameIs(uint64_t number, const char* text) const
{
    if (kind == Kind::Uint)
        return uint == number;
    return kind == Kind::Bytes && text && bytes.size() == std::strlen(text)
        && std::memcmp(bytes.data(), text, bytes.size()) == 0;
}

namespace {

// Reads one atom at `pos` (Core 3.2.2.3.1); advances `pos`. Signed atoms are read as their
// magnitude bytes; no method here takes a negative number.
std::optional<Value> ReadAtom(std::span<const uint8_t> s, size_t& pos)
{
    const uint8_t head = s[pos];
    size_t length = 0;
    bool isBytes = false;
    if (head < 0x80) { // tiny atom
        ++pos;
        Value v;
        v.uint = head & 0x3F;
        return v;
    }
    // The low four bits hold the length: 0xA8 starts an 8-byte string, the form Writer::Uid
    // produces, and 0x82 a two-byte integer.
    if (head < 0xC0) { // short atom
        isBytes = (head & 0x20) != 0;
        length = head & 0x0F;
        pos += 1;
    } else if (head < 0xE0) { // medium atom
        if (pos + 2 > s.size())
            return std::nullopt;
        isBytes = (head & 0x10) != 0;
        // Eleven length bits are split over two bytes: D1 2C means 0x12C, or 300 bytes.
        length = static_cast<size_t>((head & 0x07) << 8 | s[pos + 1]);
        pos += 2;
    } else if (head < 0xE4) { // long atom
        if (pos + 4 > s.size())
            return std::nullopt;
        isBytes = (head & 0x02) != 0;
        length = static_cast<size_t>(s[pos + 1]) << 16 | static_cast<size_t>(s[pos + 2]) << 8 | s[pos + 3];
        pos += 4;
    } else {
        return std::nullopt;
    }
    // The header has been consumed and pos is at most s.size(), so the subtraction cannot wrap.
    // Writing the test as pos + length would lose that guarantee.
    if (length > s.size() - pos)
        return std::nullopt;
    Value v;
    if (isBytes) {
        v.kind = Value::Kind::Bytes;
        v.bytes.assign(s.begin() + static_cast<std::ptrdiff_t>(pos),
                       s.begin() + static_cast<std::ptrdiff_t>(pos + length));
    } else {
        if (length > 8)
            return std::nullopt;
        for (size_t i = 0; i < length; ++i)
            v.uint = v.uint << 8 | s[pos + i];
    }
    pos += length;
    return v;
}

std::optional<Value> ReadValue(std::span<const uint8_t> s, size_t& pos, int depth);

// Expects pos just after the opening token and leaves it just after the closing one. Running out
// of input before the end token is an error, and so is the wrong closing token, because ReadValue
// rejects it.
std::optional<std::vector<Value>> ReadUntil(std::span<const uint8_t> s, size_t& pos, uint8_t end, int depth)
{
    std::vector<Value> items;
    while (pos < s.size()) {
        if (s[pos] == end) {
            ++pos;
            return items;
        }
        auto v = ReadValue(s, pos, depth);
        if (!v)
            return std::nullopt;
        items.push_back(std::move(*v));
    }
    return std::nullopt;
}

std::optional<Value> ReadValue(std::span<const uint8_t> s, size_t& pos, int depth)
{
    // The depth limit bounds the recursion, so a stream made of nothing but opening tokens fails
    // instead of exhausting the stack.
    if (pos >= s.size() || depth > 32)
        return std::nullopt;
    const uint8_t head = s[pos];
    if (head < 0xE4)
        return ReadAtom(s, pos);
    if (head == TokenByte::StartList || head == TokenByte::StartName) {
        ++pos;
        auto items
            = ReadUntil(s, pos, head == TokenByte::StartList ? TokenByte::EndList : TokenByte::EndName, depth + 1);
        if (!items)
            return std::nullopt;
        Value v;
        v.kind = head == TokenByte::StartList ? Value::Kind::List : Value::Kind::Named;
        // A name must hold exactly a name and its value; code that reads items[0] and items[1] of
        // a Named value depends on this.
        if (v.kind == Value::Kind::Named && items->size() != 2)
            return std::nullopt;
        v.items = std::move(*items);
        return v;
    }
    switch (head) {
    case TokenByte::Call:
    case TokenByte::EndOfData:
    case TokenByte::EndOfSession:
    case TokenByte::StartTransaction:
    case TokenByte::EndTransaction:
    case TokenByte::Empty: {
        ++pos;
        Value v;
        v.kind = Value::Kind::Control;
        v.uint = head;
        return v;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// An empty stream, or one of padding only, succeeds with no values; nullopt is kept for malformed
// input.
std::optional<std::vector<Value>> Parse(std::span<const uint8_t> stream)
{
    std::vector<Value> values;
    size_t pos = 0;
    while (pos < stream.size()) {
        if (stream[pos] == TokenByte::Empty) { // padding and empty tokens carry nothing
            ++pos;
            continue;
        }
        auto v = ReadValue(stream, pos, 0);
        if (!v)
            return std::nullopt;
        values.push_back(std::move(*v));
    }
    return values;
}

Writer& Writer::Uint(uint64_t value)
{
    if (value < 0x40) {
        out_.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    size_t length = 1;
    // The bound of 8 also prevents a shift by 64, which would be undefined. The result is the
    // shortest form: 0x3F is written as 3F, 0x40 as 81 40, and 0x1234 as 82 12 34.
    while (length < 8 && (value >> (8 * length)) != 0)
        ++length;
    out_.push_back(static_cast<uint8_t>(0x80 | length));
    for (size_t i = length; i-- > 0;)
        out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
}

Writer& Writer::Bytes(std::span<const uint8_t> bytes)
{
    const size_t n = bytes.size();
    // The shortest header that can hold the size is chosen: 15 bytes give AF, 300 give D1 2C, and
    // 2048 give E2 00 08 00.
    if (n < 16) {
        out_.push_back(static_cast<uint8_t>(0xA0 | n));
    } else if (n < 2048) {
        out_.push_back(static_cast<uint8_t>(0xD0 | (n >> 8)));
        out_.push_back(static_cast<uint8_t>(n));
    } else {
        out_.insert(out_.end(),
                    { 0xE2, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n) });
    }
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

Writer& Writer::Text(const std::string& text)
{
    return Bytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Writer& Writer::Uid(uint64_t uid)
{
    // All eight bytes are written, leading zeros included, because a UID is a fixed-width string
    // and not a number.
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(uid >> (56 - 8 * i));
    return Bytes(bytes);
}

Writer& Writer::Token(uint8_t token)
{
    out_.push_back(token);
    return *this;
}

Writer& Writer::Status(uint8_t status)
{
    return Token(TokenByte::EndOfData).StartList().Uint(status).Uint(0).Uint(0).EndList();
}

// Writes a tree back by recursion. Integers get their shortest form, so the output can differ in
// bytes from the stream that was parsed while meaning the same.
Writer& Writer::Value(const Tcg::Value& value)
{
    switch (value.kind) {
    case Tcg::Value::Kind::Uint:
        return Uint(value.uint);
    case Tcg::Value::Kind::Bytes:
        return Bytes(value.bytes);
    case Tcg::Value::Kind::Control:
        return Token(static_cast<uint8_t>(value.uint));
    case Tcg::Value::Kind::List:
        StartList();
        for (const auto& item : value.items)
            Value(item);
        return EndList();
    case Tcg::Value::Kind::Named:
        StartName();
        for (const auto& item : value.items)
            Value(item);
        return EndName();
    }
    return *this;
}

} // namespace emu::Tcg
