#pragma once

#include "startup/tasks/IAction.h"

// "Cleaning": removes the first-logon answer file and script the restore left behind and
// every stored Wi-Fi profile. Failures are only logged; the task never reports an error.
class SystemCleanup : public IAction {
    Q_OBJECT

public:
    static constexpr const char* UnattendFile = "C:\\Windows\\Panther\\unattend.xml";
    static constexpr const char* FirstBootScript = "C:\\TOV_script.cmd";

    SystemCleanup();

public slots:
    void start() override;

private:
    // Also in a dry run: both files belong to the restore, not to the system.
    void removeSetupFiles();
    void deleteWifiProfiles();
};
