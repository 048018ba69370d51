#pragma once

#include "Device/IDevice.h"
#include "reimaging/Imaging.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>

class CommunicationSessionWorker;
class DeviceManager;
class CorvaneManagementConsole;
class IDeviceOperation;
class RaidControllers;
class Options;
namespace Common::DataStructs {
class Operation;
}
class WebSocketClientManager;
namespace Common::Hardware {
class HardwareInfo;
class Tpm;
} // namespace Common::Hardware
namespace Workflows {
class MainWorkflow;
}

// The neighbours the Controller drives, set before the first Controller::Instance (the
// process-wide ones when left empty); tests build a Controller over fakes instead.
struct ControllerServices {
    Options* options = nullptr;
    CommunicationSessionWorker* sessionWorker = nullptr;
    WebSocketClientManager* webSocketClientManager = nullptr;
    // Left empty, the Controller builds its own over its workflow host.
    Workflows::MainWorkflow* mainWorkflow = nullptr;
    Common::Hardware::HardwareInfo* inventory = nullptr;
    // The client through which the ready check asks the console for its time.
    CorvaneManagementConsole* console = nullptr;
    // Releases the network shares that the imaging library mounted.
    std::function<void()> unmountImagingShares;
    // The local clock that the clock text shows and the console's time is compared to.
    std::function<QDateTime()> localNow;
    // A new TPM accessor for each use, given the owner pass phrase setting.
    std::function<std::unique_ptr<Common::Hardware::Tpm>(const std::string& ownerPassPhrase)> makeTpm;
    // The device manager the Controller owns.
    std::function<std::unique_ptr<DeviceManager>()> makeDeviceManager;
    // The long waits of the maintenance commands (depopulation).
    std::function<void(std::chrono::seconds)> wait;
    // Lists the images at a source (path, user, password), as the imaging library does.
    std::function<int(const std::string&, const std::string&, const std::string&, std::list<tov::imaging::ImageInfo>&)>
        listImages;
    // Loads the RAID back ends whose tool finds a controller into the list.
    std::function<void(RaidControllers&)> loadRaidControllers;
    // Builds the support bundle and answers its path, empty when it could not be made.
    std::function<std::string()> createIssueArchive;
    // The re-imaging operation of the computer (device may be null).
    std::function<std::unique_ptr<IDeviceOperation>(device_ptr_t, std::shared_ptr<Common::DataStructs::Operation>,
                                                    const Options&)>
        makeReimageOperation;

    // The record Controller::Instance uses; the process-wide neighbours fill the gaps.
    static ControllerServices& Global();
    ControllerServices WithDefaults() const;
};
