#pragma once

#include "Reporting/Generators/XmlElement.h"
#include "Reporting/Generators/XmlGenerator.h"
#include "datastructs/Report.h"
#include "datastructs/WorkflowBlob.h"

#include <QString>
#include <QTimeZone>

#include <memory>
#include <string>

// Report records and readers shared by the XML report tests.
namespace XmlReportFixtures {

using namespace Common::DataStructs;

// The leaves of one container as "name=value;" and containers as "[name]...[/]".
inline std::string Flatten(const Reporting::Generators::XmlElement& element)
{
    std::string out;
    for (const auto& child : element.children) {
        QString name;
        for (const auto& [key, value] : child.attributes) {
            if (key == QStringLiteral("name"))
                name = value;
        }
        if (child.name == QStringLiteral("entries"))
            out += "[" + name.toStdString() + "]" + Flatten(child) + "[/]";
        else
            out += name.toStdString() + "=" + child.text.toStdString() + ";";
    }
    return out;
}

// The first container of that name anywhere below element.
inline const Reporting::Generators::XmlElement* Find(const Reporting::Generators::XmlElement& element,
                                                     const QString& name)
{
    for (const auto& child : element.children) {
        for (const auto& [key, value] : child.attributes) {
            if (child.name == QStringLiteral("entries") && key == QStringLiteral("name") && value == name)
                return &child;
        }
        if (const auto* found = Find(child, name))
            return found;
    }
    return nullptr;
}

inline std::string Section(const Reporting::Generators::XmlElement& root, const char* name)
{
    const auto* found = Find(root, QString::fromLatin1(name));
    return found ? Flatten(*found) : std::string("<missing>");
}

// The report as the generator writes it, in UTC, parsed back.
inline Reporting::Generators::XmlElement Root(const Report& report)
{
    return Reporting::Generators::XmlElement::Parse(
        QByteArray::fromStdString(Reporting::Generators::XmlGenerator(false, QTimeZone::utc()).ToXml(report)));
}

// Whether the text holds part.
inline bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

inline TestResultInfo Result(std::int32_t id, std::int32_t result)
{
    TestResultInfo info;
    info.Id = id;
    info.Result = result;
    return info;
}

inline std::shared_ptr<Operation> Diagnostics(std::vector<TestResultInfo> results)
{
    auto operation = std::make_shared<Operation>();
    operation->Type = 4;
    operation->Result = 2;
    operation->StartTime = "2025-05-06T07:00:00Z";
    operation->EndTime = "2025-05-06T07:12:34Z";
    operation->HardwareTestOperation = std::make_shared<HardwareTestOperation>();
    operation->HardwareTestOperation->Results = std::move(results);
    return operation;
}

// A USB port test result: three ports, the second with a device on it, and the test's times.
inline TestResultInfo UsbPorts()
{
    TestResultInfo usb = Result(6001, 0);
    usb.Details = { { { "type", "USB 2" }, { "speed", "480" } },
                    { { "type", "USB 3" }, { "speed", "35" }, { "vendor", "Acme" }, { "product", "Stick" } },
                    { { "type", "USB 3.1" }, { "vendor", "Acme" } },
                    { { "start_time", "2025-05-06T07:01:00Z" }, { "end_time", "2025-05-06T07:02:00Z" } } };
    return usb;
}

inline Hardware FullHardware()
{
    Hardware h;
    auto& c = h.Computer;
    c.EntityId = 1;
    c.UUID = "4C4C4544-0042-3510-8052-B7C04F4E4D32";
    c.Manufacturer = "Brightfield";
    c.Model = "Notebook 14";
    c.Serial = "SN-0001";
    c.AssetTag = "ASSET-7";
    c.ChassisType = "Notebook";
    c.SKU = "SKU-14";
    c.MDM = 1;
    c.MDMTimestamp = "2025-05-06T06:00:00Z";
    c.TPM = 3;
    h.BIOS.EntityId = 2;
    h.BIOS.Manufacturer = "Firmware Works";
    h.BIOS.Version = "1.2.3";
    h.BIOS.Date = "03/04/2024";
    h.BIOS.ROMSize = "16 MB";
    h.BIOS.Mode = 2;
    h.BIOS.SecurityPolicy = 2;
    h.BIOS.Features = { "PCI is supported", "Boot from CD is supported" };
    for (int i = 0; i < 2; ++i) {
        Processor p;
        p.EntityId = 3 + i;
        p.Manufacturer = "Chipworks";
        p.Model = "CW 9000";
        p.Serial = "CPU-" + std::to_string(i);
        p.Cores = 4;
        p.Threads = 8;
        p.Speed = "2400 MHz";
        p.MaxSpeed = "4.2 GHz";
        p.L1Cache = "256 KB";
        p.L2Cache = "1 MB";
        p.L3Cache = "8 MB";
        p.Voltage = "1.1 V";
        p.ExternalClock = "100 MHz";
        h.Processors.push_back(p);
    }
    h.Motherboard.EntityId = 5;
    h.Motherboard.Manufacturer = "Boardmakers";
    h.Motherboard.Model = "BM-14";
    h.Motherboard.Version = "A01";
    h.Motherboard.Serial = "MB-1";
    h.Motherboard.TotalRamSlots = 4;
    for (int i = 0; i < 2; ++i) {
        RamStick r;
        r.EntityId = 6 + i;
        r.Manufacturer = "Memorian";
        r.Capacity = "8192 MB";
        r.FormFactor = "SODIMM";
        r.Speed = "3200 MHz";
        r.Serial = "RAM-" + std::to_string(i);
        r.PartNumber = "MM-8G";
        r.Type = "DDR4";
        r.TypeDetail = "Synchronous";
        h.RamSticks.push_back(r);
    }
    for (int i = 0; i < 3; ++i) {
        StorageDevice d;
        d.UUID = "FULL-DISK-" + std::to_string(i);
        d.EntityId = 20 + i;
        d.CommandSet = 1;
        d.Transport = 2;
        d.Model = "Disk " + std::to_string(i);
        d.Serial = "D-" + std::to_string(i);
        d.PhysicalSectorSize = 512;
        d.LogicalSectorSize = 512;
        d.Sectors = 1000;
        d.Size = 512000;
        h.StorageDevices.push_back(d);
    }
    Nic nic;
    nic.EntityId = 30;
    nic.Manufacturer = "Netco";
    nic.Model = "Ethernet 1G";
    nic.Description = "Gigabit adapter";
    nic.Interface = "Ethernet";
    nic.MACAddress = "00:11:22:33:44:55";
    nic.PciId = "8086:15B8";
    h.NICS = { nic };
    StorageController controller;
    controller.EntityId = 31;
    controller.Manufacturer = "Chipworks";
    controller.Model = "SATA AHCI";
    controller.Description = "SATA controller";
    controller.DriverName = "ahci";
    controller.PciId = "8086:A352";
    h.StorageControllers = { controller };
    DisplayAdapter video;
    video.EntityId = 32;
    video.Manufacturer = "Pixelworks";
    video.Model = "PX 1";
    video.VideoMemory = "4096 MB";
    video.MemoryType = "GDDR6";
    video.PciId = "10DE:1C82";
    h.DisplayAdapters = { video };
    MultimediaCard sound;
    sound.EntityId = 33;
    sound.Manufacturer = "Soundco";
    sound.Model = "HD Audio";
    sound.PciId = "8086:A348";
    h.MultimediaCards = { sound };
    Battery battery;
    battery.EntityId = 34;
    battery.Manufacturer = "Cellmakers";
    battery.Model = "BAT-52";
    battery.Serial = "B-1";
    battery.Type = "Li-ion";
    battery.ManufactureDate = "2024-01-02";
    battery.Capacity = 90;
    battery.FullCapacity = 48000;
    battery.DesignCapacity = 52000;
    battery.VoltageMinDesign = 11400;
    battery.VoltageMaxDesign = 13200;
    battery.VoltageNow = 12600;
    battery.CycleCount = 120;
    h.Batteries = { battery };
    Display inside;
    inside.EntityId = 35;
    inside.Manufacturer = "Panelco";
    inside.Model = "P14";
    inside.Year = "2023";
    inside.Resolution = "1920x1080";
    inside.RefreshRate = "60";
    inside.Size = "14";
    inside.BuiltIn = true;
    Display outside = inside;
    outside.EntityId = 36;
    outside.Model = "M27";
    outside.Size = "27";
    outside.BuiltIn = false;
    h.Displays = { inside, outside };
    Peripheral trackpad;
    trackpad.EntityId = 37;
    trackpad.Description = "Built-in trackpad";
    trackpad.BuiltIn = true;
    Peripheral mouse;
    mouse.EntityId = 38;
    mouse.Description = "USB mouse";
    Peripheral keyboard;
    keyboard.EntityId = 39;
    keyboard.Description = "USB keyboard";
    h.PointingDevices = { trackpad, mouse };
    h.Keyboards = { keyboard };
    BasicPeripheral webcam;
    webcam.EntityId = 40;
    webcam.Description = "HD camera";
    h.Webcams = { webcam };
    Peripheral microphone;
    microphone.EntityId = 41;
    microphone.Description = "Array microphone";
    h.Microphones = { microphone };
    Peripheral speaker;
    speaker.EntityId = 42;
    speaker.Description = "Stereo speakers";
    h.Speakers = { speaker };
    return h;
}

} // namespace XmlReportFixtures
