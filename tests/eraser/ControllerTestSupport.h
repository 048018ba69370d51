/*
 * Builds a real Controller on fake services and records what it emits, so a test can compare the
 * record with what it expects. ControllerRig fills ControllerServices with pointers to its own
 * members, Make constructs the Controller from them and Record turns its signals into text in a
 * SignalLog. A test adjusts the services first, then calls Make, then drives the Controller and
 * polls with WaitUntil. The signal records sit behind mutexes because a signal may be emitted on
 * another thread.
 */
#pragma once

#include "Integrations/CorvaneManagementConsole.h"
#include "common/Networking/WebSocketClientManager.h"
#include "common/Options.h"
#include "common/Options/OptionsLoader.h"
#include "eraser/Controller.h"

#include "support/FakeInventory.h"
#include "Workflow/WorkflowHost.h"
#include "support/controller/RecordingSessionWorker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A console client whose clock the test sets, recording the settings it was given.
class FakeConsole : public CorvaneManagementConsole {
public:
    // Until SetTime is called this returns a default-constructed QDateTime, which is invalid. The
    // request is counted under the same lock, so a count read later includes the times already
    // handed out.
    QDateTime GetTime() override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++timeRequests;
        return time;
    }
    void SetTime(const QDateTime& value)
    {
        std::lock_guard<std::mutex> guard(lock);
        time = value;
    }
    int TimeRequests()
    {
        std::lock_guard<std::mutex> guard(lock);
        return timeRequests;
    }

private:
    std::mutex lock;
    QDateTime time;
    int timeRequests = 0;
};

// The names of the Controller's signals as they were emitted, from any thread.
class SignalLog {
public:
    void Add(const QString& name)
    {
        std::lock_guard<std::mutex> guard(lock);
        names.append(name);
    }
    QStringList Names() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return names;
    }
    // Matches whole entries, not prefixes: with "DeviceAdded /dev/sda" logged,
    // Count("DeviceAdded") is 0.
    int Count(const QString& name) const { return Names().count(name); }

private:
    mutable std::mutex lock;
    QStringList names;
};

// Runs the event loop until the condition holds or the deadline passes.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The condition comes before the deadline check, so one that already holds succeeds even with
    // a zero deadline. It runs on the calling thread between event rounds and must release any
    // lock it takes, since a slot run by processEvents may need the same one.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the sleep keeps the loop from
        // using a whole core.
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for a while, for checks that something does not happen.
inline void Spin(std::chrono::milliseconds duration)
{
    WaitUntil(
        [] {
            return false;
        },
        duration);
}

// The Controller over fakes: a recording session worker, a fake main workflow, a fake
// inventory, a scripted console clock and the real (idle) WebSocket link.
struct ControllerRig {
    explicit ControllerRig(const std::vector<std::string>& tokens)
    {
        OptionsLoader::Parse(options, tokens, true);
        // The services hold addresses of this object's members, so the rig has to outlive its
        // Controller and stay in place; its mutexes already rule out copying and moving.
        services.options = &options;
        services.sessionWorker = &worker;
        services.webSocketClientManager = &webSockets;
        services.inventory = &inventory;
        services.console = &console;
        services.unmountImagingShares = [this] {
            ++unmounts;
        };
    }

    Controller& Make()
    {
        // Signals emitted inside the constructor come before Record and are not logged. Call this
        // once per rig: the link outlives a replaced Controller, so a second call would connect
        // ConnectClients again and count one hello twice.
        controller = std::make_unique<Controller>(services);
        Record();
        return *controller;
    }

    void Record()
    {
        Controller* c = controller.get();
        // Makes a slot that logs a fixed name. It keeps only the pointer, which works for string
        // literals because they live as long as the program.
        auto add = [this](const char* name) {
            return [this, name] {
                events.Add(QString::fromLatin1(name));
            };
        };
        // No receiver object is given here or below, so the lambdas run directly on the emitting
        // thread, without waiting for the event loop.
        QObject::connect(c, &Controller::DeviceScanningStarted, add("DeviceScanningStarted"));
        QObject::connect(c, &Controller::DeviceScanningFinished, add("DeviceScanningFinished"));
        QObject::connect(c, &Controller::NoDevicesFound, add("NoDevicesFound"));
        QObject::connect(c, &Controller::RemovablesUpdated, add("RemovablesUpdated"));
        QObject::connect(c, &Controller::HardwareInfoAvailable, add("HardwareInfoAvailable"));
        QObject::connect(c, &Controller::BadCustomOverwritePattern, add("BadCustomOverwritePattern"));
        QObject::connect(c, &Controller::ChangeTimeError, add("ChangeTimeError"));
        QObject::connect(c, &Controller::DeviceAdded, [this](device_ptr_t d) {
            events.Add("DeviceAdded " + QString::fromStdString(d->GetPath()));
        });
        QObject::connect(c, &Controller::DeviceUpdated, [this](device_ptr_t d) {
            events.Add("DeviceUpdated " + QString::fromStdString(d->GetPath()));
        });
        QObject::connect(c, &Controller::DeviceRemoved, [this](device_key_t key) {
            events.Add("DeviceRemoved " + QString::fromStdString(key));
        });
        QObject::connect(c, &Controller::StartOperation, [this](std::string uuid) {
            events.Add("StartOperation " + QString::fromStdString(uuid));
        });
        QObject::connect(c, &Controller::MisconfigurationError, [this](QString text) {
            events.Add("MisconfigurationError " + text);
        });
        QObject::connect(c, &Controller::ConfigurationTokensDiscarded, [this](QString text) {
            events.Add("ConfigurationTokensDiscarded " + text);
        });
        QObject::connect(c, &Controller::TimeUpdated, [this](std::string text) {
            events.Add("TimeUpdated " + QString::fromStdString(text));
        });
        QObject::connect(c->GetWorkflowHost(), &Workflows::WorkflowHost::DeviceUpdated, [this](device_ptr_t d) {
            std::lock_guard<std::mutex> guard(hostLock);
            hostUpdated.push_back(d->GetUuid());
        });
        QObject::connect(c->GetWorkflowHost(), &Workflows::WorkflowHost::DeviceRemoved, [this](device_key_t key) {
            std::lock_guard<std::mutex> guard(hostLock);
            hostRemoved.push_back(key);
        });
        // Listens to the rig's own link, even when a test has put another one into services;
        // ConnectCount then says nothing about that other link.
        QObject::connect(&webSockets, &WebSocketClientManager::ConnectClients,
                         [this](QStringList urls, Common::DataStructs::ConnectionStartup hello) {
                             std::lock_guard<std::mutex> guard(helloLock);
                             // Adds one list per emission, so connectUrls[i] and hellos[i] belong
                             // together.
                             connectUrls.append(urls);
                             hellos.push_back(hello);
                         });
    }

    int ConnectCount()
    {
        std::lock_guard<std::mutex> guard(helloLock);
        return static_cast<int>(hellos.size());
    }

    Options options;
    ControllerServices services;
    RecordingSessionWorker worker;
    WebSocketClientManager webSockets;
    // What the workflows heard through the Controller's host.
    std::mutex hostLock;
    std::vector<std::string> hostUpdated;
    std::vector<std::string> hostRemoved;
    std::vector<std::string> Updated()
    {
        std::lock_guard<std::mutex> guard(hostLock);
        return hostUpdated;
    }
    std::vector<std::string> Removed()
    {
        std::lock_guard<std::mutex> guard(hostLock);
        return hostRemoved;
    }
    FakeInventory inventory;
    FakeConsole console;
    int unmounts = 0;
    SignalLog events;
    std::mutex helloLock;
    QList<QStringList> connectUrls;
    std::vector<Common::DataStructs::ConnectionStartup> hellos;
    // Declared last so that it is destroyed first, while the fakes it was given pointers to still
    // exist.
    std::unique_ptr<Controller> controller;
};
