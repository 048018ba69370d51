#include "common/Trust/DriveClaims.h"

#include "winapi/machine/PathMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>

#include <map>
#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcDriveClaims, "trust.driveclaims")

namespace Common::Trust::DriveClaims {

namespace {

struct Held {
    std::mutex heldLock;
    std::map<QString, std::unique_ptr<QLockFile>> claims;
};

Held& TheHeld()
{
    // Never destroyed: a scan thread may still claim while the process exits.
    static auto* const held = new Held;
    return *held;
}

// The drive's lock file, named after the drive's device name (PhysicalDrive3).
QString LockPath(const std::string& devicePath)
{
    const QString windows = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
    const QString folder = winapi::PathMap::NativePath(windows + QStringLiteral("\\Temp\\drive-claims"));
    if (folder.isEmpty())
        return {};
    QString name = QString::fromStdString(devicePath);
    const qsizetype start = name.lastIndexOf(QLatin1Char('\\'));
    name = name.mid(start + 1).toLower();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
        return {};
    return QDir(folder).absoluteFilePath(name + QStringLiteral(".claim"));
}

QString HolderOf(const QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString program;
    if (!lock.getLockInfo(&pid, &host, &program))
        return QStringLiteral("another program");
    return QStringLiteral("%1, process %2").arg(program.isEmpty() ? QStringLiteral("a program") : program).arg(pid);
}

} // namespace

bool Claim(const std::string& devicePath, std::string* holder)
{
    const QString path = LockPath(devicePath);
    if (path.isEmpty())
        return true;
    Held& held = TheHeld();
    std::lock_guard<std::mutex> guard(held.heldLock);
    if (held.claims.count(path) > 0)
        return true;
    // Without its folder no program can claim, and refusing every drive would only stop
    // this one; it says so and goes on unclaimed.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcDriveClaims).noquote() << "No claim folder for" << QString::fromStdString(devicePath) << path;
        return true;
    }
    auto lock = std::make_unique<QLockFile>(path);
    // Only a holder that ended leaves a stale lock; age alone never makes one.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        held.claims.emplace(path, std::move(lock));
        return true;
    }
    if (lock->error() != QLockFile::LockFailedError) {
        qCWarning(lcDriveClaims).noquote() << "Cannot claim" << QString::fromStdString(devicePath) << path << "error"
                                           << static_cast<int>(lock->error());
        return true;
    }
    if (holder)
        *holder = HolderOf(*lock).toStdString();
    return false;
}

void Release(const std::string& devicePath)
{
    const QString path = LockPath(devicePath);
    Held& held = TheHeld();
    std::lock_guard<std::mutex> guard(held.heldLock);
    held.claims.erase(path);
}

std::string InUseText(const std::string& devicePath, const std::string& holder)
{
    return QCoreApplication::translate("DriveClaims", "%1 is in use by another program (%2)")
        .arg(QString::fromStdString(devicePath), QString::fromStdString(holder))
        .toStdString();
}

} // namespace Common::Trust::DriveClaims
