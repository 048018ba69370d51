#pragma once

#include "common/Trust/ConsoleText.h"

#include <QString>

#include <string>

namespace Tui {

// The back end's reports carry std::string; the widgets draw QString. What the back end
// holds came from outside (a drive's model, a report's reason): written out as one field,
// so that nothing in it drives the terminal or reads as another line.
inline QString Text(const std::string& s)
{
    return Common::Trust::ConsoleText::Escaped(QString::fromStdString(s));
}

} // namespace Tui
