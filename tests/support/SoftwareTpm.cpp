/*
 * Runs swtpm as a child process on loopback and points TPM tools at it. Start picks two
 * neighbouring ports, launches swtpm and probes until it answers, trying other ports if it does
 * not. m_port ties the rest together: Start sets it on success, Tcti turns it into the connection
 * string, Tool hands that string to a command, and Stop clears it.
 */
#include "SoftwareTpm.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// The listener closes again on return, so another process may still take the port before swtpm
// does; the retries in Start are there for that.
bool PortFree(quint16 port)
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, port);
}

} // namespace

SoftwareTpm::SoftwareTpm(bool tpm2)
    : m_tpm2(tpm2)
{
}

SoftwareTpm::~SoftwareTpm()
{
    Stop();
}

bool SoftwareTpm::Start()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        // bounded leaves out its upper end, so port is at most 59999 and port + 1 at most 60000.
        const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 60000));
        if (!PortFree(port) || !PortFree(port + 1))
            continue;
        // The swtpm TCTI takes the control port to be the command port plus one, so the two must
        // stay neighbours. The flags let commands in without an init over the control channel
        // first.
        QStringList arguments { QStringLiteral("socket"),
                                QStringLiteral("--server"),
                                QStringLiteral("type=tcp,port=%1,bindaddr=127.0.0.1").arg(port),
                                QStringLiteral("--ctrl"),
                                QStringLiteral("type=tcp,port=%1,bindaddr=127.0.0.1").arg(port + 1),
                                QStringLiteral("--tpmstate"),
                                QStringLiteral("dir=%1").arg(m_state.path()),
                                QStringLiteral("--flags"),
                                QStringLiteral("not-need-init,startup-clear") };
        if (m_tpm2)
            arguments.insert(1, QStringLiteral("--tpm2"));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("swtpm"), arguments);
        // A program that cannot be launched will not do better on other ports, so there is no
        // retry.
        if (!m_process.waitForStarted(5000)) {
            m_error = QStringLiteral("swtpm cannot be started: ") + m_process.errorString();
            return false;
        }
        const QDeadlineTimer deadline(10000);
        // Stops early when swtpm exits, for example because a port was taken after the check. The
        // probe goes to the control port and leaves the command port untouched.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port + 1);
            if (probe.waitForConnected(200)) {
                probe.disconnectFromHost();
                m_port = port;
                return true;
            }
            QThread::msleep(50);
        }
        m_error = QString::fromLocal8Bit(m_process.readAll());
        Stop();
    }
    if (m_error.isEmpty())
        m_error = QStringLiteral("no free pair of loopback ports");
    return false;
}

void SoftwareTpm::Stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    m_port = 0;
}

QString SoftwareTpm::Tcti() const
{
    return QStringLiteral("swtpm:host=127.0.0.1,port=%1").arg(m_port);
}

int SoftwareTpm::Tool(const QString& tool, const QStringList& arguments, QString* output) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TPM2TOOLS_TCTI"), Tcti());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    // -1 stands for a command that did not start or did not finish in 30 seconds, and further down
    // for one that crashed. *output stays as it was in this case.
    if (!process.waitForFinished(30000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
