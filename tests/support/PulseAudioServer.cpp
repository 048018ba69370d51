#include "support/PulseAudioServer.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>

namespace {

constexpr int ProcessDeadlineMs = 20000;

bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

PulseAudioServer::PulseAudioServer()
    : m_saved({ "PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_COOKIE" })
{
}

PulseAudioServer::~PulseAudioServer()
{
    Stop();
}

QString PulseAudioServer::NullSink(const QString& name, const QString& description)
{
    return QStringLiteral("module-null-sink sink_name=%1 sink_properties='device.description=\"%2\"'")
        .arg(name, description);
}

QString PulseAudioServer::SineSource(const QString& name)
{
    return QStringLiteral("module-sine-source source_name=%1 frequency=440").arg(name);
}

QString PulseAudioServer::NullSource(const QString& name)
{
    return QStringLiteral("module-null-source source_name=%1").arg(name);
}

QString PulseAudioServer::Address() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

QProcessEnvironment PulseAudioServer::ClientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), Address());
    environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"), m_dir.filePath(QStringLiteral("client.conf")));
    environment.insert(QStringLiteral("PULSE_COOKIE"), m_dir.filePath(QStringLiteral("cookie")));
    return environment;
}

bool PulseAudioServer::Start(const QStringList& modules, const QString& defaultSource)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QFile::remove(m_dir.filePath(QStringLiteral("native")));
    QStringList script { QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1")
                             .arg(m_dir.filePath(QStringLiteral("native"))) };
    for (const QString& module : modules)
        script << QStringLiteral("load-module ") + module;
    if (!defaultSource.isEmpty())
        script << QStringLiteral("set-default-source ") + defaultSource;
    // The client never starts a server of its own when this one is gone.
    if (!WriteText(m_dir.filePath(QStringLiteral("default.pa")), script.join('\n') + '\n')
        || !WriteText(m_dir.filePath(QStringLiteral("client.conf")), QStringLiteral("autospawn = no\n"))
        || !QDir().mkpath(runtime)
        || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_error = QStringLiteral("cannot write the server's files");
        return false;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
    // No session bus and no X display: the server looks for neither.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")));
    m_server.start(QStringLiteral("pulseaudio"),
                   { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                     QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"), QStringLiteral("-F"),
                     m_dir.filePath(QStringLiteral("default.pa")) });
    if (!m_server.waitForStarted(ProcessDeadlineMs)) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_server.errorString();
        return false;
    }
    qputenv("PULSE_SERVER", Address().toUtf8());
    qputenv("PULSE_CLIENTCONFIG", m_dir.filePath(QStringLiteral("client.conf")).toUtf8());
    qputenv("PULSE_COOKIE", m_dir.filePath(QStringLiteral("cookie")).toUtf8());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ProcessDeadlineMs);
    while (!Pactl({ QStringLiteral("info") })) {
        if (m_server.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline) {
            QFile log(m_dir.filePath(QStringLiteral("server.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("pulseaudio does not answer: ") + QString::fromUtf8(log.readAll());
            Stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void PulseAudioServer::Stop()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(ProcessDeadlineMs)) {
            m_server.kill();
            m_server.waitForFinished(ProcessDeadlineMs);
        }
    }
    m_saved.Restore();
}

bool PulseAudioServer::Pactl(const QStringList& arguments, QString* output)
{
    QProcess pactl;
    pactl.setProcessEnvironment(ClientEnvironment());
    pactl.start(QStringLiteral("pactl"), arguments);
    if (!pactl.waitForFinished(ProcessDeadlineMs)) {
        pactl.kill();
        pactl.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(pactl.readAllStandardOutput());
    return pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

int PulseAudioServer::LoadModule(const QString& line)
{
    QString output;
    // pactl joins its arguments again: the module's arguments stay one, quotes and all.
    const qsizetype space = line.indexOf(' ');
    QStringList arguments { QStringLiteral("load-module"), line.left(space) };
    if (space > 0)
        arguments << line.mid(space + 1);
    if (!Pactl(arguments, &output))
        return -1;
    bool ok = false;
    const int index = output.trimmed().toInt(&ok);
    return ok ? index : -1;
}

bool PulseAudioServer::UnloadModule(int index)
{
    return Pactl({ QStringLiteral("unload-module"), QString::number(index) });
}
