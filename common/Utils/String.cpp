#include "common/Utils/String.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace Common::Utils::String {

namespace {

// The classification of the C locale, whatever locale Qt installed: bytes of 0x80 and
// above never count as letters, blanks or printable.
constexpr bool IsAscii(unsigned char c)
{
    return c < 0x80;
}
constexpr bool IsPrint(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}
constexpr bool IsUpperAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}
constexpr bool IsLowerAscii(unsigned char c)
{
    return c >= 'a' && c <= 'z';
}
constexpr bool IsAlpha(unsigned char c)
{
    return IsUpperAscii(c) || IsLowerAscii(c);
}
constexpr bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
constexpr bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t';
}
constexpr bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}
constexpr bool IsPunct(unsigned char c)
{
    return IsPrint(c) && c != ' ' && !IsAlpha(c) && !IsDigit(c);
}

constexpr char UpperByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return IsLowerAscii(b) ? static_cast<char>(b - 'a' + 'A') : c;
}

constexpr char LowerByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return IsUpperAscii(b) ? static_cast<char>(b - 'A' + 'a') : c;
}

bool EqualUpper(char a, char b)
{
    return UpperByte(a) == UpperByte(b);
}

bool IsNonPrintable(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return !IsAscii(b) || !IsPrint(b);
}

constexpr std::string_view StripOnCleanup = " ,.";

// Value of one hexadecimal digit already checked by IsNotHexNumber.
constexpr int HexValue(char c)
{
    return IsDigit(static_cast<unsigned char>(c)) ? c - '0' : LowerByte(c) - 'a' + 10;
}

// Hex digits of value, upper-case, without leading zeros ("0" for zero).
std::string HexDigits(std::uint64_t value)
{
    char buffer[17];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string digits(buffer, result.ptr);
    for (char& c : digits)
        c = UpperByte(c);
    return digits;
}

// Runs one strto* conversion under the common rule: empty text, nothing converted or a
// range error give the default.
template <typename Result, typename Conversion>
bool Convert(const std::string& text, Result& out, Conversion convert)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    // An invalid base leaves the end pointer untouched, so it must start at the text.
    char* end = const_cast<char*>(begin);
    errno = 0;
    const auto value = convert(begin, &end);
    if (end == begin || errno == ERANGE || errno == EINVAL)
        return false;
    out = value;
    return true;
}

// Number texts always use the full stop, whatever locale the application set.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

// --- Tests and cleaning -----------------------------------------------------------

QString CenterText(const QString& text, int width, QChar fill)
{
    const qsizetype length = text.length();
    if (length >= width)
        return text;
    const qsizetype surplus = width - length;
    const qsizetype left = surplus / 2;
    return QString(left, fill) + text + QString(surplus - left, fill);
}

void RemoveNonPrintable(std::string& text)
{
    EraseNonPrintable(text);
    Strip(text, StripOnCleanup);
}

void EraseNonPrintable(std::string& text)
{
    text.erase(std::remove_if(text.begin(), text.end(), IsNonPrintable), text.end());
}

bool ContainsNonNumeric(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return IsAscii(b) && (IsAlpha(b) || IsPunct(b) || IsBlank(b) || IsControl(b));
    });
}

bool IsNotHexNumber(const QString& text)
{
    // Anchored at the very end, so a trailing line feed does not pass as a number.
    static const QString pattern = QRegularExpression::anchoredPattern(QStringLiteral("(?:0[xX])?[0-9a-fA-F]+"));
    const QRegularExpression hex(pattern);
    return !hex.match(text).hasMatch();
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), EqualUpper);
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool EndsWithIgnoreCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size()
        && std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      EqualUpper);
}

bool ContainsIgnoreCase(const std::string& text, const std::string& part)
{
    if (part.empty())
        return true;
    return std::search(text.begin(), text.end(), part.begin(), part.end(), EqualUpper) != text.end();
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerByte(x) == LowerByte(y);
           });
}

bool QContainsIgnoreCase(const QString& text, const QString& part)
{
    return text.contains(part, Qt::CaseInsensitive);
}

bool QEqualsIgnoreCase(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

std::string ToLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), LowerByte);
    return text;
}

std::string ToUpper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), UpperByte);
    return text;
}

std::string BoolToString(bool value)
{
    return value ? "true" : "false";
}

// --- Trimming, splitting, cutting and replacing ----------------------------------------

std::string TrimLeft(const std::string& text, std::string_view set)
{
    const auto first = text.find_first_not_of(set);
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string TrimRight(const std::string& text, std::string_view set)
{
    const auto last = text.find_last_not_of(set);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string Trim(const std::string& text, std::string_view set)
{
    return TrimRight(TrimLeft(text, set), set);
}

void Strip(std::string& text, std::string_view set)
{
    const auto first = text.find_first_not_of(set);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    const auto last = text.find_last_not_of(set);
    text = text.substr(first, last - first + 1);
}

std::string RemoveCharacters(const std::string& text, std::string_view set)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (set.find(c) == std::string_view::npos)
            result.push_back(c);
    }
    return result;
}

std::vector<std::string> Split(const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(delimiter, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::vector<std::string> SplitAny(const std::string& text, std::string_view delimiters, std::string_view stripSet)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find_first_of(delimiters, start);
        std::string piece = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!stripSet.empty())
            Strip(piece, stripSet);
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

std::vector<std::string> SplitOnChar(const std::string& text, char delimiter)
{
    return SplitAny(text, std::string_view(&delimiter, 1), {});
}

bool SplitAtFirst(const std::string& text, char delimiter, std::string& head, std::string& tail)
{
    const auto at = text.find(delimiter);
    if (at == std::string::npos) {
        head.clear();
        tail.clear();
        return false;
    }
    head = text.substr(0, at);
    tail = text.substr(at);
    const char stripSet[] = { delimiter, ' ' };
    Strip(head, std::string_view(stripSet, 2));
    Strip(tail, std::string_view(stripSet, 2));
    return true;
}

std::string Join(const std::vector<std::string>& pieces, const std::string& separator)
{
    std::string result;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            result += separator;
        result += pieces[i];
    }
    return result;
}

std::string ReplacePlaceholders(const std::string& templ, const std::string& placeholder, const std::string& value)
{
    std::string text = templ;
    if (placeholder.empty())
        return text;

    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);

    if (placeholder.size() < 2 || placeholder.front() != '{' || placeholder.back() != '}')
        return text;

    // "{name:N}" inserts the value cut to N bytes.
    std::string opening = placeholder;
    opening.back() = ':';
    for (auto at = text.find(opening); at != std::string::npos;) {
        const std::size_t widthStart = at + opening.size();
        const auto close = text.find('}', widthStart);
        if (close == std::string::npos || close == widthStart) {
            at = text.find(opening, widthStart);
            continue;
        }
        const std::int64_t width = ToLongLong(text.substr(widthStart, close - widthStart), 0, 10);
        // Drop the colon and the width: the bare placeholder now stands at `at`.
        text.erase(widthStart - 1, close - (widthStart - 1));
        if (width == 0) {
            at = text.find(opening, at + placeholder.size());
            continue;
        }
        const std::string inserted = width > 0 && value.size() > static_cast<std::uint64_t>(width)
            ? value.substr(0, static_cast<std::size_t>(width))
            : value;
        text.replace(at, placeholder.size(), inserted);
        at = text.find(opening, at + inserted.size());
    }
    return text;
}

std::vector<std::string> WordWrap(const std::string& text, int width)
{
    std::string wrapped = text;
    int count = 0;
    // Position 0 stands for "no blank": a blank that opens the text is never a break.
    std::size_t lastBlank = 0;
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        const char c = wrapped[i];
        if (c == '\n') {
            count = 0;
            lastBlank = 0;
        } else if (count < width) {
            if (c == ' ')
                lastBlank = i;
            ++count;
        } else {
            if (lastBlank != 0) {
                wrapped[lastBlank] = '\n';
                count = static_cast<int>(i - lastBlank);
            } else {
                count = 0;
            }
            lastBlank = 0;
        }
    }
    return Split(wrapped, '\n');
}

// The first bytes of a UTF-8 text, at most count, never half a character.
static std::string WholeCharacters(const std::string& text, std::size_t count)
{
    if (count >= text.size())
        return text;
    while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80)
        --count;
    return text.substr(0, count);
}

std::string Truncate(const std::string& text, int width, bool ellipsis)
{
    const std::size_t keep = width > 0 ? static_cast<std::size_t>(width) : 0;
    // Below 3 the ellipsis itself does not fit, so the text is only cut.
    if (ellipsis && width >= 3 && text.size() > 5 && text.size() > keep)
        return WholeCharacters(text, keep - 3) + "...";
    return WholeCharacters(text, keep);
}

QString QTruncate(const QString& text, int width, bool ellipsis)
{
    const qsizetype keep = width > 0 ? width : 0;
    if (ellipsis && width >= 3 && text.size() > 5 && text.size() > keep)
        return text.left(keep - 3) + QStringLiteral("...");
    return text.left(keep);
}

QString HtmlToPlainText(const QString& html)
{
    constexpr auto insensitive = QRegularExpression::CaseInsensitiveOption;
    QString text = html;

    text.remove(QRegularExpression(QStringLiteral("<script[^>]*>[\\s\\S]*?</script>"), insensitive));
    text.remove(QRegularExpression(QStringLiteral("<style[^>]*>[\\s\\S]*?</style>"), insensitive));

    text.replace(QRegularExpression(QStringLiteral("<br\\s*/?>"), insensitive), QStringLiteral("\n"));
    text.replace(QRegularExpression(QStringLiteral("</p\\s*>"), insensitive), QStringLiteral("\n\n"));
    text.replace(QRegularExpression(QStringLiteral("<div[^>]*>"), insensitive), QStringLiteral("\n"));
    text.replace(QRegularExpression(QStringLiteral("<h[1-6][^>]*>"), insensitive), QStringLiteral("\n\n"));
    text.replace(QRegularExpression(QStringLiteral("</h[1-6]>"), insensitive), QStringLiteral("\n\n"));

    text.remove(QRegularExpression(QStringLiteral("<[^>]+>")));

    // Ampersands last, so an escaped entity stays an entity.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.remove(QLatin1Char('\r'));

    text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    text.replace(QRegularExpression(QStringLiteral("\\n{3,}")), QStringLiteral("\n\n"));

    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join(QLatin1Char('\n')).trimmed();
}

// --- Numbers to text ------------------------------------------------------------------

std::string FormatDouble(double value, int decimals)
{
    const int precision = std::max(decimals, 0);
    // Room for the 309 integer digits of the largest double, a sign and the point.
    std::string buffer(static_cast<std::size_t>(precision) + 320, '\0');
    const auto result
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, precision);
    buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
    return buffer;
}

std::string UInt128ToString(std::uint64_t low, std::uint64_t high)
{
    if (high == 0)
        return std::to_string(low);
    std::string lowDigits = HexDigits(low);
    return "0X" + HexDigits(high) + std::string(16 - lowDigits.size(), '0') + lowDigits;
}

QString NumberToHex(std::uint64_t value)
{
    std::string digits = HexDigits(value);
    if (digits.size() % 2 != 0)
        digits.insert(digits.begin(), '0');
    return QStringLiteral("0x") + QString::fromLatin1(digits);
}

QString NumberToHex(std::uint32_t value)
{
    return NumberToHex(static_cast<std::uint64_t>(value));
}

QString ByteToHex(std::uint8_t value)
{
    return NumberToHex(static_cast<std::uint64_t>(value));
}

QString BytesToHex(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return {};
    static constexpr char digits[] = "0123456789ABCDEF";
    QString text = QStringLiteral("0x");
    text.reserve(2 + 2 * static_cast<qsizetype>(bytes.size()));
    for (std::uint8_t b : bytes) {
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0x0F]);
    }
    return text;
}

std::vector<std::uint8_t> HexToBytes(const QString& text)
{
    if (text.isEmpty() || IsNotHexNumber(text))
        return {};
    QString digits = text;
    if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    if (digits.size() % 2 != 0)
        digits.prepend(QLatin1Char('0'));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(digits.size() / 2));
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int high = HexValue(digits[i].toLatin1());
        const int low = HexValue(digits[i + 1].toLatin1());
        bytes.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
    return bytes;
}

std::string CappedCount(std::uint64_t count, std::uint64_t cap)
{
    if (count <= cap)
        return std::to_string(count);
    const std::size_t width = std::to_string(cap).size();
    return std::string(width - 1, '9') + "+";
}

std::string FormatByteSize(std::uint64_t bytes)
{
    static constexpr const char* units[] = { "B", "KB", "MB", "GB", "TB" };
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (unit + 1 < std::size(units) && value >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    return FormatDouble(value, unit == 0 ? 0 : 2) + " " + units[unit];
}

// --- Text to numbers -------------------------------------------------------------------

std::int32_t ToInt(const std::string& text, std::int32_t defaultValue, int base)
{
    long value = 0;
    if (!Convert(text, value, [base](const char* s, char** end) {
            return std::strtol(s, end, base);
        }))
        return defaultValue;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return defaultValue;
    return static_cast<std::int32_t>(value);
}

std::int64_t ToLongLong(const std::string& text, std::int64_t defaultValue, int base)
{
    long long value = 0;
    if (!Convert(text, value, [base](const char* s, char** end) {
            return std::strtoll(s, end, base);
        }))
        return defaultValue;
    return static_cast<std::int64_t>(value);
}

std::uint16_t ToUShort(const std::string& text, std::uint16_t defaultValue, int base)
{
    const std::uint32_t value = ToULong(text, defaultValue, base);
    return static_cast<std::uint16_t>(value & 0xFFFFu);
}

std::uint32_t ToULong(const std::string& text, std::uint32_t defaultValue, int base)
{
    unsigned long value = 0;
    if (!Convert(text, value, [base](const char* s, char** end) {
            return std::strtoul(s, end, base);
        }))
        return defaultValue;
    if (value > std::numeric_limits<std::uint32_t>::max())
        return defaultValue;
    return static_cast<std::uint32_t>(value);
}

std::uint64_t ToULongLong(const std::string& text, std::uint64_t defaultValue, int base)
{
    unsigned long long value = 0;
    if (!Convert(text, value, [base](const char* s, char** end) {
            return std::strtoull(s, end, base);
        }))
        return defaultValue;
    return static_cast<std::uint64_t>(value);
}

double ToDouble(const std::string& text, double defaultValue)
{
    double value = 0.0;
    if (!Convert(text, value, [](const char* s, char** end) {
            return strtod_l(s, end, CLocale());
        }))
        return defaultValue;
    return value;
}

std::uint64_t ParseSizeText(const std::string& text)
{
    if (text.empty())
        return 0;
    const auto unitStart = text.find_first_not_of("0123456789.");
    if (unitStart == std::string::npos)
        return ToULongLong(text, 0, 10);

    const double number = ToDouble(text.substr(0, unitStart), 0.0);
    const std::string unit = Trim(text.substr(unitStart), WhiteSpace);
    const double base = ContainsIgnoreCase(unit, "hz") ? 1000.0 : 1024.0;
    int power = 0;
    if (ContainsIgnoreCase(unit, "m"))
        power = 2;
    else if (ContainsIgnoreCase(unit, "g"))
        power = 3;
    else if (ContainsIgnoreCase(unit, "t"))
        power = 4;
    else if (ContainsIgnoreCase(unit, "k"))
        power = 1;

    const double result = number * std::pow(base, power);
    // A converted double at or beyond 2^64 has no defined integer value.
    constexpr double limit = 18446744073709551616.0;
    if (!(result < limit))
        return std::numeric_limits<std::uint64_t>::max();
    return result > 0.0 ? static_cast<std::uint64_t>(result) : 0;
}

// --- Identifiers -------------------------------------------------------------------------

QString FormatAsUuid(const QString& hex)
{
    if (hex.size() < 32)
        return {};
    QString text = hex;
    for (qsizetype at : { 8, 13, 18, 23 })
        text.insert(at, QLatin1Char('-'));
    return text.left(36).toUpper();
}

} // namespace Common::Utils::String
