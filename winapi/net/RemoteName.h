#pragma once

#include <QString>
#include <QStringList>

namespace winapi::net {

// \\server\share\folder... split into its parts. Either slash separates.
struct RemoteName {
    QString server;
    QString share;
    QStringList folders;

    // False for a name that does not start with two slashes or that lacks the server or
    // the share, and for parts with characters no SMB name may hold.
    static bool Parse(const QString& text, RemoteName& out);

    QString ToString() const; // \\server\share\folder
};

} // namespace winapi::net
