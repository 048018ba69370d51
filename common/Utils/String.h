#pragma once

#include <QChar>
#include <QString>

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text, number and hexadecimal helpers. Byte strings are handled byte by byte with the
// C per-byte classification, so bytes of 0x80 and above are never letters, blanks or
// printable; QString functions follow Qt's Unicode rules. Nothing here throws on bad
// input: converters answer the caller's default, empty input gives empty results.
namespace Common::Utils::String {

// Blank, line feed, carriage return, tab, vertical tab and form feed.
inline constexpr std::string_view WhiteSpace = " \n\r\t\v\f";

// --- Tests and cleaning -----------------------------------------------------------

// Pads text with fill to width, the odd surplus going to the right; never cuts.
QString CenterText(const QString& text, int width, QChar fill);
// Drops bytes that are not printable ASCII, then strips blanks, commas and full stops
// at both ends.
void RemoveNonPrintable(std::string& text);
// Drops bytes that are not printable ASCII.
void EraseNonPrintable(std::string& text);
// True when any byte is a letter, punctuation, a blank or a control character.
bool ContainsNonNumeric(const std::string& text);
// True unless the whole text is an optional 0x/0X prefix and at least one hex digit.
bool IsNotHexNumber(const QString& text);
bool StartsWith(std::string_view text, std::string_view prefix);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool EndsWith(const std::string& text, const std::string& suffix);
bool EndsWithIgnoreCase(const std::string& text, const std::string& suffix);
// An empty part is contained in every text.
bool ContainsIgnoreCase(const std::string& text, const std::string& part);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);
bool QContainsIgnoreCase(const QString& text, const QString& part);
bool QEqualsIgnoreCase(const QString& a, const QString& b);
std::string ToLower(std::string text);
std::string ToUpper(std::string text);
// "true" or "false".
std::string BoolToString(bool value);

// --- Trimming, splitting, cutting and replacing (a set is a string of bytes) ---------

std::string TrimLeft(const std::string& text, std::string_view set);
std::string TrimRight(const std::string& text, std::string_view set);
std::string Trim(const std::string& text, std::string_view set);
// In place: keeps the part from the first to the last byte that is not in set.
void Strip(std::string& text, std::string_view set);
std::string RemoveCharacters(const std::string& text, std::string_view set);
// Keeps empty pieces: there is always one piece more than delimiters.
std::vector<std::string> Split(const std::string& text, char delimiter);
// Cuts at every byte of delimiters, strips each piece of stripSet (when not empty) and
// drops the pieces that are then empty.
std::vector<std::string> SplitAny(const std::string& text, std::string_view delimiters, std::string_view stripSet);
// SplitAny with one delimiter and no stripping: empty pieces are dropped.
std::vector<std::string> SplitOnChar(const std::string& text, char delimiter);
// Head before the first delimiter, tail from it on, both stripped of the delimiter and
// blanks. False, with both emptied, when there is no delimiter.
bool SplitAtFirst(const std::string& text, char delimiter, std::string& head, std::string& tail);
// Pieces joined with separator between neighbours.
std::string Join(const std::vector<std::string>& pieces, const std::string& separator);
// Replaces placeholder by value; for a "{name}" placeholder also "{name:N}", which
// inserts the value cut to N bytes.
std::string ReplacePlaceholders(const std::string& templ, const std::string& placeholder, const std::string& value);
// Breaks text at blanks into lines of about width bytes; long words are never cut.
std::vector<std::string> WordWrap(const std::string& text, int width);
// First width bytes; with ellipsis, texts longer than 5 bytes and than width end in "...".
std::string Truncate(const std::string& text, int width, bool ellipsis);
// Truncate counted in UTF-16 characters.
QString QTruncate(const QString& text, int width, bool ellipsis);
QString HtmlToPlainText(const QString& html);

// --- Numbers to text ------------------------------------------------------------------

// Fixed point with exactly decimals digits after the point.
std::string FormatDouble(double value, int decimals);
// Decimal when high is 0, else "0X" with the upper-case hex digits of high:low.
std::string UInt128ToString(std::uint64_t low, std::uint64_t high);
// "0x" and upper-case hex digits, padded to an even count: 5 gives 0x05.
QString NumberToHex(std::uint64_t value);
QString NumberToHex(std::uint32_t value);
// Other integer types (int, uint16_t, ...) would be ambiguous between the two above.
template <std::integral T>
requires(!std::same_as<T, std::uint64_t> && !std::same_as<T, std::uint32_t>) QString NumberToHex(T value)
{
    return NumberToHex(static_cast<std::uint64_t>(value));
}
QString ByteToHex(std::uint8_t value);
// Empty for no bytes, else "0x" and two upper-case digits per byte.
QString BytesToHex(const std::vector<std::uint8_t>& bytes);
// Empty unless IsNotHexNumber is false; an odd digit count gets a leading 0.
std::vector<std::uint8_t> HexToBytes(const QString& text);
// The count, or "99+"-style text when it is above cap; compared at full 64-bit width.
std::string CappedCount(std::uint64_t count, std::uint64_t cap);
// Steps of 1000 up to TB: "512 B", "1.50 KB".
std::string FormatByteSize(std::uint64_t bytes);

// --- Text to numbers: empty, unreadable or out-of-range text gives defaultValue ------

std::int32_t ToInt(const std::string& text, std::int32_t defaultValue, int base = 10);
std::int64_t ToLongLong(const std::string& text, std::int64_t defaultValue, int base = 10);
// The low 16 bits of an unsigned 32-bit reading, without a further range test.
std::uint16_t ToUShort(const std::string& text, std::uint16_t defaultValue, int base = 10);
std::uint32_t ToULong(const std::string& text, std::uint32_t defaultValue, int base = 10);
std::uint64_t ToULongLong(const std::string& text, std::uint64_t defaultValue, int base = 10);
double ToDouble(const std::string& text, double defaultValue);
// "16 GB" to bytes (steps of 1024), "2.4 GHz" to hertz (steps of 1000); 0 when empty.
std::uint64_t ParseSizeText(const std::string& text);

// --- Identifiers -------------------------------------------------------------------------

// 32 or more hex digits in the 8-4-4-4-12 form, upper-cased; empty when shorter than 32.
QString FormatAsUuid(const QString& hex);

} // namespace Common::Utils::String
