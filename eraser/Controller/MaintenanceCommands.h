#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <string>

class DeviceManager;
class Options;
struct ControllerServices;

// The one-shot maintenance commands, run before any front end; each writes its outcome to
// standard output and answers the program's exit code (1 when a failure was written).
// They use the device manager, the TPM and the options, and no state of the Controller.
class MaintenanceCommands {
    Q_DECLARE_TR_FUNCTIONS(Controller)

public:
    MaintenanceCommands(DeviceManager& deviceManager, const ControllerServices& services, const Options& options);

    int ProbeDriveInfo(const std::string& path);
    int ShrinkDco(const std::string& path, std::uint64_t sectors);
    int ShrinkHpa(const std::string& path, std::uint64_t sectors);
    int ShrinkAmax(const std::string& path, std::uint64_t sectors);
    int ClaimTpm();
    int DepopulateElement(const std::string& path);

private:
    int ReportShrink(bool done, const QString& success, const QString& failure, const std::string& path,
                     std::uint64_t sectors);

    DeviceManager& deviceManager;
    const ControllerServices& services;
    const Options& options;
};
