#pragma once

#include "winapi/base/Types.h"

#include <QString>

// A caller's wide text; a null pointer reads as empty.
inline QString FromWide(LPCWSTR text)
{
    return text ? QString::fromWCharArray(text) : QString();
}
