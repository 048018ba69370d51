#pragma once

#include <QCoreApplication>
#include <QString>

// A text of the destinations, translated in the context their messages share.
inline QString tr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}
