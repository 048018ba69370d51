#include "eraser/ControllerServices.h"

#include "Device/DeviceManager.h"
#include "Device/Raid/RaidControllers.h"
#include "Integrations/CorvaneManagementConsole.h"
#include "Operations/ReimageOperation.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Hardware/Tpm.h"
#include "common/Networking/WebSocketClientManager.h"
#include "common/Options.h"
#include "common/Platform/Windows/System.h"
#include "common/Utils/IssueReport.h"
#include "eraser/CommunicationSessionWorker.h"
#include "reimaging/Imaging.h"

#include "winapi/time/Time.h"

#include <QTimeZone>

#include <thread>

namespace {

// The machine's clock in its own time zone, as the stand-in keeps them.
QDateTime MachineLocalNow()
{
    SYSTEMTIME time {};
    ::GetSystemTime(&time);
    const QDateTime utc(QDate(time.wYear, time.wMonth, time.wDay),
                        QTime(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds), Qt::UTC);
    return utc.toTimeZone(Common::Platform::GetSystemTimeZone());
}

} // namespace

ControllerServices& ControllerServices::Global()
{
    static ControllerServices services;
    return services;
}

ControllerServices ControllerServices::WithDefaults() const
{
    ControllerServices filled = *this;
    if (!filled.options)
        filled.options = &Options::Global();
    if (!filled.sessionWorker)
        filled.sessionWorker = &CommunicationSessionWorker::Global();
    if (!filled.webSocketClientManager) {
        static WebSocketClientManager manager;
        filled.webSocketClientManager = &manager;
    }
    if (!filled.inventory)
        filled.inventory = &Common::Hardware::HardwareInfo::Instance();
    if (!filled.console) {
        static CorvaneManagementConsole console;
        filled.console = &console;
    }
    if (!filled.unmountImagingShares)
        filled.unmountImagingShares = [] {
            tov::imaging::release_network_shares();
        };
    if (!filled.localNow)
        filled.localNow = MachineLocalNow;
    if (!filled.makeTpm)
        filled.makeTpm = [](const std::string& ownerPassPhrase) {
            return std::make_unique<Common::Hardware::Tpm>(ownerPassPhrase);
        };
    if (!filled.makeDeviceManager)
        filled.makeDeviceManager = [] {
            return std::make_unique<DeviceManager>();
        };
    if (!filled.wait)
        filled.wait = [](std::chrono::seconds duration) {
            std::this_thread::sleep_for(duration);
        };
    if (!filled.loadRaidControllers)
        filled.loadRaidControllers = [](RaidControllers& controllers) {
            controllers.LoadRaidControllers();
        };
    if (!filled.listImages)
        filled.listImages = tov::imaging::get_available_images;
    if (!filled.createIssueArchive)
        filled.createIssueArchive = Common::Utils::System::CreateIssueReport;
    if (!filled.makeReimageOperation)
        filled.makeReimageOperation = [](device_ptr_t device, std::shared_ptr<Common::DataStructs::Operation> record,
                                         const Options& given) -> std::unique_ptr<IDeviceOperation> {
            return std::make_unique<ReimageOperation>(std::move(device), std::move(record), given);
        };
    return filled;
}
