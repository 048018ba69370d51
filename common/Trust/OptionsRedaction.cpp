#include "common/Trust/OptionsRedaction.h"

#include <algorithm>

namespace Common::Trust {

namespace {

constexpr std::string_view Redacted = "<REDACTED>";
// The blanks the options-file readers strip around names and values.
constexpr std::string_view Blanks = " \t\n\r\v\f";
// What ends an address: a blank, a quote, or the value's end. Its path is not looked for: a
// password may hold a "/" of its own, and a path's "@" taken for an account's hides nothing.
constexpr std::string_view AddressEnds = " \t\r\n\v\f\"'<>";

std::string_view Trimmed(std::string_view text)
{
    const auto begin = text.find_first_not_of(Blanks);
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(Blanks) - begin + 1);
}

std::string RedactLine(std::string_view line, const NamesSecret& namesSecret)
{
    // A commented-out secret is still a secret, so look past leading comment marks. Everything
    // after the equals sign goes: "#" inside a value does not always open a comment.
    const auto begin = line.find_first_not_of(" \t#");
    if (begin == std::string_view::npos)
        return std::string(line);
    const auto equals = line.find('=', begin);
    if (equals == std::string_view::npos)
        return RedactAddressAccounts(line);
    const std::string name(Trimmed(line.substr(begin, equals - begin)));
    // An empty value hides nothing, and "<REDACTED>" would claim there was one.
    if (Trimmed(line.substr(equals + 1)).empty())
        return std::string(line);
    if (!namesSecret || !namesSecret(name))
        return RedactAddressAccounts(line);
    std::string result(line.substr(0, equals + 1));
    result += Redacted;
    if (line.back() == '\r')
        result += '\r';
    return result;
}

} // namespace

std::string RedactAddressAccounts(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t done = 0;
    for (std::size_t marker = text.find("://"); marker != std::string_view::npos; marker = text.find("://", done)) {
        const std::size_t authority = marker + 3;
        const std::size_t end = std::min(text.find_first_of(AddressEnds, authority), text.size());
        // The last "@" ends the account part: a password may hold one of its own.
        const std::size_t at = text.substr(authority, end - authority).rfind('@');
        result += text.substr(done, authority - done);
        if (at != std::string_view::npos && at > 0) {
            result += Redacted;
            done = authority + at;
        } else {
            done = authority;
        }
    }
    result += text.substr(done);
    return result;
}

std::string RedactOptionsText(std::string_view text, const NamesSecret& namesSecret)
{
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        result += RedactLine(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
                             namesSecret);
        if (end == std::string_view::npos)
            break;
        result += '\n';
        start = end + 1;
    }
    return result;
}

} // namespace Common::Trust
