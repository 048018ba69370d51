#pragma once

#include "common/Options.h"

#include <QString>

// A string option as the settings' fields show it.
inline QString OptionText(const Options& options, const char* name)
{
    return QString::fromStdString(options.GetString(name));
}
