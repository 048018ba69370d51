#pragma once

#ifndef _WIN32

#include "winapi/wmi/WmiValue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace winapi::wmi {

// The WQL the system sends: SELECT a property list or *, FROM one class, and an
// optional WHERE of comparisons (=, <>, !=, <, >, <=, >=, LIKE with % and _, IS [NOT]
// NULL) joined by AND, OR, NOT and parentheses, over quoted strings, integers, True
// and False. String comparisons ignore case, as WMI's do.
class WqlQuery {
public:
    struct Condition;

    // Nothing when the text is not such a query.
    static std::optional<WqlQuery> Parse(const std::string& text);

    const std::string& ClassName() const { return m_className; }
    // Empty for *.
    const std::vector<std::string>& Properties() const { return m_properties; }
    bool Matches(const WmiRow& row) const;

    // The row cut to the selected properties; one a row lacks is there as null.
    WmiRow Project(const WmiRow& row) const;

private:
    std::string m_className;
    std::vector<std::string> m_properties;
    std::shared_ptr<const Condition> m_where;
};

// WQL's LIKE: % any run, _ one character, [set] one of a set; case ignored.
bool WqlLike(const std::string& text, const std::string& pattern);

} // namespace winapi::wmi

#endif
