#pragma once

#include "startup/tasks/IAction.h"

#include <QString>

// "Preparing": readies the restored Windows in audit mode for the run. Closes the System
// Preparation tool, restarts Explorer, puts the re-launch shortcut on the desktop and
// makes sure the recovery environment is present and enabled. Every failure is logged;
// the task never reports an error.
class PrepareSystem : public IAction {
    Q_OBJECT

public:
    static constexpr const char* ReAgentConfig = "C:\\Windows\\System32\\Recovery\\ReAgent.xml";
    static constexpr const char* RecoveryPartitionType = "{de94bba4-06d1-4d40-a16a-bfd50179d6ac}";
    static constexpr const char* ZeroGuid = "{00000000-0000-0000-0000-000000000000}";
    static constexpr const char* RecoveryImage = "R:\\Recovery\\WindowsRE\\Winre.wim";
    static constexpr const char* RecoveryDrive = "R:/";
    static constexpr const char* ShortcutName = "/Re-Launch_CorvaneTovReimaging_Startup.lnk";
    static constexpr const char* ProgramName = "/TovStartup.exe";
    static constexpr const char* MountScriptName = "mount_recovery.ps1";
    static constexpr int ProcessStartMs = 5000;
    static constexpr int MountScriptMs = 30000;

    PrepareSystem();

    // The mount script's text for a partition GUID, empty to search by type alone.
    static QString mountScript(const QString& partitionGuid);
    // Whether the file holds a shell link: its 76-byte header with the link class id.
    static bool isShortcut(const QString& path);
    // Whether the text is a partition GUID the script may quote: {8-4-4-4-12 hex digits}.
    static bool isPartitionGuid(const QString& text);

public slots:
    void start() override;

private:
    void closeSysprep();
    void ensureExplorerRunning();
    void createDesktopShortcut(const QString& shortcutPath);
    void checkRecoveryEnvironment();
    bool readReAgentConfig(const QString& filePath, QString& locationPath, QString& partitionGuid) const;
    bool mountRecoveryPartition(const QString& partitionGuid);
};
