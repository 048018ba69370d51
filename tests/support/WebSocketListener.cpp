#include "WebSocketListener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>

#include <csignal>

WebSocketListener::WebSocketListener()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    m_port = probe.serverPort();
}

WebSocketListener::~WebSocketListener()
{
    Stop();
}

bool WebSocketListener::Start()
{
    Stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's own interpreter, which python3-websockets is installed for.
    QStringList arguments { QStringLiteral(QM_TEST_SUPPORT_DIR "/websocket_listener.py"), QString::number(m_port),
                            m_dir.filePath(QStringLiteral("frames.jsonl")) };
    if (m_sendBytes > 0)
        arguments << QString::number(m_sendBytes) << QString::number(m_frameBytes);
    m_process->start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!m_process->waitForStarted(10000))
        return false;
    QByteArray out;
    const QDeadlineTimer deadline(20000);
    while (!out.contains("listening") && !deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            return false;
        m_process->waitForReadyRead(200);
        out += m_process->readAllStandardOutput();
    }
    return out.contains("listening");
}

void WebSocketListener::Stop()
{
    if (!m_process)
        return;
    if (m_process->state() == QProcess::Running) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

void WebSocketListener::Drop()
{
    if (m_process && m_process->state() == QProcess::Running)
        ::kill(pid_t(m_process->processId()), SIGUSR1);
}

QString WebSocketListener::Url() const
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_port);
}

QList<WebSocketListener::Frame> WebSocketListener::Frames() const
{
    QList<Frame> frames;
    QFile file(m_dir.filePath(QStringLiteral("frames.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return frames;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty())
            continue;
        frames.append(
            { object.value(QStringLiteral("connection")).toInt(), object.value(QStringLiteral("frame")).toString() });
    }
    return frames;
}

QList<int> WebSocketListener::CloseCodes() const
{
    QList<int> codes;
    QFile file(m_dir.filePath(QStringLiteral("frames.jsonl.closed")));
    if (!file.open(QIODevice::ReadOnly))
        return codes;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            codes << line.trimmed().toInt();
    return codes;
}

bool WebSocketListener::WaitForFrames(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (Frames().size() < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}
