#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The TCG token stream (TCG Storage Architecture Core 3.2.2): atoms, lists, names and
// control tokens, parsed into a small tree and written back.
namespace emu::Tcg {

namespace TokenByte {
constexpr uint8_t StartList = 0xF0;
constexpr uint8_t EndList = 0xF1;
constexpr uint8_t StartName = 0xF2;
constexpr uint8_t EndName = 0xF3;
constexpr uint8_t Call = 0xF8;
constexpr uint8_t EndOfData = 0xF9;
constexpr uint8_t EndOfSession = 0xFA;
constexpr uint8_t StartTransaction = 0xFB;
constexpr uint8_t EndTransaction = 0xFC;
constexpr uint8_t Empty = 0xFF;
} // namespace TokenByte

struct Value {
    enum class Kind { Uint, Bytes, List, Named, Control };
    Kind kind = Kind::Uint;
    uint64_t uint = 0;          // Uint; the token byte for Control
    std::vector<uint8_t> bytes; // Bytes
    std::vector<Value> items;   // List; Named: {name, value}

    bool IsUint() const { return kind == Kind::Uint; }
    bool IsBytes() const { return kind == Kind::Bytes; }
    bool IsList() const { return kind == Kind::List; }
    bool IsNamed() const { return kind == Kind::Named && items.size() == 2; }
    bool IsControl(uint8_t token) const { return kind == Kind::Control && uint == token; }
    // Bytes read as a big-endian number (UIDs), or the number itself.
    std::optional<uint64_t> AsUid() const;
    // A name written as a number or as a byte string of text.
    bool NameIs(uint64_t number, const char* text) const;
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

// The whole stream as a sequence of top-level values; nullopt on a malformed stream
// (an atom running past the end, unbalanced lists or names, a reserved token).
std::optional<std::vector<Value>> Parse(std::span<const uint8_t> stream);

class Writer {
public:
    Writer& Uint(uint64_t value);
    Writer& Bytes(std::span<const uint8_t> bytes);
    Writer& Text(const std::string& text);
    Writer& Uid(uint64_t uid);
    Writer& Token(uint8_t token);
    Writer& StartList() { return Token(TokenByte::StartList); }
    Writer& EndList() { return Token(TokenByte::EndList); }
    Writer& StartName() { return Token(TokenByte::StartName); }
    Writer& EndName() { return Token(TokenByte::EndName); }
    // The method status list that ends every method's answer: F9 F0 status 00 00 F1.
    Writer& Status(uint8_t status);
    Writer& Value(const Tcg::Value& value);
    const std::vector<uint8_t>& Data() const { return out_; }

private:
    std::vector<uint8_t> out_;
};

} // namespace emu::Tcg
