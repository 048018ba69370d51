#pragma once

#include <QByteArray>
#include <QString>

namespace winapi::firmware {

// A text as a boot store keeps it: UTF-16LE with its terminating NUL.
inline QByteArray Utf16(const QString& text)
{
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    bytes.append(2, '\0');
    return bytes;
}

} // namespace winapi::firmware
