#pragma once

#include <QString>

#include <string>

// The back end's records carry std::string; the widgets show QString.
inline QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}
