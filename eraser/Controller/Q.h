#pragma once

#include <QString>

#include <string>

// The controller's collaborators read options and messages as std::string and hand them
// on as QString; one short name keeps those many conversions readable.
inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}
