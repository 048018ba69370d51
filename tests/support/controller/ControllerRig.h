/*
 * Builds a Controller whose services point at members of the rig, and records what it emits. The
 * constructor parses the tokens and fills in services; a test can then still adjust the fakes
 * before Make creates the Controller and Record connects to its signals. Controller signals go to
 * events, those of its workflow host to hostUpdated and hostRemoved, and connection requests to
 * connectUrls and hellos. The slots run in whichever thread emits, so these records are kept under
 * locks.
 */
#pragma once

#include "common/Networking/WebSocketClientManager.h"
#include "common/Options.h"
#include "common/Options/OptionsLoader.h"
#include "eraser/Controller.h"

#include "Workflow/WorkflowHost.h"
#include "support/FakeInventory.h"
#include "support/WaitUntil.h"
#include "support/controller/FakeConsole.h"
#include "support/controller/RecordingSessionWorker.h"
#include "support/controller/SignalLog.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The Controller over fakes: a recording session worker, a fake main workflow, a fake
// inventory, a scripted console clock and the real (idle) WebSocket link.
struct ControllerRig {
    // services takes the addresses of members, so the rig must stay where it is and outlive every
    // use of services.
    explicit ControllerRig(const std::vector<std::string>& tokens)
    {
        OptionsLoader::Parse(options, tokens, true);
        services.options = &options;
        services.sessionWorker = &worker;
        services.webSocketClientManager = &webSockets;
        services.inventory = &inventory;
        services.console = &console;
        // Only counts the request; no share is touched.
        services.unmountImagingShares = [this] {
            ++unmounts;
        };
    }

    // The rig keeps ownership, so the reference ends with it. webSockets outlives a replaced
    // controller: each further call connects to it once more, and one ConnectClients would then be
    // recorded several times.
    Controller& Make()
    {
        controller = std::make_unique<Controller>(services);
        Record();
        return *controller;
    }

    // Needs the controller to exist, so signals emitted inside its constructor are not recorded.
    void Record()
    {
        Controller* c = controller.get();
        // Makes a slot without parameters, which Qt accepts for a signal with any arguments. Only
        // the pointer to name is captured, so pass string literals.
        auto add = [this](const char* name) {
            return [this, name] {
                events.Add(QString::fromLatin1(name));
            };
        };
        QObject::connect(c, &Controller::DeviceScanningStarted, add("DeviceScanningStarted"));
        QObject::connect(c, &Controller::DeviceScanningFinished, add("DeviceScanningFinished"));
        QObject::connect(c, &Controller::NoDevicesFound, add("NoDevicesFound"));
        QObject::connect(c, &Controller::RemovablesUpdated, add("RemovablesUpdated"));
        QObject::connect(c, &Controller::HardwareInfoAvailable, add("HardwareInfoAvailable"));
        QObject::connect(c, &Controller::BadCustomOverwritePattern, add("BadCustomOverwritePattern"));
        QObject::connect(c, &Controller::ChangeTimeError, add("ChangeTimeError"));
        // The path becomes part of the entry. SignalLog::Count compares whole entries, so it finds
        // "DeviceAdded " plus the path, but not "DeviceAdded" alone.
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
        // Without a context object the connection is direct, hence the lock. Devices are noted
        // here by UUID, not by path as in events.
        QObject::connect(c->GetWorkflowHost(), &Workflows::WorkflowHost::DeviceUpdated, [this](device_ptr_t d) {
            std::lock_guard<std::mutex> guard(hostLock);
            hostUpdated.push_back(d->GetUuid());
        });
        QObject::connect(c->GetWorkflowHost(), &Workflows::WorkflowHost::DeviceRemoved, [this](device_key_t key) {
            std::lock_guard<std::mutex> guard(hostLock);
            hostRemoved.push_back(key);
        });
        // Each request adds one entry to both lists, so the same index in connectUrls and hellos
        // belongs to the same request. A request with two URLs counts as one in ConnectCount.
        QObject::connect(&webSockets, &WebSocketClientManager::ConnectClients,
                         [this](QStringList urls, Common::DataStructs::ConnectionStartup hello) {
                             std::lock_guard<std::mutex> guard(helloLock);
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
    // Returns a copy made under the lock, so a test can go through it while other threads still
    // add entries.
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
    // Guards connectUrls and hellos; take it before reading them while the Controller may still
    // emit.
    std::mutex helloLock;
    QList<QStringList> connectUrls;
    std::vector<Common::DataStructs::ConnectionStartup> hellos;
    // Declared last so that it is destroyed first, while the fakes that services points to still
    // exist.
    std::unique_ptr<Controller> controller;
};
