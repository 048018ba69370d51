#pragma once

#include <QCoreApplication>
#include <QString>

// Option messages share one translation context, whichever file raises them.
inline QString OptionsTr(const char* text)
{
    return QCoreApplication::translate("Options", text);
}
