#include "support/LogCapture.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include "common/Platform/UsbListener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using Common::Platform::UsbListener;
using Common::Platform::UsbPort;

namespace {

// Takes the listener's signals on the test's thread, so the spies read them safely.
class Relay : public QObject {
    Q_OBJECT
public:
    explicit Relay(UsbListener& listener)
    {
        connect(&listener, &UsbListener::portInfoAdded, this, &Relay::added, Qt::QueuedConnection);
        connect(&listener, &UsbListener::portInfoUpdated, this, &Relay::updated, Qt::QueuedConnection);
    }
signals:
    void added(Common::Platform::UsbPort port);
    void updated(Common::Platform::UsbPort port);
};

UsbPort PortAt(const QSignalSpy& spy, qsizetype index)
{
    return spy.at(index).at(0).value<UsbPort>();
}

QJsonObject Device(const char* speed, bool hub = false)
{
    return QJsonObject { { "speed", speed }, { "hub", hub } };
}

// A root hub whose USB 2 port 1 and USB 3 port 5 are the two halves of one connector;
// port 3 is built in (not user-connectable).
QJsonObject CompanionHub(int devInst, QJsonValue onPort1, QJsonValue onPort5)
{
    QJsonObject port1 { { "port", 1 }, { "userConnectable", true }, { "companion", 5 }, { "usb", 2 } };
    QJsonObject port5 { { "port", 5 }, { "userConnectable", true }, { "companion", 1 }, { "usb", 3 } };
    if (onPort1.isObject())
        port1.insert("device", onPort1);
    if (onPort5.isObject())
        port5.insert("device", onPort5);
    const QJsonObject port3 { { "port", 3 }, { "userConnectable", false }, { "device", Device("full") } };
    return QJsonObject { { "devInst", double(devInst) }, { "ports", QJsonArray { port1, port3, port5 } } };
}

class UsbListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("platform.usb.debug=true"));
        Hubs({ CompanionHub(1, {}, {}) });
        listener.SetPause(std::chrono::milliseconds(20));
    }
    void TearDown() override
    {
        listener.requestInterruption();
        listener.wait();
        QLoggingCategory::setFilterRules(QString());
    }

    // Rewritten in one step, so a scan never reads half a file.
    void Hubs(const QJsonArray& hubs)
    {
        QSaveFile file(machine.Path(QStringLiteral("usb.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject { { "hubs", hubs } }).toJson());
        ASSERT_TRUE(file.commit());
    }

    TestMachine machine;
    // Before the listener, so it outlives the listener's thread and its last messages.
    LogCapture log;
    UsbListener listener;
    Relay relay { listener };
    QSignalSpy added { &relay, &Relay::added };
    QSignalSpy updated { &relay, &Relay::updated };
};

} // namespace

TEST_F(UsbListenerTest, PortLifeCycleOnACompanionPair)
{
    listener.start();
    // Nothing plugged in: nothing at all is reported (the built-in port is never examined).
    Spin(std::chrono::milliseconds(300));
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(updated.count(), 0);

    // A USB 3 stick shows on the USB 3 half only and is one USB 3 port.
    Hubs({ CompanionHub(1, {}, Device("super")) });
    ASSERT_TRUE(WaitUntil([&] {
        return added.count() == 1;
    }));
    EXPECT_EQ(PortAt(added, 0).portId, "0105");
    EXPECT_EQ(PortAt(added, 0).standard, 3);
    EXPECT_TRUE(PortAt(added, 0).attached);
    EXPECT_TRUE(PortAt(added, 0).vendor.isEmpty());

    // Unplugged: reported at every scan, never attached.
    Hubs({ CompanionHub(1, {}, {}) });
    ASSERT_TRUE(WaitUntil([&] {
        return updated.count() > 0 && !PortAt(updated, updated.count() - 1).attached;
    }));
    const qsizetype unplugged = updated.count();
    ASSERT_TRUE(WaitUntil([&] {
        return updated.count() >= unplugged + 5;
    }));
    for (qsizetype i = unplugged; i < updated.count(); ++i) {
        EXPECT_EQ(PortAt(updated, i).portId, "0105");
        EXPECT_FALSE(PortAt(updated, i).attached);
    }

    // A USB 2 device in the same connector lands on the companion half: the known
    // port is attached again and no second port is announced.
    Hubs({ CompanionHub(1, Device("high"), {}) });
    ASSERT_TRUE(WaitUntil([&] {
        return updated.count() > 0 && PortAt(updated, updated.count() - 1).attached;
    }));
    Spin(std::chrono::milliseconds(100));
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(PortAt(updated, updated.count() - 1).portId, "0105");
    EXPECT_EQ(PortAt(updated, updated.count() - 1).standard, 3);
}

TEST_F(UsbListenerTest, PortIdsPadHubAndPortNumbers)
{
    const QJsonObject hub12 {
        { "devInst", 12 },
        { "ports",
          QJsonArray { QJsonObject { { "port", 4 }, { "userConnectable", true }, { "device", Device("high") } } } }
    };
    const QJsonObject hub7 {
        { "devInst", 7 },
        { "usb", 1 },
        { "ports",
          QJsonArray { QJsonObject { { "port", 10 }, { "userConnectable", true }, { "device", Device("full") } } } }
    };
    Hubs({ hub12, hub7 });
    listener.start();
    ASSERT_TRUE(WaitUntil([&] {
        return added.count() == 2;
    }));
    EXPECT_EQ(PortAt(added, 0).portId, "1204");
    EXPECT_EQ(PortAt(added, 0).standard, 2);
    EXPECT_EQ(PortAt(added, 1).portId, "0710");
    EXPECT_EQ(PortAt(added, 1).standard, 1);
}

TEST_F(UsbListenerTest, ExternalHubIsOnePortAndItsDevicesAreNotExamined)
{
    // A USB 3 hub holds both halves of the connector; the hub itself is a hub
    // interface too, with devices on its ports, but it is no root hub.
    const QJsonObject external {
        { "devInst", 40 },
        { "root", false },
        { "ports",
          QJsonArray { QJsonObject { { "port", 1 }, { "userConnectable", true }, { "device", Device("high") } } } }
    };
    Hubs({ CompanionHub(1, Device("high", true), Device("super", true)), external });
    listener.start();
    ASSERT_TRUE(WaitUntil([&] {
        return updated.count() >= 3;
    }));
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(PortAt(added, 0).portId, "0101");
    EXPECT_EQ(PortAt(added, 0).standard, 3);
    for (qsizetype i = 0; i < updated.count(); ++i)
        EXPECT_EQ(PortAt(updated, i).portId, "0101");
}

TEST_F(UsbListenerTest, FailingQueryIsLoggedAndTheKnownPortNotAttached)
{
    Hubs({ CompanionHub(1, {}, Device("super")) });
    listener.start();
    ASSERT_TRUE(WaitUntil([&] {
        return added.count() == 1;
    }));
    QJsonObject hub = CompanionHub(1, {}, Device("super"));
    QJsonArray ports = hub.value("ports").toArray();
    QJsonObject port5 = ports[2].toObject();
    port5.insert("fail", QJsonObject { { "ioctl", "connection" }, { "error", 31 } });
    ports[2] = port5;
    hub.insert("ports", ports);
    Hubs({ hub });
    ASSERT_TRUE(log.WaitFor("DeviceIoControl Failed -- IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX -- Error code: 31",
                            1, std::chrono::seconds(5)));
    ASSERT_TRUE(WaitUntil([&] {
        return updated.count() > 0 && !PortAt(updated, updated.count() - 1).attached;
    }));
    EXPECT_EQ(added.count(), 1);

    port5.insert("fail", QJsonObject { { "ioctl", "connectorProperties" }, { "error", 1167 } });
    ports[2] = port5;
    hub.insert("ports", ports);
    Hubs({ hub });
    EXPECT_TRUE(log.WaitFor("DeviceIoControl Failed -- IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES -- Error code: 1167", 1,
                            std::chrono::seconds(5)));
}

TEST_F(UsbListenerTest, MalformedDescriptionsAreSkipped)
{
    QJsonArray tooMany;
    for (int j = 1; j <= 256; ++j)
        tooMany.append(QJsonObject { { "port", j }, { "userConnectable", true }, { "device", Device("high") } });
    const QJsonObject bigHub { { "devInst", 2 }, { "ports", tooMany } };
    const QJsonObject badCompanion {
        { "devInst", 3 },
        { "ports",
          QJsonArray {
              QJsonObject {
                  { "port", 1 }, { "userConnectable", true }, { "companion", 9 }, { "device", Device("high") } },
              QJsonObject { { "port", 2 }, { "userConnectable", true }, { "device", Device("high") } } } }
    };
    Hubs({ bigHub, badCompanion, QJsonValue("not a hub"), QJsonObject { { "ports", QJsonArray {} } },
           CompanionHub(4, Device("high"), {}) });
    listener.start();
    ASSERT_TRUE(WaitUntil([&] {
        return updated.count() >= 4;
    }));
    QStringList ids;
    for (qsizetype i = 0; i < added.count(); ++i)
        ids << PortAt(added, i).portId;
    EXPECT_EQ(ids, QStringList({ "0302", "0401" }));

    // Text that is no JSON at all leaves no hubs: the known ports are not attached.
    QSaveFile file(machine.Path(QStringLiteral("usb.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"hubs\": [ {\"devInst\": ");
    ASSERT_TRUE(file.commit());
    ASSERT_TRUE(WaitUntil([&] {
        return updated.count() > 0 && !PortAt(updated, updated.count() - 1).attached;
    }));
}

TEST_F(UsbListenerTest, InterruptionEndsTheThreadWithinOnePause)
{
    listener.SetPause(std::chrono::milliseconds(1000));
    listener.start();
    Spin(std::chrono::milliseconds(200));
    QElapsedTimer timer;
    timer.start();
    listener.requestInterruption();
    ASSERT_TRUE(listener.wait(2000));
    EXPECT_LT(timer.elapsed(), 1000);
}

// With the machine allowing "usb", the scans read this computer's USB tree.
TEST(UsbListenerHostTest, ScansOfThisComputerReportHotplugPorts)
{
    TestMachine machine({ { "allow", QJsonArray { "usb" } } });
    LogCapture log;
    UsbListener listener;
    listener.SetPause(std::chrono::milliseconds(50));
    Relay relay(listener);
    QSignalSpy added(&relay, &Relay::added);
    QSignalSpy updated(&relay, &Relay::updated);
    listener.start();
    // Three scans: at least the time of three pauses and their work.
    const QDeadlineTimer deadline(600);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    listener.requestInterruption();
    ASSERT_TRUE(listener.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.Contains(QStringLiteral("Failed to get handle on USB Hubs.")));
    // Each reported port is a hot-plug port node of a root hub whose bus number
    // (the hub number of a controller's first root hub) the port id starts with.
    QSet<int> buses;
    int hotplugPorts = 0;
    const QDir usb(QStringLiteral("/sys/bus/usb/devices"));
    for (const QString& name : usb.entryList(QStringList { QStringLiteral("usb*") })) {
        buses.insert(name.mid(3).toInt());
        const QDir ports(usb.filePath(QStringLiteral("%1/%2-0:1.0").arg(name, name.mid(3))));
        for (const QString& port : ports.entryList(QStringList { name + QStringLiteral("-port*") })) {
            QFile type(ports.filePath(port + QStringLiteral("/connect_type")));
            hotplugPorts += type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "hotplug";
        }
    }
    EXPECT_LE(added.count(), hotplugPorts);
    for (qsizetype i = 0; i < added.count(); ++i) {
        const UsbPort port = added.at(i).at(0).value<UsbPort>();
        ASSERT_EQ(port.portId.size(), 4);
        EXPECT_TRUE(buses.contains(port.portId.left(2).toInt())) << port.portId.toStdString();
    }
    for (qsizetype i = 0; i < updated.count(); ++i)
        EXPECT_GE(updated.at(i).at(0).value<UsbPort>().portId.size(), 4);
}

#include "UsbListenerTest.moc"
