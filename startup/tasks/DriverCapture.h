#pragma once

#include "startup/core/SystemInfo.h"
#include "startup/tasks/IAction.h"

#include <QString>

// "Capturing": saves the restored Windows's drivers to the driver library, under
// <manufacturer>\<model>\<architecture>\ of the configured folder or share. A device
// without a driver stops it first and opens the Device Manager for the operator. The
// drivers are exported into working folders of the system drive, which the attempt
// removes again when it made them.
class DriverCapture : public IAction {
    Q_OBJECT

public:
    // The capture script's text as PowerShell reads it.
    static const char CaptureScript[];
    // The letter a share destination is mounted on.
    static constexpr char ShareDrive[] = "L:";

    explicit DriverCapture(const SystemInfo& system, QObject* parent = nullptr);

    void loadOptions(const StartupOptions& options) override;

public slots:
    void start() override;

protected:
    // True when no device lacks its driver.
    static bool findMissingDrivers();
    bool prepareDirectories();
    bool captureDrivers();
    bool uploadDrivers();

private:
    // Whether the folder is there now; made records that this attempt created it.
    static bool createRootDirectory(const QString& name, bool& made);
    static void removeRootDirectory(const QString& name);
    void cleanUp();

    SystemInfo m_systemInfo;
    QString m_driversPath;
    QString m_shareUser;
    QString m_sharePassword;
    bool m_shareMounted = false;
    bool m_madeDriverList = false;
    bool m_madeDriverExport = false;
};
