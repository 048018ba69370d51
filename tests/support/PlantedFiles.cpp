#include "support/PlantedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <iostream>

#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;
constexpr int MostProcessNames = 65536;

} // namespace

const char* PlantedFiles::Name(Kind kind)
{
    switch (kind) {
    case Kind::Link:
        return "a link to a root-only file";
    case Kind::ForeignFile:
        return "another user's file";
    case Kind::Fifo:
        return "a FIFO";
    }
    return "?";
}

QString PlantedFiles::UnavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("planting as another user needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv (util-linux) is not installed");
    return {};
}

PlantedFiles::PlantedFiles()
    : m_base(QStringLiteral("/tmp/qm-planted-XXXXXX"))
{
    // Under /tmp, whatever TMPDIR says, so that the other user reaches the folder.
    if (!m_base.isValid() || ::chmod(QFile::encodeName(m_base.path()).constData(), 0755) != 0)
        return;
    m_shared = m_base.filePath(QStringLiteral("shared"));
    m_victim = m_base.filePath(QStringLiteral("root-only.conf"));
    if (!QDir().mkdir(m_shared) || ::chmod(QFile::encodeName(m_shared).constData(), 01777) != 0)
        return;
    QFile victim(m_victim);
    if (!victim.open(QIODevice::WriteOnly) || victim.write(VictimText) < 0)
        return;
    victim.close();
    m_ok = ::chmod(QFile::encodeName(m_victim).constData(), 0600) == 0;
}

bool PlantedFiles::LinkEveryProcessName(const QString& folder, const QString& name, const QString& target)
{
    int pidMax = 32768;
    QFile limit(QStringLiteral("/proc/sys/kernel/pid_max"));
    if (limit.open(QIODevice::ReadOnly))
        pidMax = std::max(1, limit.readAll().trimmed().toInt());
    const int last = std::min(pidMax, MostProcessNames);
    if (last < pidMax)
        std::cout << "links planted for process numbers 1 to " << last << " of " << pidMax << std::endl;
    const QFileInfo wanted(QDir(folder).filePath(name));
    const QString suffix = wanted.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + wanted.completeSuffix();
    const QByteArray to = QFile::encodeName(target);
    if (::symlink(to.constData(), QFile::encodeName(wanted.filePath()).constData()) != 0)
        return false;
    for (int pid = 1; pid <= last; ++pid) {
        const QString beside
            = QDir(folder).filePath(QStringLiteral("%1-%2%3").arg(wanted.baseName()).arg(pid).arg(suffix));
        if (::symlink(to.constData(), QFile::encodeName(beside).constData()) != 0)
            return false;
    }
    return true;
}

QByteArray PlantedFiles::VictimContent() const
{
    QFile file(m_victim);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool PlantedFiles::Plant(Kind kind, const QString& name) const
{
    const QString path = QDir(m_shared).filePath(name);
    QString script;
    switch (kind) {
    case Kind::Link:
        script = QStringLiteral("ln -s '%1' '%2'").arg(m_victim, path);
        break;
    case Kind::ForeignFile:
        script = QStringLiteral("printf 'theirs\\n' > '%1'; chmod 666 '%1'").arg(path);
        break;
    case Kind::Fifo:
        script = QStringLiteral("mkfifo -m 666 '%1'").arg(path);
        break;
    }
    return QProcess::execute(QStringLiteral("setpriv"),
                             { QStringLiteral("--reuid=%1").arg(Nobody), QStringLiteral("--regid=%1").arg(Nobody),
                               QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-ec"), script })
        == 0;
}

PlantedFiles::State PlantedFiles::StateOf(const QString& path)
{
    State state;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return state;
    state.exists = true;
    state.owner = info.st_uid;
    state.mode = info.st_mode;
    state.size = info.st_size;
    if (S_ISLNK(info.st_mode)) {
        state.target = QFileInfo(path).symLinkTarget();
    } else if (S_ISREG(info.st_mode)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            state.content = file.readAll();
    }
    return state;
}
