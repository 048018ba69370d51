#pragma once

#include <QString>

#include <string>

namespace Tui {

// The back end's reports carry std::string; the widgets draw QString.
inline QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace Tui
