#include "common/Hardware/HardwareInfo.h"

#include "common/Crypto/Crypto.h"
#include "common/Hardware/HardwareInfoImpl.h"
#include "common/Utils/String.h"

#include <QByteArray>

#include <algorithm>
#include <string_view>

namespace Common::Hardware {

namespace {

std::atomic<std::int32_t> g_nextEntityId { 1 };

template <class Record>
void NumberAll(std::vector<Record>& records)
{
    for (Record& record : records)
        record.EntityId = HardwareInfo::NextEntityId();
}

template <class Record>
void NumberAnew(std::vector<Record>& fresh, const std::vector<Record>&)
{
    NumberAll(fresh);
}

template <class Record>
std::pair<std::string, std::string> MakerAndModel(const Record& record)
{
    return { record.Manufacturer, record.Model };
}

QString ComputeIdentifier(const DataStructs::Hardware& hardware)
{
    std::string text = hardware.Computer.UUID + hardware.Computer.Serial + hardware.Motherboard.Serial;
    for (const auto& processor : hardware.Processors)
        text += processor.Serial;
    if (text.empty())
        for (const auto& nic : hardware.NICS)
            text += nic.MACAddress;
    const Crypto::Bytes digest = Crypto::Sha256(text);
    const QString hex = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<int>(digest.size())).toHex());
    if (hex.size() >= 32)
        return Utils::String::FormatAsUuid(hex);
    return QString::fromStdString(hardware.Computer.UUID);
}

// Disks are listed by their device path, the numbers in it by value (PhysicalDrive2 before
// PhysicalDrive10), then by UUID: a drive's UUID is new at every start, so that order
// alone would differ from one start to the next.
bool ListedBefore(const DataStructs::StorageDevice& a, const DataStructs::StorageDevice& b)
{
    const std::string& x = a.DevicePath;
    const std::string& y = b.DevicePath;
    std::size_t i = 0;
    std::size_t j = 0;
    const auto digit = [](char c) {
        return c >= '0' && c <= '9';
    };
    while (i < x.size() && j < y.size()) {
        if (digit(x[i]) && digit(y[j])) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < x.size() && x[ei] == '0')
                ++ei;
            while (ej < y.size() && y[ej] == '0')
                ++ej;
            std::size_t ni = ei;
            std::size_t nj = ej;
            while (ni < x.size() && digit(x[ni]))
                ++ni;
            while (nj < y.size() && digit(y[nj]))
                ++nj;
            const std::string_view left(x.data() + ei, ni - ei);
            const std::string_view right(y.data() + ej, nj - ej);
            if (left.size() != right.size())
                return left.size() < right.size();
            if (left != right)
                return left < right;
            i = ni;
            j = nj;
            continue;
        }
        if (x[i] != y[j])
            return x[i] < y[j];
        ++i;
        ++j;
    }
    if (x.size() - i != y.size() - j)
        return x.size() - i < y.size() - j;
    return a.UUID < b.UUID;
}

void PutInDiskOrder(std::vector<DataStructs::StorageDevice>& disks)
{
    std::stable_sort(disks.begin(), disks.end(), ListedBefore);
}

} // namespace

HardwareInfo& HardwareInfo::Instance()
{
    static HardwareInfo instance;
    return instance;
}

std::int32_t HardwareInfo::NextEntityId()
{
    return g_nextEntityId.fetch_add(1);
}

void HardwareInfo::SetGatherer(Gatherer replacement)
{
    std::lock_guard<std::mutex> guard(stateLock);
    gatherer = std::move(replacement);
}

DataStructs::Hardware HardwareInfo::Gather() const
{
    Gatherer custom;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        custom = gatherer;
    }
    if (custom)
        return custom();
    HardwareInfoImpl impl;
    return impl.GatherHardware();
}

void HardwareInfo::Refresh()
{
    std::lock_guard<std::mutex> serial(refreshLock);
    DataStructs::Hardware fresh = Gather();
    fresh.StorageDevices.clear();

    // The devices' records are read outside the lock: a device may report to the cache
    // from its own thread while it is being read.
    std::map<std::string, RegisteredDevice> registered;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        registered = devices;
    }
    std::map<std::string, DataStructs::StorageDevice> records;
    for (const auto& [uuid, device] : registered)
        records.emplace(uuid, device.record());

    std::lock_guard<std::mutex> guard(stateLock);
    if (firstRefresh) {
        fresh.Computer.EntityId = NextEntityId();
        fresh.Motherboard.EntityId = NextEntityId();
        fresh.BIOS.EntityId = NextEntityId();
        NumberAll(fresh.Processors);
        NumberAll(fresh.RamSticks);
        NumberAll(fresh.NICS);
        NumberAll(fresh.DisplayAdapters);
        NumberAll(fresh.MultimediaCards);
        NumberAll(fresh.StorageControllers);
        NumberAll(fresh.OpticalDrives);
        NumberAll(fresh.Batteries);
        NumberAll(fresh.Displays);
        NumberAll(fresh.PointingDevices);
        NumberAll(fresh.Keyboards);
        NumberAll(fresh.Webcams);
        NumberAll(fresh.Microphones);
        NumberAll(fresh.Speakers);
        NumberAll(fresh.TouchBars);
        identifier = ComputeIdentifier(fresh);
        firstRefresh = false;
    } else {
        if (hardware.Computer.MDM != 0)
            fresh.Computer.MDM = hardware.Computer.MDM;
        fresh.Computer.EntityId = hardware.Computer.EntityId;
        fresh.Motherboard.EntityId = hardware.Motherboard.EntityId;
        fresh.BIOS.EntityId = hardware.BIOS.EntityId;
        const auto serial = [](const auto& record) {
            return record.Serial;
        };
        const auto makerAndModel = [](const auto& record) {
            return MakerAndModel(record);
        };
        AssignComponentIds(fresh.Processors, hardware.Processors, serial);
        AssignComponentIds(fresh.RamSticks, hardware.RamSticks, serial);
        AssignComponentIds(fresh.NICS, hardware.NICS, [](const auto& nic) {
            return nic.MACAddress;
        });
        AssignComponentIds(fresh.DisplayAdapters, hardware.DisplayAdapters, makerAndModel);
        AssignComponentIds(fresh.MultimediaCards, hardware.MultimediaCards, makerAndModel);
        AssignComponentIds(fresh.StorageControllers, hardware.StorageControllers, makerAndModel);
        AssignComponentIds(fresh.OpticalDrives, hardware.OpticalDrives, makerAndModel);
        AssignComponentIds(fresh.Batteries, hardware.Batteries, serial);
        AssignComponentIds(fresh.Displays, hardware.Displays, serial);
        NumberAnew(fresh.PointingDevices, hardware.PointingDevices);
        NumberAnew(fresh.Keyboards, hardware.Keyboards);
        NumberAnew(fresh.Webcams, hardware.Webcams);
        NumberAnew(fresh.Microphones, hardware.Microphones);
        NumberAnew(fresh.Speakers, hardware.Speakers);
        NumberAnew(fresh.TouchBars, hardware.TouchBars);
    }
    // Devices registered or removed while the records were read count as they are now.
    for (const auto& [uuid, device] : devices) {
        const auto read = records.find(uuid);
        if (read != records.end()) {
            fresh.StorageDevices.push_back(read->second);
            continue;
        }
        const auto index = hardware.FindStorageDeviceIndex(uuid);
        if (index >= 0)
            fresh.StorageDevices.push_back(hardware.StorageDevices[static_cast<std::size_t>(index)]);
    }
    PutInDiskOrder(fresh.StorageDevices);
    hardware = std::move(fresh);
}

void HardwareInfo::RefreshBatteries()
{
    std::lock_guard<std::mutex> serial(refreshLock);
    Gatherer custom;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        custom = gatherer;
    }
    std::vector<DataStructs::Battery> fresh;
    if (custom) {
        fresh = custom().Batteries;
    } else {
        HardwareInfoImpl impl;
        fresh = impl.GatherBatteryInfo();
    }
    std::lock_guard<std::mutex> guard(stateLock);
    AssignComponentIds(fresh, hardware.Batteries, [](const DataStructs::Battery& battery) {
        return battery.Serial;
    });
    hardware.Batteries = std::move(fresh);
}

DataStructs::Hardware HardwareInfo::GetHardware() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return hardware;
}

DataStructs::Computer HardwareInfo::GetComputer() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return hardware.Computer;
}

QString HardwareInfo::GetIdentifier() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return identifier;
}

DataStructs::Battery HardwareInfo::FindBattery(const std::string& serial) const
{
    std::lock_guard<std::mutex> guard(stateLock);
    for (const auto& battery : hardware.Batteries)
        if (battery.Serial == serial)
            return battery;
    return {};
}

bool HardwareInfo::FindStorageDevice(const std::string& uuid, DataStructs::StorageDevice& device) const
{
    std::lock_guard<std::mutex> guard(stateLock);
    const auto index = hardware.FindStorageDeviceIndex(uuid);
    if (index < 0)
        return false;
    device = hardware.StorageDevices[static_cast<std::size_t>(index)];
    return true;
}

void HardwareInfo::Register(const std::string& uuid, RegisteredDevice device, const DataStructs::StorageDevice& record)
{
    std::lock_guard<std::mutex> guard(stateLock);
    devices[uuid] = std::move(device);
    const auto index = hardware.FindStorageDeviceIndex(uuid);
    if (index >= 0) {
        hardware.StorageDevices[static_cast<std::size_t>(index)] = record;
    } else {
        hardware.StorageDevices.push_back(record);
    }
    PutInDiskOrder(hardware.StorageDevices);
}

void HardwareInfo::AddDisk(DataStructs::StorageDevice& device)
{
    UpdateDisk(device);
}

void HardwareInfo::UpdateDisk(DataStructs::StorageDevice& device)
{
    if (device.EntityId < 0)
        device.EntityId = NextEntityId();
    if (device.ContainsLiveBoot || device.ContainsReportingTag)
        return;
    const DataStructs::StorageDevice record = device;
    Register(record.UUID, { [record] {
                 return record;
             } },
             record);
}

void HardwareInfo::RemoveDisk(const std::string& uuid)
{
    RemoveDevice(uuid);
}

void HardwareInfo::RemoveDevice(const std::string& uuid)
{
    std::lock_guard<std::mutex> guard(stateLock);
    devices.erase(uuid);
    const auto index = hardware.FindStorageDeviceIndex(uuid);
    if (index >= 0)
        hardware.StorageDevices.erase(hardware.StorageDevices.begin() + index);
}

void HardwareInfo::SetMdmStatus(std::int32_t status, const std::string& timestamp)
{
    std::lock_guard<std::mutex> guard(stateLock);
    hardware.Computer.MDM = status;
    hardware.Computer.MDMTimestamp = timestamp;
}

std::uint64_t HardwareInfo::GetTotalPhysicalMemory() const
{
    HardwareInfoImpl impl;
    return impl.GetTotalPhysicalMemory();
}

std::uint64_t HardwareInfo::GetFreePhysicalMemory() const
{
    HardwareInfoImpl impl;
    return impl.GetFreePhysicalMemory();
}

} // namespace Common::Hardware
