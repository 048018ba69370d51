#include "winapi/machine/HostTree.h"

#ifndef _WIN32

#include "winapi/machine/Machine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace winapi {

namespace {

// Runs of digits compare by value, so that "input2" sorts before "input10".
bool NaturalLess(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i;
            int ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const qulonglong na = a.mid(i, ei - i).toULongLong();
            const qulonglong nb = b.mid(j, ej - j).toULongLong();
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

} // namespace

HostTree::HostTree(QString root, QJsonObject firmwareTables)
    : m_root(std::move(root))
    , m_firmwareTables(std::move(firmwareTables))
{
    if (m_root.isEmpty())
        m_root = QStringLiteral("/");
}

HostTree HostTree::Current()
{
    const QJsonObject description = Machine::Current()->Description();
    return HostTree(description.value(QStringLiteral("hostRoot")).toString(),
                    description.value(QLatin1String(Machine::FirmwareTablesKey)).toObject());
}

std::optional<QString> HostTree::FirmwareTable(const QString& relative) const
{
    static const QString folder = QStringLiteral("sys/class/dmi/id/");
    if (m_firmwareTables.isEmpty() || !relative.startsWith(folder))
        return std::nullopt;
    const QJsonValue text = m_firmwareTables.value(relative.mid(folder.size()));
    if (!text.isString())
        return std::nullopt;
    return text.toString();
}

QString HostTree::Path(const QString& relative) const
{
    return QDir(m_root).filePath(relative);
}

bool HostTree::Exists(const QString& relative) const
{
    if (FirmwareTable(relative))
        return true;
    return QFileInfo::exists(Path(relative));
}

std::optional<QByteArray> HostTree::Read(const QString& relative) const
{
    if (const std::optional<QString> table = FirmwareTable(relative))
        return table->toUtf8() + '\n';
    QFile file(Path(relative));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // sysfs attributes report a page as their size; read until the end instead.
    QByteArray content;
    for (;;) {
        const QByteArray chunk = file.read(65536);
        if (chunk.isEmpty())
            break;
        content += chunk;
        if (content.size() > 16 * 1024 * 1024)
            return std::nullopt;
    }
    return content;
}

QString HostTree::Line(const QString& relative) const
{
    const std::optional<QByteArray> content = Read(relative);
    if (!content)
        return {};
    const int end = content->indexOf('\n');
    return QString::fromUtf8(end < 0 ? *content : content->left(end)).trimmed();
}

QStringList HostTree::List(const QString& relative) const
{
    QStringList names = QDir(Path(relative)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

QString HostTree::LinkName(const QString& relative) const
{
    const QFileInfo info(Path(relative));
    if (!info.isSymLink())
        return {};
    return QFileInfo(info.symLinkTarget()).fileName();
}

} // namespace winapi

#endif
