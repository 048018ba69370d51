#pragma once

#include <functional>

class CommunicationSessionWorker;
class Controller;
class Options;
class WebSocketClientManager;
struct ControllerServices;
struct ControllerState;
namespace Common::Hardware {
class HardwareInfo;
}
namespace Workflows {
class MainWorkflow;
}

// What the Controller hands each of its collaborators: its neighbours, its run state and
// its pool. The owner is there for its signals (the front ends listen to the Controller
// only), for its thread and as the parent of the timers, which Shutdown stops.
struct ControllerContext {
    Controller& owner;
    const ControllerServices& services;
    Options& options;
    CommunicationSessionWorker& sessionWorker;
    WebSocketClientManager& webSocketClientManager;
    Common::Hardware::HardwareInfo& inventory;
    Workflows::MainWorkflow& mainWorkflow;
    ControllerState& state;
    // Starts a task on the Controller's pool unless shutdown has begun.
    std::function<void(std::function<void()>)> startTask;
};
