#include "builder/image/DismErrorText.h"

#ifndef _WIN32
#include "winapi/base/FormatMessage.h"
#include "winapi/base/MemoryApi.h"
#endif

QString dismErrorText(HRESULT result)
{
    LPWSTR buffer = nullptr;
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, DWORD(result), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text;
    if (length > 0 && buffer)
        text = QString::fromWCharArray(buffer, qsizetype(length));
    if (buffer)
        LocalFree(buffer);
    if (text.isEmpty()) {
        const quint32 code = quint32(result);
        if (code >= 0x80040201u && code <= 0x8004FFFFu)
            return QStringLiteral("IDispatch error #%1").arg(int(code - 0x80040200u));
        return QStringLiteral("Unknown error 0x") + QString::number(code, 16).toUpper();
    }
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}
