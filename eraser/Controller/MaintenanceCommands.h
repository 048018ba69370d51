#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class DeviceManager;
class Options;
struct ControllerServices;

// The one-shot maintenance commands, run before any front end; each writes its outcome to
// standard output, why it failed to the caller's standard error, and answers the program's
// exit code (1 when a failure was written).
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
    // Where a failure's reason goes (the caller's standard error); standard output when unset.
    void SetTellCaller(std::function<void(const QString&)> tell) { tellCaller = std::move(tell); }

private:
    // The reason a command failed, with what the user could do instead.
    void Fail(const QString& text) const;
    // Why no drive answers at the path when none of the machine's drives has it: the drives
    // there are, to name instead; empty when the path is one of them.
    QString MissingDrive(const std::string& path) const;
    // "Unable to probe device for information" and why; opened: the drive was opened but
    // did not answer.
    QString UnableToProbe(const std::string& path, bool opened) const;
    int ReportShrink(bool done, const QString& success, const QString& failure, const std::string& path,
                     std::uint64_t sectors);

    DeviceManager& deviceManager;
    const ControllerServices& services;
    const Options& options;
    std::function<void(const QString&)> tellCaller;
};
