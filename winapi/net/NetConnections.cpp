#include "winapi/net/NetConnections.h"

#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/net/NetLogging.h"
#include "winapi/net/SmbMount.h"
#include "winapi/net/SmbProbe.h"
#include "winapi/net/WinNetWk.h"
#include "winapi/storage/VolumeApi.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <unistd.h>

namespace winapi::net {

namespace {

bool SameShare(const RemoteName& a, const RemoteName& b)
{
    return a.server.compare(b.server, Qt::CaseInsensitive) == 0 && a.share.compare(b.share, Qt::CaseInsensitive) == 0;
}

QString LocalName(QChar letter)
{
    return letter.isNull() ? QString() : QString(letter) + QLatin1Char(':');
}

} // namespace

NetConnections& NetConnections::Instance()
{
    static NetConnections connections;
    return connections;
}

NetConnections::NetConnections()
{
    // The path map must outlive this table, whose destructor detaches what is left.
    PathMap::AttachedDriveLetter(QLatin1Char('A'));
    Machine::AddReloadHook([this] {
        CancelAll();
        std::lock_guard<std::mutex> guard(connectionsLock);
        m_disconnectFailures.clear();
    });
}

NetConnections::~NetConnections()
{
    CancelAll();
}

bool NetConnections::IsLetterInUseLocked(QChar letter) const
{
    if (m_pendingLetters.count(letter))
        return true;
    for (const auto& connection : m_connections)
        if (connection->letter == letter)
            return true;
    // Local drives and volumes count as well as anything else attached to the letter.
    return (::GetLogicalDrives() & (DWORD { 1 } << (letter.unicode() - 'A'))) != 0
        || !PathMap::AttachedDriveLetter(letter).isEmpty();
}

DWORD NetConnections::Add(QChar letter, const RemoteName& remote, const SmbCredentials& credentials, bool remember)
{
    const std::shared_ptr<const Machine> machine = Machine::Current();
    QString folder;
    {
        // The letter is taken before the slow part, so two callers never both get it.
        std::lock_guard<std::mutex> guard(connectionsLock);
        if (!letter.isNull()) {
            if (IsLetterInUseLocked(letter))
                return ERROR_ALREADY_ASSIGNED;
            m_pendingLetters.insert(letter);
        }
        folder = QDir(machine->Root()).filePath(QStringLiteral("net/%1-%2").arg(::getpid()).arg(m_nextFolder++));
    }
    auto release = [&] {
        std::lock_guard<std::mutex> guard(connectionsLock);
        m_pendingLetters.erase(letter);
    };

    DWORD result = SmbProbe::Check(remote, credentials, TimeoutMs);
    auto mount = std::make_unique<SmbMount>(folder);
    if (result == ERROR_SUCCESS)
        result = mount->Start(remote, credentials, TimeoutMs);
    if (result != ERROR_SUCCESS) {
        release();
        return result;
    }

    {
        std::lock_guard<std::mutex> guard(connectionsLock);
        m_pendingLetters.erase(letter);
        if (PathMap::UncRoot(remote.server, remote.share).isEmpty())
            PathMap::AttachUncRoot(remote.server, remote.share, mount->ShareRoot());
        if (!letter.isNull()) {
            QString root = mount->ShareRoot();
            for (const QString& sub : remote.folders)
                root += QLatin1Char('/') + sub;
            PathMap::AttachDriveLetter(letter, root);
        }
        m_connections.push_back(std::make_unique<Connection>(Connection { letter, remote, std::move(mount) }));
    }
    if (remember)
        Remember(letter, remote, true);
    machine->AppendEvent(QStringLiteral("net"),
                         QStringLiteral("connect %1 %2")
                             .arg(letter.isNull() ? QStringLiteral("-") : LocalName(letter), remote.ToString()));
    return ERROR_SUCCESS;
}

void NetConnections::AttachShareRoot(const RemoteName& remote)
{
    for (const auto& connection : m_connections) {
        if (SameShare(connection->remote, remote)) {
            PathMap::AttachUncRoot(remote.server, remote.share, connection->mount->ShareRoot());
            return;
        }
    }
}

DWORD NetConnections::Cancel(const QString& name, bool forgetRemembered, bool force)
{
    std::unique_ptr<Connection> removed;
    {
        std::lock_guard<std::mutex> guard(connectionsLock);
        const bool byLetter = name.size() == 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter();
        RemoteName remote;
        if (!byLetter && !RemoteName::Parse(name, remote))
            return ERROR_NOT_CONNECTED;
        auto it = std::find_if(m_connections.begin(), m_connections.end(), [&](const auto& connection) {
            if (byLetter)
                return connection->letter == name.at(0).toUpper();
            return connection->letter.isNull() && SameShare(connection->remote, remote)
                && connection->remote.folders.join(QLatin1Char('/'))
                       .compare(remote.folders.join(QLatin1Char('/')), Qt::CaseInsensitive)
                == 0;
        });
        if (it == m_connections.end())
            return ERROR_NOT_CONNECTED;
        if (const DWORD injected = InjectedDisconnectFailureLocked(name); injected != ERROR_SUCCESS)
            return injected;
        const DWORD stopped = (*it)->mount->Stop(force);
        if (stopped != ERROR_SUCCESS)
            return stopped;
        removed = std::move(*it);
        m_connections.erase(it);
        if (!removed->letter.isNull())
            PathMap::DetachDriveLetter(removed->letter);
        PathMap::DetachUncRoot(removed->remote.server, removed->remote.share);
        AttachShareRoot(removed->remote);
    }
    if (forgetRemembered)
        Remember(removed->letter, removed->remote, false);
    Machine::Current()->AppendEvent(
        QStringLiteral("net"),
        QStringLiteral("disconnect %1 %2")
            .arg(removed->letter.isNull() ? QStringLiteral("-") : LocalName(removed->letter),
                 removed->remote.ToString()));
    return ERROR_SUCCESS;
}

DWORD NetConnections::InjectedDisconnectFailureLocked(const QString& name)
{
    const QJsonArray faults = Machine::Current()->Description().value(QLatin1String(FailDisconnectsKey)).toArray();
    for (int index = 0; index < faults.size(); ++index) {
        const QJsonObject fault = faults.at(index).toObject();
        if (fault.value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const int times = fault.value(QStringLiteral("times")).toInt(-1);
        int& failed = m_disconnectFailures[index];
        if (times >= 0 && failed >= times)
            continue;
        ++failed;
        return static_cast<DWORD>(fault.value(QStringLiteral("error")).toInteger(ERROR_DEVICE_IN_USE));
    }
    return ERROR_SUCCESS;
}

void NetConnections::CancelAll()
{
    std::vector<std::unique_ptr<Connection>> all;
    {
        std::lock_guard<std::mutex> guard(connectionsLock);
        all.swap(m_connections);
        for (const auto& connection : all) {
            if (!connection->letter.isNull())
                PathMap::DetachDriveLetter(connection->letter);
            PathMap::DetachUncRoot(connection->remote.server, connection->remote.share);
        }
    }
    for (const auto& connection : all)
        connection->mount->Stop(true);
}

void NetConnections::Remember(QChar letter, const RemoteName& remote, bool remember) const
{
    // The user profile's remembered drives; connections without a letter are never kept.
    if (letter.isNull())
        return;
    const std::shared_ptr<const Machine> machine = Machine::Current();
    QJsonObject profile = machine->ReadState(QString::fromLatin1(ProfileState));
    if (remember)
        profile.insert(LocalName(letter), remote.ToString());
    else if (profile.contains(LocalName(letter)))
        profile.remove(LocalName(letter));
    else
        return;
    machine->WriteState(QString::fromLatin1(ProfileState), profile);
}

} // namespace winapi::net
