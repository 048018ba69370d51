#pragma once

#include "common/Options/OperatingMode.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The Controller's run state that more than one of its collaborators reads: the stages of
// start-up, the console session, the workflow build, shutdown, and the operating mode.
// Set by whoever reaches the stage; read from the main, pool and device threads.
struct ControllerState {
    std::atomic<bool> initialized { false };
    std::atomic<bool> ready { false };
    std::atomic<bool> shuttingDown { false };
    std::atomic<bool> hardwareInfoGathered { false };
    std::atomic<bool> initialScanFinished { false };
    std::atomic<bool> raidDiscoveryFinished { false };
    std::atomic<bool> webSocketsConnected { false };
    // Set by the front end whose screen runs hardware-testing sessions.
    std::atomic<bool> testingSessionRunner { false };
    std::atomic<bool> clockVerified { false };
    std::atomic<bool> automaticMode { false };
    std::atomic<bool> workflowReady { false };
    std::atomic<bool> workflowErrorShown { false };
    std::atomic<bool> sessionEstablished { false };
    std::atomic<bool> statusChanged { false };
    std::atomic<bool> testingSessionRunning { false };
    // A termination signal is being handled: the operations are cancelled, the end follows.
    std::atomic<bool> terminating { false };
    // Jobs count from 1 across erasures, inventories, testing sessions and workflow reports.
    std::atomic<std::int32_t> nextJobNumber { 1 };

    // Set once by Initialize from option `operating-mode`.
    std::atomic<Common::OperatingMode> operatingMode { Common::OperatingMode::Manual };

    std::string ActiveWorkflow() const
    {
        std::lock_guard<std::mutex> guard(modeLock);
        return activeWorkflow;
    }
    void SetActiveWorkflow(std::string kind)
    {
        std::lock_guard<std::mutex> guard(modeLock);
        activeWorkflow = std::move(kind);
    }

private:
    // Guards activeWorkflow, read from device and pool threads.
    mutable std::mutex modeLock;
    std::string activeWorkflow = "erasure";
};
