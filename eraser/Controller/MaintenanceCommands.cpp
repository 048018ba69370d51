#include "eraser/Controller/MaintenanceCommands.h"

#include "Device/DeviceManager.h"
#include "Device/Platform/Windows.h"
#include "common/Hardware/Tpm.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Trust/ConsoleText.h"
#include "common/Utils/Time.h"
#include "eraser/Controller/FrontEndRules.h"
#include "eraser/Controller/Q.h"
#include "eraser/ControllerServices.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

namespace Name = Common::OptionNames;

MaintenanceCommands::MaintenanceCommands(DeviceManager& devices, const ControllerServices& given,
                                         const Options& settings)
    : deviceManager(devices)
    , services(given)
    , options(settings)
{
}

namespace {

// A device path or a drive's own text as the terminal may show it: no escape sequence or
// direction mark in it reaches the terminal as one.
QString Shown(const std::string& text)
{
    return Common::Trust::ConsoleText::EscapedLines(Q(text));
}

// One line of a maintenance command on standard output, flushed at once.
void Say(const QString& text = {})
{
    std::cout << text.toLocal8Bit().constData() << '\n' << std::flush;
}

} // namespace

void MaintenanceCommands::Fail(const QString& text) const
{
    if (tellCaller) {
        tellCaller(text);
        return;
    }
    Say();
    Say(text);
    Say();
}

QString MaintenanceCommands::MissingDrive(const std::string& path) const
{
    std::vector<std::string> drives = Platform::EnumeratePhysicalDrives();
    std::sort(drives.begin(), drives.end(), FrontEndRules::PathListsBefore);
    if (std::find(drives.begin(), drives.end(), path) != drives.end())
        return {};
    QStringList shown;
    for (const std::string& drive : drives)
        shown << Shown(drive);
    if (shown.isEmpty())
        return tr("There is no drive %1: this machine shows no drives.").arg(Shown(path));
    return tr("There is no drive %1. The drives of this machine: %2.")
        .arg(Shown(path), shown.join(QStringLiteral(", ")));
}

QString MaintenanceCommands::UnableToProbe(const std::string& path, bool opened) const
{
    const QString missing = opened ? QString() : MissingDrive(path);
    return tr("Unable to probe device for information: %1")
        .arg(missing.isEmpty() ? tr("%1 does not answer as a storage device.").arg(Shown(path)) : missing);
}

int MaintenanceCommands::ProbeDriveInfo(const std::string& path)
{
    std::cout << std::boolalpha;
    Say();
    Say(tr("Getting information for storage device: %1").arg(Shown(path)));
    const device_ptr_t device = deviceManager.CreateDriveForPath(path);
    if (!device) {
        Fail(UnableToProbe(path, false));
        return 1;
    }
    if (!device->PredictErasureLevels()) {
        Fail(tr("Invalid device information: the levels of %1 cannot be told from what it answered.").arg(Shown(path)));
        return 1;
    }
    device->GatherSmartData(device->GetStorageDevice().PreWipeSmartData);
    // Its fields are written out already: a line feed in a drive's text is no line of its own.
    std::cout << device->GetInfoText() << '\n' << std::flush;
    return 0;
}

int MaintenanceCommands::ReportShrink(bool done, const QString& success, const QString& failure,
                                      const std::string& path, std::uint64_t sectors)
{
    if (done) {
        Say(success.arg(Shown(path)));
        Say(tr("\tNew Size: %1 Sectors").arg(sectors));
        return 0;
    }
    const QString missing = MissingDrive(path);
    Fail(missing.isEmpty() ? failure.arg(Shown(path)) : failure.arg(Shown(path)) + QStringLiteral(": ") + missing);
    return 1;
}

int MaintenanceCommands::ShrinkDco(const std::string& path, std::uint64_t sectors)
{
    return ReportShrink(deviceManager.SetDcoSectors(path, sectors), tr("DCO Successfully Set For Device: %1"),
                        tr("DCO Unsuccessfully Set For Device: %1"), path, sectors);
}

int MaintenanceCommands::ShrinkHpa(const std::string& path, std::uint64_t sectors)
{
    return ReportShrink(deviceManager.SetHpaSectors(path, sectors), tr("HPA Successfully Set For Device: %1"),
                        tr("HPA Unsuccessfully Set For Device: %1"), path, sectors);
}

int MaintenanceCommands::ShrinkAmax(const std::string& path, std::uint64_t sectors)
{
    return ReportShrink(deviceManager.SetAmaxSectors(path, sectors), tr("AMAX Successfully Set For Device: %1"),
                        tr("AMAX Unsuccessfully Set For Device: %1"), path, sectors);
}

int MaintenanceCommands::ClaimTpm()
{
    const auto tpm = services.makeTpm(options.GetString(Name::TpmOwnerPassphrase));
    if (!tpm || !tpm->IsPresent()) {
        Say(tr("No TPM Device present to claim"));
        return 1;
    }
    if (tpm->Claim()) {
        Say(tr("TPM Device successfully claimed"));
        return 0;
    }
    Say(tr("Unable to claim TPM Device"));
    return 1;
}

int MaintenanceCommands::DepopulateElement(const std::string& path)
{
    constexpr std::chrono::seconds kStep(45);
    constexpr std::int64_t kGraceSeconds = 36000;
    auto line = [](const QString& text) {
        Say();
        Say(text);
    };
    auto closing = [&](const QString& text, int code) {
        line(text);
        Say();
        return code;
    };

    line(tr("Attempting to depopulate the last available storage element for device: %1").arg(Shown(path)));
    const device_ptr_t device = deviceManager.CreateDriveForPath(path);
    if (!device || !device->PredictErasureLevels()) {
        Fail(UnableToProbe(path, device != nullptr));
        return 1;
    }
    if (!device->SupportsDepopulation()) {
        return closing(tr("Device doesn't support storage element depopulation"), 1);
    }
    const std::int64_t estimate = device->GetDepopulationTimeout();
    const QString estimateText = Q(Common::Utils::Time::SecondsToHms(static_cast<int>(estimate)));
    line(tr("Starting storage element depopulation. Estimated Duration: %1").arg(estimateText));
    if (device->RemoveElementAndTruncate(0) != Common::DataStructs::ErrorCode::Success) {
        return closing(tr("Error encountered while attempting to initiate the depopulate remove and truncate command"),
                       1);
    }

    // Time passes only in the waits, so the waited total is the elapsed time.
    std::int64_t waited = 0;
    auto wait = [&] {
        services.wait(kStep);
        waited += kStep.count();
    };
    auto read = [&] {
        const auto state = device->GetElementDepopulationState(0);
        line(tr("Time waited: %1 of an estimated %2")
                 .arg(Q(Common::Utils::Time::SecondsToHms(static_cast<int>(waited))), estimateText));
        return state;
    };
    wait();
    auto state = read();
    while (state == Common::DataStructs::ErrorCode::Pending) {
        wait();
        if (waited > estimate + kGraceSeconds) {
            return closing(tr("Depopulation remove and truncate operation timed out"), 1);
        }
        wait();
        state = read();
    }
    if (state == Common::DataStructs::ErrorCode::Success) {
        return closing(tr("Storage element has been successfully depopulated!"), 0);
    }
    return closing(tr("Error encountered while performing the depopulate remove and truncate command"), 1);
}
