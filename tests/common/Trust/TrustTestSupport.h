#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace TrustTestSupport {

// Another program that floods a loopback port with connections, as many at once as held, and
// opens a new one for each that ends; it writes a byte for each that the port's owner ended.
// Connections whose handshake the full listen queue dropped stay pending and press on it.
inline constexpr const char* FloodScript = R"(
import os, selectors, socket, sys
port, held = int(sys.argv[1]), int(sys.argv[2])
watch = selectors.DefaultSelector()
def connect():
    s = socket.socket()
    s.setblocking(False)
    try:
        s.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    except OSError:
        s.close()
        return
    watch.register(s, selectors.EVENT_READ)
for _ in range(held):
    connect()
while True:
    for key, _ in watch.select():
        watch.unregister(key.fileobj)
        key.fileobj.close()
        os.write(1, b".")
        connect()
)";

enum class Flooder { AnotherUser, AnotherProgramOfThisUser };

// The system's interpreter, which another user may run too (one in this user's own folders
// may be out of its reach).
inline const QString FloodPython = QStringLiteral("/usr/bin/python3");

// Why the flood cannot run as that flooder here; empty when it can.
inline QString FloodUnavailable(Flooder flooder)
{
    if (!QFile::exists(FloodPython))
        return QStringLiteral("%1 is not installed").arg(FloodPython);
    if (flooder == Flooder::AnotherUser && ::geteuid() != 0)
        return QStringLiteral("connecting as another user (nobody, through setpriv) needs root");
    if (flooder == Flooder::AnotherUser && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv (util-linux) is not installed");
    return {};
}

// Starts the flood against port; false when it did not start.
inline bool StartFlood(QProcess& flood, Flooder flooder, quint16 port, int held = 200)
{
    QStringList arguments { QStringLiteral("-c"), QString::fromLatin1(FloodScript), QString::number(port),
                            QString::number(held) };
    QString program = FloodPython;
    if (flooder == Flooder::AnotherUser) {
        arguments = QStringList { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), program }
            + arguments;
        program = QStringLiteral("setpriv");
    }
    flood.setProgram(program);
    flood.setArguments(arguments);
    flood.start();
    return flood.waitForStarted(10000);
}

// Waits, without serving this thread's events, until the flood's connections have been ended
// count more times; false when 10 s pass first. A listener that only this thread serves ends
// none of them meanwhile.
inline bool WaitForEnded(QProcess& flood, int count)
{
    QDeadlineTimer deadline(10000);
    int ended = 0;
    while (ended < count && !deadline.hasExpired()) {
        if (flood.bytesAvailable() == 0 && !flood.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        ended += static_cast<int>(flood.readAll().size());
    }
    return ended >= count;
}

// The permission bits of the path itself (a link is not followed), 0 when it is not there.
inline mode_t ModeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace TrustTestSupport
