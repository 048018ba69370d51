#pragma once

#include <QString>

#include <string>

// Text escaped for the rich-text labels that show device and report details.
inline QString Html(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped();
}

inline QString Html(const QString& text)
{
    return text.toHtmlEscaped();
}
