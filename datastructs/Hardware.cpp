#include "datastructs/Hardware.h"

#include "common/Utils/String.h"

#include <algorithm>

namespace Common::DataStructs {

template <class W>
void Hardware::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Computer", Computer);
    Json::Field(writer, "Motherboard", Motherboard);
    Json::Field(writer, "BIOS", BIOS);
    Json::Field(writer, "Processors", Processors);
    Json::Field(writer, "RamSticks", RamSticks);
    Json::Field(writer, "NICS", NICS);
    Json::Field(writer, "DisplayAdapters", DisplayAdapters);
    Json::Field(writer, "MultimediaCards", MultimediaCards);
    Json::Field(writer, "StorageControllers", StorageControllers);
    Json::Field(writer, "OpticalDrives", OpticalDrives);
    Json::Field(writer, "Batteries", Batteries);
    Json::Field(writer, "StorageDevices", StorageDevices);
    Json::Field(writer, "Displays", Displays);
    Json::Field(writer, "PointingDevices", PointingDevices);
    Json::Field(writer, "Keyboards", Keyboards);
    Json::Field(writer, "Webcams", Webcams);
    Json::Field(writer, "Microphones", Microphones);
    Json::Field(writer, "Speakers", Speakers);
    Json::Field(writer, "TouchBars", TouchBars);
    writer.EndObject();
}

void Hardware::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Hardware::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

std::string Hardware::ToJson() const
{
    return Json::ToReportText(*this);
}

std::string Hardware::ToCompactJson() const
{
    return Json::ToMessageText(*this);
}

std::string Hardware::GetMemorySizeText() const
{
    std::int64_t totalMegabytes = 0;
    for (const auto& stick : RamSticks) {
        const std::int64_t number = Common::Utils::String::ToInt(stick.Capacity, 0, 10);
        // Unit names are matched case-sensitively; anything else counts as gigabytes.
        if (stick.Capacity.find("MB") != std::string::npos || stick.Capacity.find("MiB") != std::string::npos) {
            totalMegabytes += number;
        } else {
            totalMegabytes += number * 1024;
        }
    }
    if (totalMegabytes <= 0) {
        return {};
    }
    return std::to_string(totalMegabytes) + " MB";
}

std::string Hardware::GetMemoryTypeText() const
{
    if (RamSticks.empty()) {
        return {};
    }
    return RamSticks.front().Type + " " + RamSticks.front().FormFactor;
}

StorageDevice Hardware::FindStorageDevice(const std::string& uuid) const
{
    const auto index = FindStorageDeviceIndex(uuid);
    if (index < 0) {
        return {};
    }
    return StorageDevices[static_cast<std::size_t>(index)];
}

std::int64_t Hardware::FindStorageDeviceIndex(const std::string& uuid) const
{
    const auto it = std::find_if(StorageDevices.begin(), StorageDevices.end(), [&uuid](const StorageDevice& d) {
        return d.UUID == uuid;
    });
    return it == StorageDevices.end() ? -1 : static_cast<std::int64_t>(it - StorageDevices.begin());
}

} // namespace Common::DataStructs
