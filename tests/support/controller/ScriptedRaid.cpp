/*
 * Answers the RAID questions from script_ and notes the mode and configuration changes in calls_.
 * A successful Reconfigure sets reconfigured_, which the next RequiresConfiguration takes into
 * account.
 */
#include "ScriptedRaid.h"

#include <utility>

ScriptedRaid::ScriptedRaid(Script script)
    : script_(std::move(script))
{
    // Held while the controller list is filled and published.
    std::lock_guard<std::recursive_mutex> guard(m_operationLock);
    Raid::Controller controller;
    controller.Name = script_.name;
    controller.ProblemDrives = script_.problemDrives;
    m_controllers.push_back(controller);
    Publish();
}

void ScriptedRaid::Record(const char* call)
{
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(call);
}

std::vector<std::string> ScriptedRaid::Calls() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

bool ScriptedRaid::RequiresHbaMode(std::string& prompt)
{
    prompt = script_.hbaPrompt;
    return !prompt.empty();
}

bool ScriptedRaid::SetHbaMode(bool& rebootRequired, bool& powerOffRequired)
{
    // Noted before the outcome is known, so a scripted failure is in Calls too.
    Record("hba");
    rebootRequired = script_.reboot;
    powerOffRequired = script_.shutdown;
    return script_.hbaSwitches;
}

bool ScriptedRaid::RequiresConfiguration(std::string& reason)
{
    bool needed = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // With a reason set, the answer is true until Reconfigure succeeds, then false, unless
        // stillNeedsConfiguration keeps it true. Without a reason it is false from the start.
        needed = !script_.configurationReason.empty() && (!reconfigured_ || script_.stillNeedsConfiguration);
    }
    if (needed) {
        reason = script_.configurationReason;
    }
    return needed;
}

bool ScriptedRaid::Reconfigure(std::string& reason)
{
    Record("reconfigure");
    // A scripted failure returns before reconfigured_ is set, so configuration stays required.
    if (!script_.reconfigures) {
        reason = script_.reconfigureReason;
        return false;
    }
    // Taken only after Record has released the same non-recursive lock.
    std::lock_guard<std::mutex> guard(lock_);
    reconfigured_ = true;
    return true;
}

bool ScriptedRaid::SetRaidMode(bool& rebootRequired, bool& powerOffRequired)
{
    Record("raid");
    rebootRequired = script_.reboot;
    powerOffRequired = script_.shutdown;
    return script_.raidModeSwitches;
}
