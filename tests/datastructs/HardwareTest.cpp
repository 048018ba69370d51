/*
 * Checks the two JSON forms of the hardware records and the lookups on the Hardware record that
 * holds them. The message form carries the full record, while the report form leaves out some
 * fields, EntityId among them. Each sub-record is first compared alone, empty and filled, against
 * literal text. The tests of the whole record then build their expected text from the sub-records'
 * own output, so they rely on those literals being right. The last tests cover the memory summary
 * and the search for a drive by UUID.
 */
#include "datastructs/Hardware.h"

#include "JsonCompare.h"

#include <gtest/gtest.h>

using namespace Common::DataStructs;

namespace {

// Compares one record with its expected message text first and its report text second; both are
// strings, so swapped arguments compile and only show up as failures. The checks do not stop the
// test, so both forms are tried. A failure names a line in this helper, and the gtest output has
// to tell which record was meant.
template <class T>
void ExpectForms(const T& record, const std::string& message, const std::string& report)
{
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(record), message));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(record), report));
}

// The filled records share a scheme. A text field holds its own name in lower case and number
// fields hold distinct values, so a field written under the wrong key or left out changes the
// JSON. EntityId is -3 throughout to differ from the default -1. A field added to a record should
// get a value of its own here and in the expected texts.
Computer FilledComputer()
{
    Computer r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Manufacturer = "manufacturer";
    r.Model = "model";
    r.Serial = "serial";
    r.AssetTag = "assettag";
    r.ChassisType = "chassistype";
    r.SKU = "sku";
    r.MDMTimestamp = "mdmtimestamp";
    // Two different entries show that the list keeps its order and is written as an array of
    // strings.
    r.AppleHPMDevices = { "AppleHPMDevices1", "AppleHPMDevices2" };
    // The counts start at 10,000,000,010, above the 32-bit limit of 4,294,967,295. If one were
    // narrowed to 32 bits on the way to JSON, this one would come out as 1,410,065,418. Each
    // following count is one higher, so two swapped ports are noticed.
    r.USBPorts = 10000000010ull;
    r.USB2Ports = 10000000011ull;
    r.USB3Ports = 10000000012ull;
    r.ThunderboltPorts = 10000000013ull;
    r.Thunderbolt2Ports = 10000000014ull;
    r.Thunderbolt3Ports = 10000000015ull;
    r.Thunderbolt4Ports = 10000000016ull;
    r.FirewirePorts = 10000000017ull;
    r.PCIExpressSlots = 10000000018ull;
    // Negative numbers show that these three fields are written as signed integers and passed on
    // as they are, without being checked against a list of known states.
    r.TPM = -22;
    r.MDM = -23;
    r.ActivationLock = -24;
    return r;
}

// Only the slot count is a number here, and it again needs 64 bits. Model, AssetTag, Serial and
// Version are separate texts, so an exchange between them shows.
Motherboard FilledMotherboard()
{
    Motherboard r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Manufacturer = "manufacturer";
    r.Model = "model";
    r.AssetTag = "assettag";
    r.Serial = "serial";
    r.Version = "version";
    r.TotalRamSlots = 10000000007ull;
    return r;
}

// Date and ROMSize are plain texts and are written unchanged; nothing parses them on the way to
// JSON.
Bios FilledBios()
{
    Bios r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Manufacturer = "manufacturer";
    r.Version = "version";
    r.Date = "date";
    r.ROMSize = "romsize";
    r.Revision = "revision";
    r.FirmwareRevision = "firmwarerevision";
    r.Characteristics = "characteristics";
    // Mode and SecurityPolicy are signed numbers and differ by one, so the check fails if one is
    // written in place of the other.
    r.Mode = -12;
    r.SecurityPolicy = -13;
    r.Features = { "Features1", "Features2" };
    return r;
}

// Cores and Threads are 64-bit numbers, while the speeds, cache sizes and voltage are texts that
// already include any unit. ID is a field of its own beside UUID and EntityId.
Processor FilledProcessor()
{
    Processor r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.ID = "id";
    r.Manufacturer = "manufacturer";
    r.Model = "model";
    r.Family = "family";
    r.AssetTag = "assettag";
    r.Serial = "serial";
    r.Cores = 10000000008ull;
    r.Threads = 10000000009ull;
    r.Speed = "speed";
    r.MaxSpeed = "maxspeed";
    r.L1Cache = "l1cache";
    r.L2Cache = "l2cache";
    r.L3Cache = "l3cache";
    r.Voltage = "voltage";
    r.Signature = "signature";
    r.Characteristics = "characteristics";
    r.Flags = "flags";
    r.ExternalClock = "externalclock";
    return r;
}

// Capacity is free text. The word "capacity" is no readable size, which does not matter here
// because the JSON forms copy it; only the memory size summary interprets it.
RamStick FilledRamStick()
{
    RamStick r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Manufacturer = "manufacturer";
    r.AssetTag = "assettag";
    r.Capacity = "capacity";
    r.FormFactor = "formfactor";
    r.Speed = "speed";
    r.Serial = "serial";
    r.PartNumber = "partnumber";
    r.Type = "type";
    r.TypeDetail = "typedetail";
    return r;
}

// Interface and InterfaceName are two fields with similar keys, so their values differ to show
// that each lands under its own key.
Nic FilledNic()
{
    Nic r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Manufacturer = "manufacturer";
    r.Model = "model";
    r.MACAddress = "macaddress";
    r.PciId = "pciid";
    r.Speed = "speed";
    r.Interface = "interface";
    r.InterfaceName = "interfacename";
    r.Capabilities = "capabilities";
    r.Configuration = "configuration";
    r.Description = "description";
    return r;
}

// CoreCount and VideoMemory are texts in this record, unlike the numeric core count of a
// processor, so the expected JSON has them in quotes.
DisplayAdapter FilledDisplayAdapter()
{
    DisplayAdapter r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Manufacturer = "manufacturer";
    r.Model = "model";
    r.PciId = "pciid";
    r.CoreCount = "corecount";
    r.VideoMemory = "videomemory";
    r.MemoryType = "memorytype";
    return r;
}

MultimediaCard FilledMultimediaCard()
{
    MultimediaCard r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Manufacturer = "manufacturer";
    r.Model = "model";
    r.PciId = "pciid";
    return r;
}

// Has the fields of a multimedia card plus a description and a driver name.
StorageController FilledStorageController()
{
    StorageController r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Manufacturer = "manufacturer";
    r.Model = "model";
    r.PciId = "pciid";
    r.Description = "description";
    r.DriverName = "drivername";
    return r;
}

OpticalDrive FilledOpticalDrive()
{
    OpticalDrive r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Manufacturer = "manufacturer";
    r.Model = "model";
    r.Capabilities = "capabilities";
    r.Description = "description";
    return r;
}

// Mixes texts, one flag, nine 64-bit numbers and one signed number, so it is the record where a
// wrong JSON type would show most easily.
Battery FilledBattery()
{
    Battery r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Manufacturer = "manufacturer";
    r.Model = "model";
    r.Serial = "serial";
    r.Type = "type";
    r.ManufactureDate = "manufacturedate";
    // The default is false, so true is needed to show that the field is really written from the
    // record. The same holds for BuiltIn in the records below.
    r.ChargerConnected = true;
    r.VoltageNow = 10000000008ull;
    r.VoltageMinDesign = 10000000009ull;
    r.VoltageMaxDesign = 10000000010ull;
    // CurrentCapacity, DesignCapacity, FullCapacity and Capacity are four separate fields. Their
    // values run from 10,000,000,011 to 10,000,000,014, so an exchange among them is visible.
    r.CurrentCapacity = 10000000011ull;
    r.DesignCapacity = 10000000012ull;
    r.FullCapacity = 10000000013ull;
    r.Capacity = 10000000014ull;
    r.Slot = 10000000015ull;
    r.CycleCount = 10000000016ull;
    // State appears in the message only. The distinct value -20 makes it easy to see if it slips
    // into the report.
    r.State = -20;
    return r;
}

// Year, Resolution, RefreshRate and Size are texts, so the JSON has quotes around them even where
// a real value would be a number.
Display FilledDisplay()
{
    Display r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Adapter = "adapter";
    r.Manufacturer = "manufacturer";
    r.Model = "model";
    r.Serial = "serial";
    r.BuiltIn = true;
    r.Year = "year";
    r.Resolution = "resolution";
    r.RefreshRate = "refreshrate";
    r.Size = "size";
    return r;
}

// Used for pointing devices, keyboards, microphones and speakers in the full record below.
Peripheral FilledPeripheral()
{
    Peripheral r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Description = "description";
    r.BuiltIn = true;
    return r;
}

// The same as a peripheral but without BuiltIn. Webcams and touch bars use this shorter record.
BasicPeripheral FilledBasicPeripheral()
{
    BasicPeripheral r;
    r.EntityId = -3;
    r.UUID = "uuid";
    r.Description = "description";
    return r;
}
// Sets just the three fields that the memory summaries are tested with. The defaults leave type
// and form factor empty, which the type test uses on purpose.
RamStick Module(const std::string& capacity, const std::string& type = "", const std::string& formFactor = "")
{
    RamStick r;
    r.Capacity = capacity;
    r.Type = type;
    r.FormFactor = formFactor;
    return r;
}

// The serial marks which drive a search returned, since two drives in the search test share one
// UUID.
StorageDevice Drive(const std::string& uuid, const std::string& serial)
{
    StorageDevice d;
    d.UUID = uuid;
    d.Serial = serial;
    return d;
}

} // namespace

TEST(HardwareTest, ComputerForms)
{
    // A default computer is not all zeros: EntityId is -1 and TPM is 1. An empty list is written
    // as [] and not left out. The report drops EntityId and also MDMTimestamp, the one computer
    // field besides the id that stays out of it.
    ExpectForms(Computer(),
                R"({"EntityId":-1,"UUID":"","Manufacturer":"","Model":"","Serial":"","AssetTag":"","ChassisType":"",)"
                R"("SKU":"","MDMTimestamp":"","AppleHPMDevices":[],"USBPorts":0,"USB2Ports":0,"USB3Ports":0,)"
                R"("ThunderboltPorts":0,"Thunderbolt2Ports":0,"Thunderbolt3Ports":0,"Thunderbolt4Ports":0,)"
                R"("FirewirePorts":0,"PCIExpressSlots":0,"TPM":1,"MDM":0,"ActivationLock":0})",
                R"({"UUID":"","Manufacturer":"","Model":"","Serial":"","AssetTag":"","ChassisType":"","SKU":"",)"
                R"("AppleHPMDevices":[],"USBPorts":0,"USB2Ports":0,"USB3Ports":0,"ThunderboltPorts":0,)"
                R"("Thunderbolt2Ports":0,"Thunderbolt3Ports":0,"Thunderbolt4Ports":0,"FirewirePorts":0,)"
                R"("PCIExpressSlots":0,"TPM":1,"MDM":0,"ActivationLock":0})");
    // MDMTimestamp has a value here, so its absence from the report is a matter of the form and
    // not of an empty field being skipped.
    ExpectForms(
        FilledComputer(),
        R"({"EntityId":-3,"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","Serial":"serial",)"
        R"("AssetTag":"assettag","ChassisType":"chassistype","SKU":"sku","MDMTimestamp":"mdmtimestamp",)"
        R"("AppleHPMDevices":["AppleHPMDevices1","AppleHPMDevices2"],"USBPorts":10000000010,)"
        R"("USB2Ports":10000000011,"USB3Ports":10000000012,"ThunderboltPorts":10000000013,)"
        R"("Thunderbolt2Ports":10000000014,"Thunderbolt3Ports":10000000015,"Thunderbolt4Ports":10000000016,)"
        R"("FirewirePorts":10000000017,"PCIExpressSlots":10000000018,"TPM":-22,"MDM":-23,"ActivationLock":-24})",
        R"({"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","Serial":"serial",)"
        R"("AssetTag":"assettag","ChassisType":"chassistype","SKU":"sku","AppleHPMDevices":["AppleHPMDevices1",)"
        R"("AppleHPMDevices2"],"USBPorts":10000000010,"USB2Ports":10000000011,"USB3Ports":10000000012,)"
        R"("ThunderboltPorts":10000000013,"Thunderbolt2Ports":10000000014,"Thunderbolt3Ports":10000000015,)"
        R"("Thunderbolt4Ports":10000000016,"FirewirePorts":10000000017,"PCIExpressSlots":10000000018,"TPM":-22,)"
        R"("MDM":-23,"ActivationLock":-24})");
}

TEST(HardwareTest, MotherboardForms)
{
    // Empty texts and zero counts are written with their keys, so a reader of either form can rely
    // on the keys being there. EntityId is the only difference between the two texts.
    ExpectForms(Motherboard(),
                R"({"EntityId":-1,"UUID":"","Manufacturer":"","Model":"","AssetTag":"","Serial":"","Version":"",)"
                R"("TotalRamSlots":0})",
                R"({"UUID":"","Manufacturer":"","Model":"","AssetTag":"","Serial":"","Version":"","TotalRamSlots":0})");
    ExpectForms(FilledMotherboard(),
                R"({"EntityId":-3,"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","AssetTag":"assettag",)"
                R"("Serial":"serial","Version":"version","TotalRamSlots":10000000007})",
                R"({"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","AssetTag":"assettag",)"
                R"("Serial":"serial","Version":"version","TotalRamSlots":10000000007})");
}

TEST(HardwareTest, BiosForms)
{
    ExpectForms(Bios(),
                R"({"EntityId":-1,"UUID":"","Manufacturer":"","Version":"","Date":"","ROMSize":"","Revision":"",)"
                R"("FirmwareRevision":"","Characteristics":"","Mode":0,"SecurityPolicy":0,"Features":[]})",
                R"({"UUID":"","Manufacturer":"","Version":"","Date":"","ROMSize":"","Revision":"",)"
                R"("FirmwareRevision":"","Characteristics":"","Mode":0,"SecurityPolicy":0,"Features":[]})");
    // Features checks a list at the end of the object, and both forms must hold its two entries in
    // the same order.
    ExpectForms(FilledBios(),
                R"({"EntityId":-3,"UUID":"uuid","Manufacturer":"manufacturer","Version":"version","Date":"date",)"
                R"("ROMSize":"romsize","Revision":"revision","FirmwareRevision":"firmwarerevision",)"
                R"("Characteristics":"characteristics","Mode":-12,"SecurityPolicy":-13,"Features":["Features1",)"
                R"("Features2"]})",
                R"({"UUID":"uuid","Manufacturer":"manufacturer","Version":"version","Date":"date","ROMSize":"romsize",)"
                R"("Revision":"revision","FirmwareRevision":"firmwarerevision","Characteristics":"characteristics",)"
                R"("Mode":-12,"SecurityPolicy":-13,"Features":["Features1","Features2"]})");
}

TEST(HardwareTest, ProcessorForms)
{
    ExpectForms(
        Processor(),
        R"({"EntityId":-1,"UUID":"","ID":"","Manufacturer":"","Model":"","Family":"","AssetTag":"","Serial":"",)"
        R"("Cores":0,"Threads":0,"Speed":"","MaxSpeed":"","L1Cache":"","L2Cache":"","L3Cache":"","Voltage":"",)"
        R"("Signature":"","Characteristics":"","Flags":"","ExternalClock":""})",
        R"({"UUID":"","ID":"","Manufacturer":"","Model":"","Family":"","AssetTag":"","Serial":"","Cores":0,)"
        R"("Threads":0,"Speed":"","MaxSpeed":"","L1Cache":"","L2Cache":"","L3Cache":"","Voltage":"",)"
        R"("Signature":"","Characteristics":"","Flags":"","ExternalClock":""})");
    // The two large numbers stand without quotes, so they remain JSON numbers beyond 32 bits
    // instead of turning into strings.
    ExpectForms(
        FilledProcessor(),
        R"({"EntityId":-3,"UUID":"uuid","ID":"id","Manufacturer":"manufacturer","Model":"model",)"
        R"("Family":"family","AssetTag":"assettag","Serial":"serial","Cores":10000000008,"Threads":10000000009,)"
        R"("Speed":"speed","MaxSpeed":"maxspeed","L1Cache":"l1cache","L2Cache":"l2cache","L3Cache":"l3cache",)"
        R"("Voltage":"voltage","Signature":"signature","Characteristics":"characteristics","Flags":"flags",)"
        R"("ExternalClock":"externalclock"})",
        R"({"UUID":"uuid","ID":"id","Manufacturer":"manufacturer","Model":"model","Family":"family",)"
        R"("AssetTag":"assettag","Serial":"serial","Cores":10000000008,"Threads":10000000009,"Speed":"speed",)"
        R"("MaxSpeed":"maxspeed","L1Cache":"l1cache","L2Cache":"l2cache","L3Cache":"l3cache",)"
        R"("Voltage":"voltage","Signature":"signature","Characteristics":"characteristics","Flags":"flags",)"
        R"("ExternalClock":"externalclock"})");
}

TEST(HardwareTest, RamStickForms)
{
    ExpectForms(RamStick(),
                R"({"EntityId":-1,"UUID":"","Manufacturer":"","AssetTag":"","Capacity":"","FormFactor":"","Speed":"",)"
                R"("Serial":"","PartNumber":"","Type":"","TypeDetail":""})",
                R"({"UUID":"","Manufacturer":"","AssetTag":"","Capacity":"","FormFactor":"","Speed":"","Serial":"",)"
                R"("PartNumber":"","Type":"","TypeDetail":""})");
    // All fields after EntityId are texts, and the report has every one of them.
    ExpectForms(
        FilledRamStick(),
        R"({"EntityId":-3,"UUID":"uuid","Manufacturer":"manufacturer","AssetTag":"assettag",)"
        R"("Capacity":"capacity","FormFactor":"formfactor","Speed":"speed","Serial":"serial",)"
        R"("PartNumber":"partnumber","Type":"type","TypeDetail":"typedetail"})",
        R"({"UUID":"uuid","Manufacturer":"manufacturer","AssetTag":"assettag","Capacity":"capacity",)"
        R"("FormFactor":"formfactor","Speed":"speed","Serial":"serial","PartNumber":"partnumber","Type":"type",)"
        R"("TypeDetail":"typedetail"})");
}

TEST(HardwareTest, NicForms)
{
    ExpectForms(Nic(),
                R"({"EntityId":-1,"UUID":"","Manufacturer":"","Model":"","MACAddress":"","PciId":"","Speed":"",)"
                R"("Interface":"","InterfaceName":"","Capabilities":"","Configuration":"","Description":""})",
                R"({"UUID":"","Manufacturer":"","Model":"","MACAddress":"","PciId":"","Speed":"","Interface":"",)"
                R"("InterfaceName":"","Capabilities":"","Configuration":"","Description":""})");
    // MACAddress, PciId and Configuration are in the report as well as in the message; only
    // EntityId is held back.
    ExpectForms(FilledNic(),
                R"({"EntityId":-3,"UUID":"uuid","Manufacturer":"manufacturer","Model":"model",)"
                R"("MACAddress":"macaddress","PciId":"pciid","Speed":"speed","Interface":"interface",)"
                R"("InterfaceName":"interfacename","Capabilities":"capabilities","Configuration":"configuration",)"
                R"("Description":"description"})",
                R"({"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","MACAddress":"macaddress",)"
                R"("PciId":"pciid","Speed":"speed","Interface":"interface","InterfaceName":"interfacename",)"
                R"("Capabilities":"capabilities","Configuration":"configuration","Description":"description"})");
}

TEST(HardwareTest, DisplayAdapterForms)
{
    // The empty CoreCount is "" and not 0, which follows from the field being a text.
    ExpectForms(
        DisplayAdapter(),
        R"({"EntityId":-1,"UUID":"","Manufacturer":"","Model":"","PciId":"","CoreCount":"","VideoMemory":"",)"
        R"("MemoryType":""})",
        R"({"UUID":"","Manufacturer":"","Model":"","PciId":"","CoreCount":"","VideoMemory":"","MemoryType":""})");
    ExpectForms(FilledDisplayAdapter(),
                R"({"EntityId":-3,"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","PciId":"pciid",)"
                R"("CoreCount":"corecount","VideoMemory":"videomemory","MemoryType":"memorytype"})",
                R"({"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","PciId":"pciid",)"
                R"("CoreCount":"corecount","VideoMemory":"videomemory","MemoryType":"memorytype"})");
}

TEST(HardwareTest, MultimediaCardForms)
{
    ExpectForms(MultimediaCard(), R"({"EntityId":-1,"UUID":"","Manufacturer":"","Model":"","PciId":""})",
                R"({"UUID":"","Manufacturer":"","Model":"","PciId":""})");
    // Four texts remain in the report once EntityId is dropped.
    ExpectForms(FilledMultimediaCard(),
                R"({"EntityId":-3,"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","PciId":"pciid"})",
                R"({"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","PciId":"pciid"})");
}

TEST(HardwareTest, StorageControllerForms)
{
    ExpectForms(StorageController(),
                R"({"EntityId":-1,"UUID":"","Manufacturer":"","Model":"","PciId":"","Description":"","DriverName":""})",
                R"({"UUID":"","Manufacturer":"","Model":"","PciId":"","Description":"","DriverName":""})");
    // DriverName is the last key in both forms.
    ExpectForms(FilledStorageController(),
                R"({"EntityId":-3,"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","PciId":"pciid",)"
                R"("Description":"description","DriverName":"drivername"})",
                R"({"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","PciId":"pciid",)"
                R"("Description":"description","DriverName":"drivername"})");
}

TEST(HardwareTest, OpticalDriveForms)
{
    ExpectForms(OpticalDrive(),
                R"({"EntityId":-1,"UUID":"","Manufacturer":"","Model":"","Capabilities":"","Description":""})",
                R"({"UUID":"","Manufacturer":"","Model":"","Capabilities":"","Description":""})");
    // Capabilities comes before Description here, the same order as in the network card record.
    ExpectForms(FilledOpticalDrive(),
                R"({"EntityId":-3,"UUID":"uuid","Manufacturer":"manufacturer","Model":"model",)"
                R"("Capabilities":"capabilities","Description":"description"})",
                R"({"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","Capabilities":"capabilities",)"
                R"("Description":"description"})");
}

TEST(HardwareTest, BatteryForms)
{
    // The battery report leaves out two fields, EntityId and State, so it ends with CycleCount. A
    // default battery has false for the charger and 0 for its numbers, State included.
    ExpectForms(Battery(),
                R"({"EntityId":-1,"UUID":"","Manufacturer":"","Model":"","Serial":"","Type":"","ManufactureDate":"",)"
                R"("ChargerConnected":false,"VoltageNow":0,"VoltageMinDesign":0,"VoltageMaxDesign":0,)"
                R"("CurrentCapacity":0,"DesignCapacity":0,"FullCapacity":0,"Capacity":0,"Slot":0,"CycleCount":0,)"
                R"("State":0})",
                R"({"UUID":"","Manufacturer":"","Model":"","Serial":"","Type":"","ManufactureDate":"",)"
                R"("ChargerConnected":false,"VoltageNow":0,"VoltageMinDesign":0,"VoltageMaxDesign":0,)"
                R"("CurrentCapacity":0,"DesignCapacity":0,"FullCapacity":0,"Capacity":0,"Slot":0,"CycleCount":0})");
    // State is -20 in the message and missing from the report even though it is set, so the report
    // does not merely hide a zero.
    ExpectForms(FilledBattery(),
                R"({"EntityId":-3,"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","Serial":"serial",)"
                R"("Type":"type","ManufactureDate":"manufacturedate","ChargerConnected":true,"VoltageNow":10000000008,)"
                R"("VoltageMinDesign":10000000009,"VoltageMaxDesign":10000000010,"CurrentCapacity":10000000011,)"
                R"("DesignCapacity":10000000012,"FullCapacity":10000000013,"Capacity":10000000014,"Slot":10000000015,)"
                R"("CycleCount":10000000016,"State":-20})",
                R"({"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","Serial":"serial","Type":"type",)"
                R"("ManufactureDate":"manufacturedate","ChargerConnected":true,"VoltageNow":10000000008,)"
                R"("VoltageMinDesign":10000000009,"VoltageMaxDesign":10000000010,"CurrentCapacity":10000000011,)"
                R"("DesignCapacity":10000000012,"FullCapacity":10000000013,"Capacity":10000000014,"Slot":10000000015,)"
                R"("CycleCount":10000000016})");
}

TEST(HardwareTest, DisplayForms)
{
    ExpectForms(Display(),
                R"({"EntityId":-1,"UUID":"","Adapter":"","Manufacturer":"","Model":"","Serial":"","BuiltIn":false,)"
                R"("Year":"","Resolution":"","RefreshRate":"","Size":""})",
                R"({"UUID":"","Adapter":"","Manufacturer":"","Model":"","Serial":"","BuiltIn":false,"Year":"",)"
                R"("Resolution":"","RefreshRate":"","Size":""})");
    // Adapter is a plain text naming the adapter, not a nested record, and it precedes the
    // manufacturer.
    ExpectForms(FilledDisplay(),
                R"({"EntityId":-3,"UUID":"uuid","Adapter":"adapter","Manufacturer":"manufacturer","Model":"model",)"
                R"("Serial":"serial","BuiltIn":true,"Year":"year","Resolution":"resolution",)"
                R"("RefreshRate":"refreshrate","Size":"size"})",
                R"({"UUID":"uuid","Adapter":"adapter","Manufacturer":"manufacturer","Model":"model","Serial":"serial",)"
                R"("BuiltIn":true,"Year":"year","Resolution":"resolution","RefreshRate":"refreshrate","Size":"size"})");
}

TEST(HardwareTest, PeripheralForms)
{
    ExpectForms(Peripheral(), R"({"EntityId":-1,"UUID":"","Description":"","BuiltIn":false})",
                R"({"UUID":"","Description":"","BuiltIn":false})");
    // BuiltIn is written as the JSON literal true, without quotes and not as 1.
    ExpectForms(FilledPeripheral(), R"({"EntityId":-3,"UUID":"uuid","Description":"description","BuiltIn":true})",
                R"({"UUID":"uuid","Description":"description","BuiltIn":true})");
}

TEST(HardwareTest, BasicPeripheralForms)
{
    ExpectForms(BasicPeripheral(), R"({"EntityId":-1,"UUID":"","Description":""})", R"({"UUID":"","Description":""})");
    // There is no BuiltIn key in this record; its appearance would mean that the wrong record type
    // was written.
    ExpectForms(FilledBasicPeripheral(), R"({"EntityId":-3,"UUID":"uuid","Description":"description"})",
                R"({"UUID":"uuid","Description":"description"})");
}

TEST(HardwareTest, EmptyRecordWritesThreeObjectsAndSixteenEmptyLists)
{
    // The record is const, so both JSON methods must be callable without changing it.
    const Hardware hardware;
    // The sixteen lists are the same in both forms while they are empty, so one text serves both
    // comparisons. Its final brace closes the outer object, which is why it has to come last in
    // the expected strings below.
    const std::string lists
        = R"("Processors":[],"RamSticks":[],"NICS":[],"DisplayAdapters":[],"MultimediaCards":[],)"
          R"("StorageControllers":[],"OpticalDrives":[],"Batteries":[],"StorageDevices":[],"Displays":[],)"
          R"("PointingDevices":[],"Keyboards":[],"Webcams":[],"Microphones":[],"Speakers":[],"TouchBars":[]})";
    const auto message = hardware.ToCompactJson();
    EXPECT_TRUE(JsonCompare::IsCompact(message));
    EXPECT_TRUE(JsonCompare::SameJson(message,
                                      R"({"Computer":)" + Json::ToMessageText(Computer()) + R"(,"Motherboard":)"
                                          + Json::ToMessageText(Motherboard()) + R"(,"BIOS":)"
                                          + Json::ToMessageText(Bios()) + "," + lists));
    const auto report = hardware.ToJson();
    // SameJson compares content, so the layout needs its own check. The 19 characters are the
    // brace, the line break, four spaces, the quoted key of ten characters, the colon, a space and
    // the inner brace. They show that the report is indented by four spaces, unlike the compact
    // message.
    EXPECT_EQ(report.substr(0, 19), "{\n    \"Computer\": {");
    // The nested records must use the report form as well. Were Computer written in its message
    // form, EntityId and MDMTimestamp would appear and the comparison would fail.
    EXPECT_TRUE(JsonCompare::SameJson(report,
                                      R"({"Computer":)" + Json::ToReportText(Computer()) + R"(,"Motherboard":)"
                                          + Json::ToReportText(Motherboard()) + R"(,"BIOS":)"
                                          + Json::ToReportText(Bios()) + "," + lists));
}

// Every list gets at least one entry, because an empty list would look alike in both forms and
// could not reveal a list written in the wrong one.
TEST(HardwareTest, FilledRecordWritesEveryListInItsForm)
{
    Hardware h;
    h.Computer = FilledComputer();
    h.Motherboard = FilledMotherboard();
    h.BIOS = FilledBios();
    h.Processors = { FilledProcessor() };
    h.RamSticks = { FilledRamStick() };
    h.NICS = { FilledNic() };
    h.DisplayAdapters = { FilledDisplayAdapter() };
    h.MultimediaCards = { FilledMultimediaCard() };
    h.StorageControllers = { FilledStorageController() };
    h.OpticalDrives = { FilledOpticalDrive() };
    // A filled and a default battery differ in content, so the result also shows that entries keep
    // their order.
    h.Batteries = { FilledBattery(), Battery() };
    // The drive has only a UUID and a serial; its full set of fields is not spelled out in these
    // tests.
    h.StorageDevices = { Drive("D1", "S1") };
    h.Displays = { FilledDisplay() };
    h.PointingDevices = { FilledPeripheral() };
    h.Keyboards = { Peripheral() };
    h.Webcams = { FilledBasicPeripheral() };
    h.Microphones = { FilledPeripheral() };
    h.Speakers = { FilledPeripheral(), FilledPeripheral() };
    h.TouchBars = { BasicPeripheral() };

    // Each sub-record's own text is checked above; here the order of keys and the form used
    // for the entries.
    auto expected = [&](auto text) {
        // The lambda takes the function that writes one record, so the same frame gives the
        // expected text for either form. The parameter is generic because that function is called
        // with many record types. The [0] and [1] indexes rely on the lists filled above; emptying
        // one of them would read outside its vector.
        return std::string(R"({"Computer":)") + text(h.Computer) + R"(,"Motherboard":)" + text(h.Motherboard)
            + R"(,"BIOS":)" + text(h.BIOS) + R"(,"Processors":[)" + text(h.Processors[0]) + R"(],"RamSticks":[)"
            + text(h.RamSticks[0]) + R"(],"NICS":[)" + text(h.NICS[0]) + R"(],"DisplayAdapters":[)"
            + text(h.DisplayAdapters[0]) + R"(],"MultimediaCards":[)" + text(h.MultimediaCards[0])
            + R"(],"StorageControllers":[)" + text(h.StorageControllers[0]) + R"(],"OpticalDrives":[)"
            + text(h.OpticalDrives[0]) + R"(],"Batteries":[)" + text(h.Batteries[0]) + "," + text(h.Batteries[1])
            + R"(],"StorageDevices":[)" + text(h.StorageDevices[0]) + R"(],"Displays":[)" + text(h.Displays[0])
            + R"(],"PointingDevices":[)" + text(h.PointingDevices[0]) + R"(],"Keyboards":[)" + text(h.Keyboards[0])
            + R"(],"Webcams":[)" + text(h.Webcams[0]) + R"(],"Microphones":[)" + text(h.Microphones[0])
            + R"(],"Speakers":[)" + text(h.Speakers[0]) + "," + text(h.Speakers[1]) + R"(],"TouchBars":[)"
            + text(h.TouchBars[0]) + "]}";
    };
    // ToMessageText is wrapped in a generic lambda because a template name cannot be passed to an
    // auto parameter by itself; the lambda picks the right instance for each record type.
    EXPECT_TRUE(JsonCompare::SameJson(h.ToCompactJson(), expected([](const auto& r) {
                                          return Json::ToMessageText(r);
                                      })));
    // The same frame with the report writer, so the two forms may differ only inside the entries
    // and not in the outer keys.
    EXPECT_TRUE(JsonCompare::SameJson(h.ToJson(), expected([](const auto& r) {
                                          return Json::ToReportText(r);
                                      })));
    // The drive entries use the drive record's report subset in the report.
    EXPECT_EQ(h.ToJson().find("\"DevicePath\""), std::string::npos);
    // Finding the key in the message proves that the name is spelled as the drive record writes
    // it. Without this, the absence check above would also pass for a misspelled key.
    EXPECT_NE(h.ToCompactJson().find("\"DevicePath\""), std::string::npos);
}

TEST(HardwareTest, MemorySizeText)
{
    struct Case {
        std::vector<RamStick> modules;
        const char* expected;
    };
    // Sizes are summed in MB, with 1 GB as 1024 MB: 8192 MB and 8 GB give 8192 + 8192 = 16384.
    // "MiB" counts like "MB", and the space before the unit is optional. A bare number counts as
    // GB, so "16" gives 16384, and "8 mb" gives the same 8192 as "8 gb". Unreadable modules are
    // passed over, and a total of zero gives an empty text instead of "0 MB".
    const Case cases[] = {
        { {}, "" },
        { { Module("8192 MB"), Module("8 GB") }, "16384 MB" },
        { { Module("4096 MiB") }, "4096 MB" },
        { { Module("16 GB") }, "16384 MB" },
        { { Module("16") }, "16384 MB" },
        { { Module("8 gb") }, "8192 MB" },
        { { Module("8 mb") }, "8192 MB" },
        { { Module("unknown"), Module("512MB") }, "512 MB" },
        { { Module("unknown") }, "" },
        { { Module("0 MB"), Module("") }, "" },
        { { Module("99999999999 GB"), Module("1 GB") }, "1024 MB" },
        { { Module("2097151 GB"), Module("2097151 GB") }, "4294965248 MB" },
    };
    // The last two rows test large sizes. 99999999999 GB is dropped as too large and only the 1 GB
    // module counts. 2097151 GB is 2147482624 MB, just under the signed 32-bit limit of
    // 2147483647; two of them make 4294965248, so the sum needs more room than a signed 32-bit
    // integer has.
    for (const auto& c : cases) {
        Hardware h;
        h.RamSticks = c.modules;
        // The test for an empty list guards modules[0], which is not valid on an empty vector. The
        // message names just the first module, so rows that begin with the same capacity text look
        // alike in a failure.
        EXPECT_EQ(h.GetMemorySizeText(), c.expected) << (c.modules.empty() ? "none" : c.modules[0].Capacity);
    }
}

TEST(HardwareTest, MemoryTypeText)
{
    struct Case {
        std::vector<RamStick> modules;
        const char* expected;
    };
    // The text is the type, one space and the form factor of the first module; the DDR5 SODIMM in
    // second place has no effect. The space stays when a part is empty, so a module without either
    // gives " ", while no modules at all give "". A caller that tests for empty text therefore
    // sees a difference between the two.
    const Case cases[] = {
        { {}, "" },
        { { Module("8 GB", "DDR4", "DIMM"), Module("8 GB", "DDR5", "SODIMM") }, "DDR4 DIMM" },
        { { Module("8 GB", "", "DIMM") }, " DIMM" },
        { { Module("8 GB", "DDR3", "") }, "DDR3 " },
        { { Module("8 GB") }, " " },
    };
    for (const auto& c : cases) {
        Hardware h;
        h.RamSticks = c.modules;
        EXPECT_EQ(h.GetMemoryTypeText(), c.expected);
    }
}

TEST(HardwareTest, FindStorageDevice)
{
    Hardware h;
    // Two drives share "ABC-1" so that the search has to choose. It must return the earlier one,
    // index 0 with serial "first", and "third" is not reachable by UUID.
    h.StorageDevices = { Drive("ABC-1", "first"), Drive("DEF-2", "second"), Drive("ABC-1", "third") };
    struct Case {
        const char* uuid;
        std::int64_t index;
        const char* serial;
    };
    // The match is exact and case matters, so "abc-1" is not found although "ABC-1" exists. An
    // empty UUID and an unknown one are both misses and give -1.
    const Case cases[] = {
        { "ABC-1", 0, "first" }, { "DEF-2", 1, "second" }, { "abc-1", -1, "" }, { "", -1, "" }, { "XYZ", -1, "" },
    };
    for (const auto& c : cases) {
        // The index is signed so that -1 can mean "not found". A caller has to check for it before
        // indexing StorageDevices.
        EXPECT_EQ(h.FindStorageDeviceIndex(c.uuid), c.index) << c.uuid;
        // The lookup by record has no error value of its own. A miss shows only as a default
        // drive, so callers that must tell a miss from a blank drive need the index.
        const auto found = h.FindStorageDevice(c.uuid);
        EXPECT_EQ(found.Serial, c.serial);
        if (c.index < 0) {
            // An empty serial alone would not prove a default drive, so the whole report text is
            // compared with that of a new one. This catches a miss that returns a partly filled
            // record.
            EXPECT_EQ(found.ToJson(), StorageDevice().ToJson());
        }
    }
}
