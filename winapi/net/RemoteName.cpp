#include "winapi/net/RemoteName.h"

#include <QRegularExpression>

namespace winapi::net {

namespace {

bool HasControlCharacter(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// Host names and addresses (IPv6 literals included); nothing that could break out of a
// URL or a configuration line.
bool IsServerName(const QString& server)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._:\\-\\[\\]]+$"));
    return pattern.match(server).hasMatch();
}

// Characters Windows refuses in share and file names.
bool IsComponent(const QString& component)
{
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"|?*]"));
    return !component.isEmpty() && component != QLatin1String(".") && component != QLatin1String("..")
        && !HasControlCharacter(component) && !forbidden.match(component).hasMatch();
}

} // namespace

bool RemoteName::Parse(const QString& text, RemoteName& out)
{
    if (text.size() < 3 || (text.at(0) != QLatin1Char('\\') && text.at(0) != QLatin1Char('/'))
        || (text.at(1) != QLatin1Char('\\') && text.at(1) != QLatin1Char('/')))
        return false;
    const QStringList parts = text.mid(2).split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    if (parts.size() < 2 || !IsServerName(parts.at(0)))
        return false;
    for (int i = 1; i < parts.size(); ++i)
        if (!IsComponent(parts.at(i)))
            return false;
    out.server = parts.at(0);
    out.share = parts.at(1);
    out.folders = parts.mid(2);
    return true;
}

QString RemoteName::ToString() const
{
    QString text = QStringLiteral("\\\\") + server + QLatin1Char('\\') + share;
    for (const QString& folder : folders)
        text += QLatin1Char('\\') + folder;
    return text;
}

} // namespace winapi::net
