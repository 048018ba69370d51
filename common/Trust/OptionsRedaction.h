#pragma once

#include <functional>
#include <string>
#include <string_view>

// What an options file holds that no copy of it may show: the values of its secret options
// and the account part of every address in it. Both programs' copies, in their issue reports,
// go through here.
namespace Common::Trust {

// Whether an option's name, as an options file's line gives it, names a secret option.
using NamesSecret = std::function<bool(const std::string& name)>;

// Options-file text with the value of every line whose name namesSecret says is a secret's
// (a commented-out line too) replaced by "<REDACTED>", and in every other line the user name
// and password of each address ("scheme://user:password@host") replaced by "<REDACTED>";
// everything else, comments and line ends, stays as it was.
std::string RedactOptionsText(std::string_view text, const NamesSecret& namesSecret);

// The text with the account part of each address in it replaced by "<REDACTED>".
std::string RedactAddressAccounts(std::string_view text);

} // namespace Common::Trust
