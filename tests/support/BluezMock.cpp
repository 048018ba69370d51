#include "BluezMock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// The distribution's interpreter, where python3-dbusmock lives, whatever PATH holds.
constexpr const char* Python = "/usr/bin/python3";

// A system bus that lets anyone own and call anything: only this test is on it.
constexpr const char* BusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

constexpr int StartDeadlineMs = 20000;

// The bus and the mock end with the test program, however it ends.
void endWithParent(QProcess& process)
{
    process.setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
}

// Children see only the private bus, as system and session bus both, so nothing they
// do starts a session bus of its own.
QProcessEnvironment busEnvironment(const QString& address)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    return environment;
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

BluezMock::BluezMock() = default;

BluezMock::~BluezMock()
{
    stop(m_mock);
    stop(m_bus);
}

bool BluezMock::start()
{
    if (!QFile::exists(QLatin1String(Python))) {
        m_error = QStringLiteral("no %1").arg(QLatin1String(Python));
        return false;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(QString::fromLatin1(BusConfig).arg(m_dir.path()).toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    file.close();
    endWithParent(m_bus);
    endWithParent(m_mock);
    m_bus.start(
        QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!m_bus.waitForStarted(StartDeadlineMs)) {
        m_error = QStringLiteral("dbus-daemon does not start: ") + m_bus.errorString();
        return false;
    }
    QDeadlineTimer deadline(StartDeadlineMs);
    while (!m_bus.canReadLine() && !deadline.hasExpired())
        m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    m_mock.setProcessEnvironment(busEnvironment(m_address));
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.start(QLatin1String(Python),
                 { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("-t"),
                   QStringLiteral("bluez5") });
    if (!m_mock.waitForStarted(StartDeadlineMs)) {
        m_error = QStringLiteral("dbusmock does not start: ") + m_mock.errorString();
        return false;
    }
    while (!deadline.hasExpired()) {
        if (m_mock.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("dbusmock ended; is python3-dbusmock installed?");
            return false;
        }
        if (call(QStringLiteral("dbusmock.GetCalls()")))
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("the mock does not answer");
    return false;
}

bool BluezMock::call(const QString& script, const QStringList& arguments)
{
    const QString program
        = QStringLiteral("import dbus, sys\n"
                         "bus = dbus.SystemBus()\n"
                         "mock = dbus.Interface(bus.get_object('org.bluez', '/org/bluez'), 'org.bluez.Mock')\n"
                         "dbusmock = dbus.Interface(bus.get_object('org.bluez', '/org/bluez'), "
                         "'org.freedesktop.DBus.Mock')\n")
        + script + QLatin1Char('\n');
    QProcess process;
    process.setProcessEnvironment(busEnvironment(m_address));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QLatin1String(Python), QStringList { QStringLiteral("-c"), program } + arguments);
    return process.waitForFinished(StartDeadlineMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

bool BluezMock::reset()
{
    // The template's own Reset loses its object manager; removing the adapter with its
    // devices and its replaced methods gives the same start.
    return call(
        QStringLiteral("if dbus.ObjectPath('/org/bluez/%1') in bus.get_object('org.bluez', '/').GetManagedObjects("
                       "dbus_interface='org.freedesktop.DBus.ObjectManager'):\n"
                       "    mock.RemoveAdapterWithDevices('%1')")
            .arg(QLatin1String(Adapter)));
}

bool BluezMock::addAdapter()
{
    return call(QStringLiteral("mock.AddAdapter('%1', 'Bench Adapter')").arg(QLatin1String(Adapter)));
}

bool BluezMock::addDevice(const QString& address, const QString& name, int rssi)
{
    // Names and addresses go in as arguments, never as code.
    const QString path
        = QStringLiteral("/org/bluez/%1/dev_").arg(QLatin1String(Adapter)) + QString(address).replace(':', '_');
    return call(QStringLiteral("mock.AddDevice('%1', sys.argv[1], sys.argv[2])\n"
                               "device = dbus.Interface(bus.get_object('org.bluez', sys.argv[3]), "
                               "'org.freedesktop.DBus.Mock')\n"
                               "device.UpdateProperties('org.bluez.Device1', "
                               "{'RSSI': dbus.Int16(int(sys.argv[4])), 'Name': sys.argv[2]})")
                    .arg(QLatin1String(Adapter)),
                { address, name, path, QString::number(rssi) });
}
