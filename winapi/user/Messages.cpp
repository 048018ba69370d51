/*
 * Accepts a message for the broadcast handle only, writes it as one line of text to the current
 * machine's event log and reports success with a zero result.
 */
#include "winapi/user/Messages.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result)
{
    if (window != HWND_BROADCAST) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    QString text = QStringLiteral("broadcast 0x%1").arg(message, 4, 16, QLatin1Char('0'));
    // For this message lParam points to the changed setting's name; for others it is not read as
    // text.
    if (message == WM_WININICHANGE && lParam)
        text += QLatin1Char(' ') + QString::fromWCharArray(reinterpret_cast<const wchar_t*>(lParam));
    text += QStringLiteral(" flags=%1 timeout=%2").arg(flags).arg(timeout);
    winapi::Machine::Current()->AppendEvent(QStringLiteral("message"), text);
    if (result)
        *result = 0;
    return 1;
}

#endif
