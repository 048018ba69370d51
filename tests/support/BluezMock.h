#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A Bluetooth service for tests: a private system bus (dbus-daemon) running
// python3-dbusmock's bluez5 template, with this process pointed at it through
// DBUS_SYSTEM_BUS_ADDRESS. Qt binds its system bus once per process, so a test that
// uses it starts the mock before anything opens a Bluetooth object; and Qt's discovery
// bookkeeping is shared per adapter, so one scanning test per process (as CTest runs
// them), else a late "discovery ended" of one test's scan aborts the next one's.
class BluezMock {
public:
    static constexpr const char* Adapter = "hci0";

    BluezMock();
    ~BluezMock();
    BluezMock(const BluezMock&) = delete;
    BluezMock& operator=(const BluezMock&) = delete;

    // Starts the bus and the mock and waits (with a deadline) until the mock answers.
    // False with the reason in error() when this host cannot run them.
    bool start();
    QString error() const { return m_error; }

    // Back to the start: no adapter, no device, no injected failure.
    bool reset();
    bool addAdapter();
    // A device in range of the adapter with that name and signal.
    bool addDevice(const QString& address, const QString& name, int rssi);

private:
    // Runs a few lines of dbus-python against the mock, with `bus` and `mock` bound and
    // the arguments in sys.argv[1:].
    bool call(const QString& script, const QStringList& arguments = {});

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_mock;
    QString m_address;
    QString m_error;
};
