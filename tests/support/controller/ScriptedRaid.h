#pragma once

#include "Device/Raid/IRaid.h"

#include <mutex>
#include <string>
#include <vector>

// A RAID back end that answers from a script and records the changing calls, from any
// thread. Its problem drives are published as one controller's.
class ScriptedRaid : public Raid::IRaid {
public:
    struct Script {
        std::string name = "Scripted RAID";
        // An empty prompt: the controller cannot switch to HBA mode.
        std::string hbaPrompt;
        bool hbaSwitches = true;
        bool reboot = false;
        bool shutdown = false;
        // An empty reason: no configuration needed.
        std::string configurationReason;
        bool reconfigures = true;
        std::string reconfigureReason;
        // Still needs configuration after a successful Reconfigure.
        bool stillNeedsConfiguration = false;
        bool raidModeSwitches = true;
        std::vector<Raid::PhysicalDrive> problemDrives;
    };

    explicit ScriptedRaid(Script script);

    bool LoadConfiguration() override { return true; }
    std::string GetName() override { return script_.name; }
    bool IsPresent() override { return true; }
    bool RequiresHbaMode(std::string& prompt) override;
    bool SetHbaMode(bool& rebootRequired, bool& powerOffRequired) override;
    bool RequiresConfiguration(std::string& reason) override;
    bool Reconfigure(std::string& reason) override;
    bool SetRaidMode(bool& rebootRequired, bool& powerOffRequired) override;

    // "hba", "reconfigure", "raid", in call order.
    std::vector<std::string> Calls() const;

private:
    void Record(const char* call);

    Script script_;
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    bool reconfigured_ = false;
};
