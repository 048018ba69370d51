#include "Device/DeviceManager.h"

#include "Device/Ata/AtaIdentify.h"
#include "Device/AtaDevice.h"
#include "Device/BasicDevice.h"
#include "Device/NvmeDevice.h"
#include "Device/PlaceholderDevice.h"
#include "Device/Platform/Windows.h"
#include "Device/Raid/RaidControllers.h"
#include "Device/Scsi/ModeCapacity.h"
#include "Device/SatDevice.h"
#include "Device/ScsiDevice.h"
#include "Device/Utils/DeviceLogging.h"

#include "common/Trust/DriveClaims.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/String.h"
#include "common/Utils/Uuid.h"
#include "datastructs/DeviceNotificationCodes.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <system_error>
#include <thread>
#include <utility>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::ToInt;
using Common::DataStructs::Transport;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int32_t kStateProbing = 1;
constexpr std::int32_t kStateRaidAssigned = 2;
constexpr std::int32_t kStateReady = 4;
constexpr std::int32_t kStateRemoved = 6;

constexpr std::chrono::milliseconds kPassInterval(50);
constexpr std::chrono::seconds kWaitInterval(1);

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The record as JSON for the log, without the drive's PSID.
QString RedactedJson(const StorageDevice& device)
{
    StorageDevice copy = device;
    copy.PSID = "<REDACTED>";
    return Q(copy.ToJson());
}

std::string NormalisedPath(const std::string& path)
{
    std::string normalised = Common::Utils::String::ToLower(path);
    std::replace(normalised.begin(), normalised.end(), '/', '\\');
    return normalised;
}

// The rules that keep a drive from erasure, in the order they are tried.
struct WipeRule {
    std::function<bool(const StorageDevice&, const DeviceManager::Settings&)> applies;
    const char* reason;
};

bool InIgnoreList(const DeviceManager::Settings& s, const std::string& token)
{
    return !s.IgnoreDevices.empty() && Common::Utils::String::ContainsIgnoreCase(s.IgnoreDevices, token);
}

const std::vector<WipeRule>& WipeRules()
{
    // Never destroyed: a scan thread can still be judging a drive while the process exits.
    static const auto* const rules = new std::vector<WipeRule> {
        { [](const StorageDevice& d, const DeviceManager::Settings& s) {
             return d.Removable && s.IgnoreUsbDrives;
         },
          "because the software is configured to ignore USB devices" },
        { [](const StorageDevice& d, const DeviceManager::Settings& s) {
             return d.Removable && s.IgnoreUsbBootDrives && d.ContainsLiveBoot;
         },
          "because the software is configured to ignore USB boot devices that contain Quillmere" },
        { [](const StorageDevice& d, const DeviceManager::Settings& s) {
             return d.Removable && !s.RemovableDeviceTagName.empty() && !s.AllowNonTaggedRemovables;
         },
          "because the software is configured to ignore non-file-tagged removable devices" },
        { [](const StorageDevice& d, const DeviceManager::Settings& s) {
             return !d.Removable && s.OnlyUsbDrives;
         },
          "because the software is configured to only show USB devices" },
        { [](const StorageDevice& d, const DeviceManager::Settings&) {
             return d.ContainsProduct;
         },
          "because the device contains Quillmere" },
        { [](const StorageDevice& d, const DeviceManager::Settings&) {
             return d.ContainsReportingTag;
         },
          "because the device contains a removable logging tag" },
        { [](const StorageDevice& d, const DeviceManager::Settings& s) {
             return s.IgnoreWindowsDrives && d.ContainsWindows;
         },
          "because the software is configured to ignore devices containing Windows" },
        { [](const StorageDevice& d, const DeviceManager::Settings& s) {
             return d.TcgLocked && InIgnoreList(s, "opal-locked");
         },
          "because the device is opal locked" },
        { [](const StorageDevice& d, const DeviceManager::Settings& s) {
             return d.SecurityLocked && InIgnoreList(s, "security-locked");
         },
          "because the device is security locked" },
        { [](const StorageDevice& d, const DeviceManager::Settings& s) {
             return InIgnoreList(s, d.DevicePath);
         },
          "because the device is set to be ignored" },
    };
    return *rules;
}

} // namespace

DeviceManager::DeviceManager() = default;

DeviceManager::~DeviceManager()
{
    StopActiveScanning();
    {
        std::lock_guard<std::mutex> guard(m_scanThreadsLock);
        for (auto& record : m_scanThreads)
            if (record->Thread.joinable())
                record->Thread.detach();
        m_scanThreads.clear();
    }
    std::unique_lock<std::mutex> guard(m_runningProbesLock);
    m_probesFinished.wait(guard, [this] {
        return m_runningProbes == 0;
    });
}

bool DeviceManager::StartActiveScanning(bool wait)
{
    {
        std::lock_guard<std::mutex> guard(m_scanThreadsLock);
        for (auto& record : m_scanThreads)
            if (record->Thread.joinable())
                record->Thread.detach();
        m_scanThreads.clear();
    }
    {
        std::lock_guard<std::mutex> guard(m_devicesLock);
        m_devices.clear();
    }
    for (const std::string& path : Platform::EnumeratePhysicalDrives())
        StartScanThread(path);
    qCInfo(lcDevice) << "Beginning active drive scanning";
    if (!m_running.exchange(true)) {
        m_scanner = std::thread(&DeviceManager::Scanner, this);
        m_watcher = std::thread(&DeviceManager::WatchScanThreads, this);
    }
    if (wait) {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(m_scanThreadsLock);
                if (m_scanThreads.empty())
                    break;
            }
            std::this_thread::sleep_until(Clock::now() + kWaitInterval);
        }
    }
    return true;
}

void DeviceManager::StopActiveScanning()
{
    m_running = false;
    if (m_scanner.joinable())
        m_scanner.join();
    if (m_watcher.joinable())
        m_watcher.join();
}

void DeviceManager::StartScanThread(const std::string& path)
{
    const std::string& limiter = m_settings.LimitScan;
    if (!limiter.empty()) {
        try {
            const std::regex expression(limiter, std::regex::ECMAScript);
            if (!std::regex_search(path, expression)) {
                qCInfo(lcDevice).noquote() << Q(path) << "ignored due to scan limiter. Limiter" << Q(limiter);
                return;
            }
        } catch (const std::regex_error& error) {
            qCWarning(lcDevice).noquote()
                << "Invalid scan limiter regex pattern:" << Q(limiter) << "Error:" << error.what();
        }
    }
    auto record = std::make_shared<ScanThread>();
    record->DevicePath = path;
    {
        std::lock_guard<std::mutex> guard(m_runningProbesLock);
        ++m_runningProbes;
    }
    try {
        record->Thread = std::thread([this, record] {
            AddDrive(record->DevicePath, record->Completion);
            std::lock_guard<std::mutex> guard(m_runningProbesLock);
            --m_runningProbes;
            m_probesFinished.notify_all();
        });
    } catch (const std::system_error& error) {
        // The drive stays unprobed until it is attached again.
        qCWarning(lcDevice).noquote() << "Failed to start the scan thread for" << Q(path) << error.what();
        std::lock_guard<std::mutex> guard(m_runningProbesLock);
        --m_runningProbes;
        m_probesFinished.notify_all();
        return;
    }
    std::lock_guard<std::mutex> guard(m_scanThreadsLock);
    m_scanThreads.push_back(std::move(record));
}

bool DeviceManager::RegisteredPath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(m_devicesLock);
    return std::any_of(m_devices.begin(), m_devices.end(), [&](const auto& entry) {
        return entry.second->GetStorageDevice().DevicePath == path;
    });
}

void DeviceManager::AddDrive(const std::string& path, std::atomic<Clock::time_point>& completion)
{
    if (RegisteredPath(path)) {
        completion = Clock::now();
        return;
    }
    StorageDevice record;
    record.DevicePath = path;
    const ErrorCode result = Platform::GetDeviceDetails(record);
    if (result != ErrorCode::Success) {
        qCDebug(lcDevice).noquote() << "Failed to gather information for" << Q(path) << "Result" << ToInt(result);
        completion = Clock::now();
        return;
    }
    qCInfo(lcDevice).noquote() << "Adding device" << Q(path)
                               << QStringLiteral("[%1,%2]").arg(Q(record.Manufacturer), Q(record.Model));
    // A listed drive is this program's until it ends or the drive goes: another program of
    // the suite neither erases nor restores onto it meanwhile.
    if (std::string holder; !Common::Trust::DriveClaims::Claim(path, &holder))
        qCWarning(lcDevice).noquote() << Q(Common::Trust::DriveClaims::InUseText(path, holder));

    const device_key_t key = Common::Utils::Uuid::Create();
    auto placeholder = std::make_shared<PlaceholderDevice>(record);
    placeholder->GetStorageDevice().UUID = key;
    {
        std::lock_guard<std::mutex> guard(m_devicesLock);
        m_devices[key] = placeholder;
    }

    device_ptr_t device = CreateDrive(record);
    if (!device) {
        completion = Clock::now();
        qCWarning(lcDevice).noquote() << "Failed to create device" << RedactedJson(record);
        return;
    }
    device->GetStorageDevice().UUID = key;
    {
        std::lock_guard<std::mutex> guard(m_devicesLock);
        const auto entry = m_devices.find(key);
        if (entry == m_devices.end()) {
            completion = Clock::now();
            return;
        }
        entry->second = device;
        DeviceCreatedCallbacks.Invoke(device);
    }

    StorageDevice& probed = device->GetStorageDevice();
    probed.State = kStateProbing;
    AssignRaidDetails(device);
    probed.State = kStateRaidAssigned;
    device->GatherSmartData(probed.PreWipeSmartData);
    ScanDeviceForFiles(device);
    UpdateAllowWipingFlag(device);
    qCDebug(lcDevice).noquote() << "Probed device details" << RedactedJson(probed);

    std::lock_guard<std::mutex> guard(m_devicesLock);
    const auto entry = m_devices.find(key);
    if (entry != m_devices.end()) {
        probed.State = kStateReady;
        entry->second = device;
        if (probed.AllowWiping)
            m_deviceAddedCallbacks.Invoke(device);
        m_deviceUpdatedCallbacks.Invoke(device);
    }
    completion = Clock::now();
}

void DeviceManager::RemoveDrive(const std::string& path)
{
    qCInfo(lcDevice).noquote() << "RemoveDrive()" << Q(path);
    device_ptr_t device;
    {
        std::lock_guard<std::mutex> guard(m_devicesLock);
        for (const auto& [key, candidate] : m_devices)
            if (candidate->GetStorageDevice().DevicePath == path) {
                device = candidate;
                break;
            }
    }
    if (!device)
        return;
    device->GetStorageDevice().State = kStateRemoved;
    Common::Trust::DriveClaims::Release(path);
    {
        std::lock_guard<std::mutex> guard(m_scanThreadsLock);
        const auto found
            = std::find_if(m_scanThreads.begin(), m_scanThreads.end(), [&](const std::shared_ptr<ScanThread>& record) {
                  return record->DevicePath == path;
              });
        if (found != m_scanThreads.end()) {
            if ((*found)->Thread.joinable())
                (*found)->Thread.detach();
            m_scanThreads.erase(found);
        }
    }
    const device_key_t key = device->GetUuid();
    std::lock_guard<std::mutex> guard(m_devicesLock);
    if (m_devices.erase(key) > 0)
        m_deviceRemovedCallbacks.Invoke(key);
}

void DeviceManager::Scanner()
{
    std::vector<std::string> known;
    for (const std::string& path : Platform::EnumeratePhysicalDrives()) {
        StorageDevice record;
        record.DevicePath = path;
        if (Platform::GetDeviceDetails(record) == ErrorCode::Success)
            known.push_back(path);
    }
    while (m_running) {
        const std::vector<std::string> current = Platform::EnumeratePhysicalDrives();
        std::vector<std::string> removed;
        std::vector<std::string> added;
        for (const std::string& path : known)
            if (std::find(current.begin(), current.end(), path) == current.end())
                removed.push_back(path);
        for (const std::string& path : current)
            if (std::find(known.begin(), known.end(), path) == known.end())
                added.push_back(path);
        for (const std::string& path : removed) {
            qCInfo(lcDevice).noquote() << "Device removed" << Q(path);
            RemoveDrive(path);
            known.erase(std::remove(known.begin(), known.end(), path), known.end());
        }
        for (const std::string& path : added) {
            qCInfo(lcDevice).noquote() << "Device detected" << Q(path);
            known.push_back(path);
            StartScanThread(path);
        }
        std::this_thread::sleep_until(Clock::now() + kPassInterval);
    }
}

void DeviceManager::WatchScanThreads()
{
    bool reported = false;
    std::size_t lastCount = 0;
    while (m_running) {
        std::size_t count = 0;
        {
            std::lock_guard<std::mutex> guard(m_scanThreadsLock);
            count = m_scanThreads.size();
        }
        if (!reported || count != lastCount) {
            ScanActivityCallbacks.Invoke(count);
            lastCount = count;
            reported = true;
        }
        {
            std::lock_guard<std::mutex> guard(m_scanThreadsLock);
            for (auto it = m_scanThreads.begin(); it != m_scanThreads.end();) {
                if ((*it)->Completion.load() != Clock::time_point::min()) {
                    if ((*it)->Thread.joinable())
                        (*it)->Thread.join();
                    it = m_scanThreads.erase(it);
                } else {
                    ++it;
                }
            }
        }
        std::this_thread::sleep_until(Clock::now() + kPassInterval);
    }
}

device_ptr_t DeviceManager::CreateDrive(const StorageDevice& device)
{
    // Candidate classes by transport, most specific first; the base class takes any drive
    // that opens and has a size.
    using Maker = std::function<device_ptr_t()>;
    const auto ata = [&] {
        return std::make_shared<AtaDevice>(device, m_settings.IgnoreDcoSize, m_settings.IgnoreAmaxSize);
    };
    const auto scsi = [&] {
        return std::make_shared<ScsiDevice>(device);
    };
    const auto nvme = [&] {
        return std::make_shared<NvmeDevice>(device);
    };
    const auto basic = [&] {
        return std::make_shared<BasicDevice>(device);
    };
    const auto sat = [&] {
        return std::make_shared<SatDevice>(device, m_settings.IgnoreDcoSize, m_settings.IgnoreAmaxSize);
    };
    // Translation layers report "ATA" as the inquiry vendor of the drive behind them.
    const bool ataBehindScsi = device.Manufacturer.rfind("ATA", 0) == 0;
    std::vector<std::pair<const char*, Maker>> candidates;
    switch (static_cast<Transport>(device.Transport)) {
    case Transport::Scsi:
        if (ataBehindScsi)
            candidates.emplace_back("SatDevice", sat);
        candidates.emplace_back("ScsiDevice", scsi);
        break;
    case Transport::Ata:
        candidates.emplace_back("AtaDevice", ata);
        break;
    case Transport::Nvme:
        candidates.emplace_back("NvmeDevice", nvme);
        break;
    case Transport::Raid:
        if (ataBehindScsi)
            candidates.emplace_back("SatDevice", sat);
        candidates.emplace_back("NvmeDevice", nvme);
        candidates.emplace_back("AtaDevice", ata);
        candidates.emplace_back("ScsiDevice", scsi);
        break;
    default:
        break;
    }
    candidates.emplace_back("BasicDevice", basic);
    for (const auto& [name, make] : candidates) {
        device_ptr_t candidate = make();
        if (candidate && candidate->PredictErasureLevels()) {
            qCInfo(lcDevice).noquote() << *candidate
                                       << QStringLiteral("Determined to be of type %1").arg(QLatin1String(name));
            return candidate;
        }
    }
    return nullptr;
}

device_ptr_t DeviceManager::CreateDriveForPath(const std::string& path)
{
    StorageDevice record;
    record.DevicePath = path;
    Platform::GetDeviceDetails(record);
    return CreateDrive(record);
}

std::vector<device_ptr_t> DeviceManager::GetRemovableDevices(const std::vector<device_key_t>& excluded)
{
    std::vector<device_ptr_t> devices;
    std::lock_guard<std::mutex> guard(m_devicesLock);
    for (const auto& [key, device] : m_devices) {
        if (std::find(excluded.begin(), excluded.end(), key) != excluded.end())
            continue;
        const StorageDevice& d = device->GetStorageDevice();
        if (d.Removable && (m_settings.RemovableDeviceTagName.empty() || d.ContainsReportingTag))
            devices.push_back(device);
    }
    return devices;
}

std::vector<device_ptr_t> DeviceManager::GetRemovableBootDevices(const std::vector<device_key_t>& excluded)
{
    std::vector<device_ptr_t> devices;
    std::lock_guard<std::mutex> guard(m_devicesLock);
    for (const auto& [key, device] : m_devices) {
        if (std::find(excluded.begin(), excluded.end(), key) != excluded.end())
            continue;
        const StorageDevice& d = device->GetStorageDevice();
        if (d.Removable && d.ContainsLiveBoot)
            devices.push_back(device);
    }
    return devices;
}

void DeviceManager::NotifyDeviceUpdatedByUuid(const device_key_t& uuid)
{
    device_ptr_t device;
    {
        std::lock_guard<std::mutex> guard(m_devicesLock);
        const auto entry = m_devices.find(uuid);
        if (entry == m_devices.end())
            return;
        device = entry->second;
    }
    m_deviceUpdatedCallbacks.Invoke(device);
}

int DeviceManager::RegisterDeviceAddedCallback(CallbackList<device_ptr_t>::Function callback)
{
    return m_deviceAddedCallbacks.Connect(std::move(callback));
}

int DeviceManager::RegisterDeviceUpdatedCallback(CallbackList<device_ptr_t>::Function callback)
{
    return m_deviceUpdatedCallbacks.Connect(std::move(callback));
}

int DeviceManager::RegisterDeviceRemovedCallback(CallbackList<device_key_t>::Function callback)
{
    return m_deviceRemovedCallbacks.Connect(std::move(callback));
}

void DeviceManager::AssignRaidDetails(const device_ptr_t& device)
{
    if (!m_raidControllers)
        return;
    StorageDevice& record = device->GetStorageDevice();
    qCInfo(lcDevice).noquote() << "AssignRaidDetails()" << Q(record.DevicePath);
    using Common::Utils::String::ContainsIgnoreCase;
    for (const auto& controller : m_raidControllers->GetLoadedControllers()) {
        if (!controller->SupportsDriveLookup())
            continue;
        std::vector<Raid::PhysicalDrive> drives;
        if (!controller->GetDrivesForDevice(record.DevicePath, drives))
            continue;
        std::vector<StorageDevice> members;
        for (const Raid::PhysicalDrive& drive : drives) {
            qCDebug(lcDevice).noquote() << "Found RAID drive" << Q(drive.Vendor) << Q(drive.Model) << Q(drive.Serial)
                                        << "associated with" << Q(record.DevicePath);
            StorageDevice member;
            member.Manufacturer = drive.Vendor;
            member.Model = drive.Model;
            member.Serial = drive.Serial;
            member.Sectors = Common::Utils::String::ToULongLong(drive.Sectors, 0, 10);
            member.LogicalSectorSize = Common::Utils::String::ToULong(drive.SectorSize, 0, 10);
            member.EnclosureNumber = drive.Enclosure;
            member.Slot = drive.Slot;
            if (ContainsIgnoreCase(drive.Interface, "sas"))
                member.Transport = ToInt(Transport::Scsi);
            else if (ContainsIgnoreCase(drive.Interface, "sata"))
                member.Transport = ToInt(Transport::Ata);
            else if (ContainsIgnoreCase(drive.Interface, "fc"))
                member.Transport = ToInt(Transport::FibreChannel);
            members.push_back(std::move(member));
        }
        record.SetRaidDrives(members);
        return;
    }
}

bool DeviceManager::PathIsOnMountPoint(const std::string& path, const std::string& mountPoint)
{
    std::string root = NormalisedPath(mountPoint);
    while (!root.empty() && root.back() == '\\')
        root.pop_back();
    if (root.empty())
        return false;
    const std::string candidate = NormalisedPath(path);
    if (!Common::Utils::String::StartsWith(candidate, root))
        return false;
    return candidate.size() == root.size() || candidate[root.size()] == '\\';
}

std::string DeviceManager::ApplicationDirectory() const
{
    return Common::Utils::FileSystem::GetApplicationDirectory();
}

void DeviceManager::ScanDeviceForFiles(const device_ptr_t& device)
{
    StorageDevice& record = device->GetStorageDevice();
    qCInfo(lcDevice).noquote() << "ScanDeviceForFiles()" << Q(record.DevicePath);
    if (record.Partitions.empty())
        return;
    using Common::Utils::FileSystem::PathContainsAtLeastOneOf;
    const std::string applicationDirectory = ApplicationDirectory();
    for (const auto& volume : record.Partitions) {
        std::string root;
        bool mountedHere = false;
        if (!volume.MountPoints.empty()) {
            root = volume.MountPoints.front();
        } else {
            root = Platform::GetFreeDriveLetter();
            // The mount call takes the volume's GUID path with its trailing backslash.
            std::string volumeName = volume.VolumePath;
            if (volumeName.empty() || volumeName.back() != '\\')
                volumeName += '\\';
            if (root.empty() || Platform::SetVolumeMountPoint(root, volumeName) != ErrorCode::Success) {
                qCInfo(lcDevice).noquote() << "Could not mount" << Q(volume.VolumePath) << "for the file scan";
                continue;
            }
            mountedHere = true;
        }
        record.IsMountable = true;
        if (PathContainsAtLeastOneOf(root, { "config.sys", "ntldr", "Windows/explorer.exe" }))
            record.ContainsWindows = true;
        if (PathContainsAtLeastOneOf(root,
                                     { "qjv-options.cfg", "qx-options.cfg", "isolinux/vmlinux", "sources/boot.wim" }))
            record.ContainsLiveBoot = true;
        for (const std::string& mountPoint : volume.MountPoints)
            if (PathIsOnMountPoint(applicationDirectory, mountPoint))
                record.ContainsProduct = true;
        if (!m_settings.RemovableDeviceTagName.empty()
            && PathContainsAtLeastOneOf(root, { m_settings.RemovableDeviceTagName }))
            record.ContainsReportingTag = true;
        if (mountedHere)
            Platform::DeleteVolumeMountPoint(root);
    }
}

void DeviceManager::UpdateAllowWipingFlag(const device_ptr_t& device)
{
    StorageDevice& record = device->GetStorageDevice();
    qCInfo(lcDevice).noquote() << "UpdateAllowWipingFlag()" << Q(record.DevicePath);
    record.AllowWiping = true;
    for (const WipeRule& rule : WipeRules()) {
        if (rule.applies(record, m_settings)) {
            record.AllowWiping = false;
            qCInfo(lcDevice).noquote() << "Prevent wiping of" << Q(record.DevicePath) << rule.reason;
            return;
        }
    }
}

// ---- drive preparation -----------------------------------------------------------------

namespace {

namespace Id = Ata::Identify;

namespace Code = Common::DataStructs::DeviceNotificationCode;
// A drive that has just taken a new overlay needs a moment before it takes further commands.
constexpr std::chrono::seconds kDcoSettleTime(1);

// IDENTIFY DEVICE word 128.
constexpr int kSecurityWord = 128;
constexpr int kSecuritySupported = 0, kSecurityEnabled = 1, kSecurityLocked = 2, kSecurityFrozen = 3;

bool SecurityBits(const AtaDevice& device, std::initializer_list<int> bits)
{
    return std::all_of(bits.begin(), bits.end(), [&](int bit) {
        return Id::Bit(device.GetIdentifyData(), kSecurityWord, bit);
    });
}

// Words 78 and 79 bit 6.
bool PreservationEnabled(const AtaDevice& device)
{
    return Id::Bit(device.GetIdentifyData(), 78, 6) && Id::Bit(device.GetIdentifyData(), 79, 6);
}

// The feature flags as the drive's last identification recorded them (IDENTIFY DEVICE
// words 82/85 bit 10, 83/86 bit 11, and word 119 bit 8 with major version 7 or later).
bool HpaFeatureEnabled(const AtaDevice& device)
{
    return device.GetStorageDevice().SupportsHpa && device.GetStorageDevice().HpaEnabled;
}

bool DcoFeatureEnabled(const AtaDevice& device)
{
    return device.GetStorageDevice().SupportsDco && device.GetStorageDevice().DcoEnabled;
}

bool AmaxFeatureSupported(const AtaDevice& device)
{
    return device.GetStorageDevice().SupportsAmax;
}

} // namespace

ErrorCode DeviceManager::ThawDrives(const std::map<device_key_t, device_ptr_t>& devices)
{
    ErrorCode result = ErrorCode::NotSupported;
    for (const auto& [key, device] : devices) {
        auto* ata = dynamic_cast<AtaDevice*>(device.get());
        if (!ata || !ata->GetStorageDevice().SecurityFrozenOnCreate)
            continue;
        // With preservation on, the drive keeps its frozen state across the reset.
        const bool preservationSwitched = PreservationEnabled(*ata);
        if (preservationSwitched)
            ata->SoftwareSettingsPreservation(false);
        if (Platform::ResetDevice(device->GetHandle()) != ErrorCode::Success)
            qCWarning(lcDevice).noquote() << *ata << "Could not be reloaded";
        else
            result = ata->Identify();
        if (SecurityBits(*ata, { kSecuritySupported, kSecurityFrozen })) {
            qCWarning(lcDevice).noquote() << *ata << "Could not be thawed";
            result = ErrorCode::DeviceError;
        }
        // Switched back even when the first switch reported a failure: the drive may
        // have taken the command before the check afterwards failed.
        if (preservationSwitched)
            ata->SoftwareSettingsPreservation(true);
    }
    return result;
}

ErrorCode DeviceManager::UnlockDrives(const std::map<device_key_t, device_ptr_t>& devices)
{
    ErrorCode result = ErrorCode::NotSupported;
    for (const auto& [key, device] : devices) {
        auto* ata = dynamic_cast<AtaDevice*>(device.get());
        if (!ata || !SecurityBits(*ata, { kSecuritySupported, kSecurityEnabled }))
            continue;
        if (SecurityBits(*ata, { kSecurityLocked })) {
            std::optional<ErrorCode> refusal;
            {
                std::lock_guard<std::mutex> guard(m_refusedPasswordsLock);
                if (const auto found = m_refusedUnlocks.find(key); found != m_refusedUnlocks.end())
                    refusal = found->second;
            }
            // A frozen drive refuses without judging the password, so only a refusal of
            // an unfrozen drive is remembered.
            const bool judged = !SecurityBits(*ata, { kSecurityFrozen });
            result = refusal ? *refusal : ata->UnlockWithBuiltInPassword(false);
            if (result != ErrorCode::Success) {
                qCWarning(lcDevice).noquote() << *ata << "Could not be unlocked";
                if (!refusal && judged) {
                    std::lock_guard<std::mutex> guard(m_refusedPasswordsLock);
                    m_refusedUnlocks.emplace(key, result);
                }
            } else {
                ata->GetStorageDevice().RemoveNotification(Code::SecurityLocked);
            }
        }
        if (!SecurityBits(*ata, { kSecuritySupported, kSecurityEnabled }))
            continue;
        {
            std::lock_guard<std::mutex> guard(m_refusedPasswordsLock);
            if (m_refusedPasswordRemovals.count(key) != 0)
                continue;
        }
        const bool judged = !SecurityBits(*ata, { kSecurityFrozen });
        if (ata->DisableBuiltInPassword(false) != ErrorCode::Success && judged) {
            std::lock_guard<std::mutex> guard(m_refusedPasswordsLock);
            m_refusedPasswordRemovals.insert(key);
        }
    }
    return result;
}

ErrorCode DeviceManager::RemoveProtectedAreaFromDrives(const std::map<device_key_t, device_ptr_t>& devices)
{
    ErrorCode result = ErrorCode::Success;
    std::map<device_key_t, device_ptr_t> changed;
    for (const auto& [key, device] : devices) {
        StorageDevice& record = device->GetStorageDevice();
        if (auto* ata = dynamic_cast<AtaDevice*>(device.get())) {
            if (HpaFeatureEnabled(*ata) && record.HpaCurrently) {
                if (ata->SetMaxAddress(record.SectorsHPA, true) != ErrorCode::Success)
                    ata->SetMaxAddress(record.SectorsHPA, false);
                if (record.HpaCurrently) {
                    result = ErrorCode::DeviceError;
                    qCWarning(lcDevice).noquote() << *ata << "Could not remove HPA from device";
                } else {
                    record.RemoveNotification(Code::Hpa);
                }
                changed[key] = device;
            }
            if (DcoFeatureEnabled(*ata) && record.DcoCurrently) {
                ata->DcoRestore();
                if (record.DcoCurrently) {
                    result = ErrorCode::DeviceError;
                    qCWarning(lcDevice).noquote() << *ata << "Could not remove DCO from device";
                } else {
                    record.RemoveNotification(Code::Dco);
                }
                changed[key] = device;
            }
            if (AmaxFeatureSupported(*ata) && record.AmaxCurrently) {
                ata->AccessibleMaxSetSectors(record.SectorsAMAX);
                if (record.AmaxCurrently) {
                    result = ErrorCode::DeviceError;
                    qCWarning(lcDevice).noquote() << *ata << "Could not remove AMAX from device";
                } else {
                    record.RemoveNotification(Code::Hpa);
                }
                changed[key] = device;
            }
        } else if (auto* scsi = dynamic_cast<ScsiDevice*>(device.get())) {
            if (!record.HpaCurrently)
                continue;
            scsi->SetSectorCount(Scsi::LargestBlockCount);
            scsi->UpdateProtectionInfo();
            if (record.HpaCurrently)
                result = ErrorCode::DeviceError;
            else
                record.RemoveNotification(Code::Hpa);
        }
    }
    // Drives found frozen are reset once more, now with their new limits, and checked
    // to have come up thawed.
    ThawDrives(changed);
    for (const auto& [key, device] : changed)
        m_deviceUpdatedCallbacks.Invoke(device);
    return result;
}

bool DeviceManager::SetHpaSectors(const std::string& path, std::uint64_t sectors)
{
    const device_ptr_t device = CreateDriveForPath(path);
    if (auto* ata = dynamic_cast<AtaDevice*>(device.get()))
        return HpaFeatureEnabled(*ata) && ata->SetMaxAddress(sectors, true) == ErrorCode::Success;
    if (auto* scsi = dynamic_cast<ScsiDevice*>(device.get()))
        return scsi->SetSectorCount(sectors) == ErrorCode::Success;
    return false;
}

bool DeviceManager::SetDcoSectors(const std::string& path, std::uint64_t sectors)
{
    const device_ptr_t device = CreateDriveForPath(path);
    auto* ata = dynamic_cast<AtaDevice*>(device.get());
    if (!ata || !DcoFeatureEnabled(*ata) || ata->DcoSetMaxSectors(sectors) != ErrorCode::Success)
        return false;
    std::this_thread::sleep_for(kDcoSettleTime);
    if (PreservationEnabled(*ata))
        ata->SoftwareSettingsPreservation(false);
    return true;
}

bool DeviceManager::SetAmaxSectors(const std::string& path, std::uint64_t sectors)
{
    const device_ptr_t device = CreateDriveForPath(path);
    auto* ata = dynamic_cast<AtaDevice*>(device.get());
    return ata && AmaxFeatureSupported(*ata) && ata->AccessibleMaxSetSectors(sectors) == ErrorCode::Success;
}
