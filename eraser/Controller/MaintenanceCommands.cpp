#include "eraser/Controller/MaintenanceCommands.h"

#include "Device/DeviceManager.h"
#include "common/Hardware/Tpm.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Trust/ConsoleText.h"
#include "common/Utils/Time.h"
#include "eraser/Controller/Q.h"
#include "eraser/ControllerServices.h"

#include <chrono>
#include <iostream>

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

int MaintenanceCommands::ProbeDriveInfo(const std::string& path)
{
    std::cout << std::boolalpha;
    Say();
    Say(tr("Getting information for storage device: %1").arg(Shown(path)));
    const device_ptr_t device = deviceManager.CreateDriveForPath(path);
    if (!device) {
        Say();
        Say(tr("Unable to probe device for information"));
        Say();
        return 1;
    }
    if (!device->PredictErasureLevels()) {
        Say();
        Say(tr("Invalid device information"));
        Say();
        return 1;
    }
    device->GatherSmartData(device->GetStorageDevice().PreWipeSmartData);
    std::cout << Shown(device->GetInfoText()).toLocal8Bit().constData() << '\n' << std::flush;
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
    Say(failure.arg(Shown(path)));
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
        return closing(tr("Unable to probe device for information"), 1);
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
