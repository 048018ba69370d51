#pragma once

#include "winapi/base/Types.h"

#include <QString>
#include <QUuid>

#include <cstring>

// The GUID of a text in braces or without; an unreadable text gives the null GUID.
inline GUID ToGuid(const QString& text)
{
    const QUuid uuid(text);
    GUID guid {};
    guid.Data1 = uuid.data1;
    guid.Data2 = uuid.data2;
    guid.Data3 = uuid.data3;
    std::memcpy(guid.Data4, uuid.data4, sizeof guid.Data4);
    return guid;
}
