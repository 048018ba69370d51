#include "winapi/net/WinNetWk.h"

#include "winapi/base/LastError.h"
#include "winapi/net/NetConnections.h"
#include "winapi/net/RemoteName.h"

#include <cstring>

namespace {

DWORD Finish(DWORD result)
{
    SetLastError(result);
    return result;
}

// A user or domain with these would break the line of the mount's configuration it goes
// into ('/' separates domain and user there); Windows allows none of them in account
// names either.
bool IsAccountText(const char* text)
{
    return !text || std::strpbrk(text, "\r\n,/") == nullptr;
}

} // namespace

DWORD WNetAddConnection2A(LPNETRESOURCEA lpNetResource, LPCSTR lpPassword, LPCSTR lpUserName, DWORD dwFlags)
{
    using namespace winapi::net;
    if (!lpNetResource)
        return Finish(ERROR_INVALID_PARAMETER);
    if (lpNetResource->dwType != RESOURCETYPE_DISK && lpNetResource->dwType != RESOURCETYPE_ANY)
        return Finish(ERROR_INVALID_PARAMETER);

    QChar letter;
    const QString localName = QString::fromLocal8Bit(lpNetResource->lpLocalName ? lpNetResource->lpLocalName : "");
    if (!localName.isEmpty()) {
        if (localName.size() != 2 || localName.at(1) != QLatin1Char(':') || !localName.at(0).isLetter()
            || localName.at(0).unicode() > 127)
            return Finish(ERROR_BAD_DEVICE);
        letter = localName.at(0).toUpper();
    }

    RemoteName remote;
    if (!lpNetResource->lpRemoteName || !RemoteName::Parse(QString::fromLocal8Bit(lpNetResource->lpRemoteName), remote))
        return Finish(ERROR_BAD_NET_NAME);

    // "DOMAIN\user" or "user@domain" as Windows accepts them.
    SmbCredentials credentials;
    if (lpUserName) {
        std::string user = lpUserName;
        const auto slash = user.find('\\');
        if (slash != std::string::npos) {
            credentials.domain = user.substr(0, slash);
            user = user.substr(slash + 1);
        }
        if (!IsAccountText(credentials.domain.c_str()) || !IsAccountText(user.c_str())
            || user.find('\\') != std::string::npos)
            return Finish(ERROR_INVALID_PARAMETER);
        credentials.user = user;
    }
    if (lpPassword) {
        if (std::strpbrk(lpPassword, "\r\n"))
            return Finish(ERROR_INVALID_PASSWORD);
        credentials.password = lpPassword;
    }

    return Finish(NetConnections::Instance().Add(letter, remote, credentials, (dwFlags & CONNECT_UPDATE_PROFILE) != 0));
}

DWORD WNetCancelConnection2A(LPCSTR lpName, DWORD dwFlags, BOOL fForce)
{
    using namespace winapi::net;
    if (!lpName || !*lpName)
        return Finish(ERROR_INVALID_PARAMETER);
    return Finish(NetConnections::Instance().Cancel(QString::fromLocal8Bit(lpName),
                                                    (dwFlags & CONNECT_UPDATE_PROFILE) != 0, fForce != FALSE));
}
