/*
 * Runs two groups of device tests that share a few free helpers. The first group describes a drive
 * as JSON, installs it in a test machine, opens and identifies the device, then compares the
 * identified record, the data left on the drive and the health reports with the JSON. The second
 * group attaches a drive that keeps the commands sent to it, feeds the device a hand-built
 * controller block where a test needs one, and checks opcodes, dwords, payloads and command
 * counts. Order matters in both: drives are set up before the device is opened, and capabilities
 * are loaded by an identify step before an operation that depends on them is expected to work.
 */
#include "Device/NvmeDevice.h"

#include "DeviceTestSupport.h"

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Platform/Windows.h"

#include "winapi/storage/StorageMachine.h"

#include "support/NotificationLookup.h"
#include "support/RecordingDrive.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// NvmeDevice against emulated NVMe drives (the NVMe model behind the Windows calls) and
// against a recording drive for the exact commands it sends.
namespace {

using Common::DataStructs::ErrorCode;
using Common::DataStructs::SelfTestType;
using ByteVector = std::vector<std::uint8_t>;

// 8 MiB is 16384 sectors of 512 bytes or 2048 of 4096; the sector counts and namespace sizes below
// are derived from it.
constexpr qint64 kNvmeDriveBytes = 8 * 1024 * 1024;
using DeviceTestSupport::kChunk;

using DeviceTestSupport::Merge;

// The first argument is merged over the defaults inside the "nvme" object, the second over the
// whole entry. Tests rely on a key in the second argument replacing the default value outright:
// passing an empty "capabilities" object leaves no sanitize action and no self-test, rather than
// keeping the defaults.
QJsonObject NvmeEntry(const QJsonObject& nvme = {}, const QJsonObject& over = {})
{
    return Merge(
        QJsonObject {
            { "number", 0 },
            { "personality", "nvme" },
            { "bus", "nvme" },
            { "model", "Samsung SSD 980 PRO 1TB" },
            { "serial", "S5GXNF0R123456" },
            { "firmware", "5B2QGXA7" },
            { "sizeBytes", kNvmeDriveBytes },
            { "capabilities",
              QJsonObject {
                  { "sanitize",
                    QJsonObject { { "crypto", true }, { "block", true }, { "overwrite", true }, { "seconds", 20 } } },
                  { "selfTests",
                    QJsonObject { { "supported", true }, { "shortMinutes", 1 }, { "extendedMinutes", 90 } } } } },
            { "nvme", Merge(QJsonObject { { "fna", 4 }, { "formatSeconds", 20 } }, nvme) },
        },
        over);
}

// Fills the record from the platform layer, then opens the device without identifying it. A
// non-zero size replaces the reported one before the device is built, which is how a test steers
// the choice of namespace. The checks here are non-fatal, so a device is returned even when
// opening failed.
std::shared_ptr<NvmeDevice> OpenNvmeDevice(int number, std::uint64_t size = 0)
{
    Common::DataStructs::StorageDevice record;
    record.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(number);
    record.DeviceName = "PhysicalDrive" + std::to_string(number);
    EXPECT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
    if (size)
        record.Size = size;
    auto device = std::make_shared<NvmeDevice>(record);
    EXPECT_EQ(device->Open(), ErrorCode::Success);
    return device;
}

std::string Value(const Common::DataStructs::Smart& smart, const std::string& id)
{
    // The first attribute with the ID wins. A missing ID gives a readable text instead of an
    // exception, so the comparison in the test fails and prints it.
    for (const auto& a : smart.SmartAttributes) {
        if (a.ID == id)
            return a.RawValue;
    }
    return "(none)";
}

// Polls the erase's progress until it reaches 100 percent or fails, within a deadline.
ErrorCode WaitForNvmeErase(NvmeDevice& device, FirmwareEraseType type)
{
    // The deadline is real time, while the fixture runs the emulated drive at a rate of 400: a
    // sanitize of 20 drive seconds then takes about 50 ms, well inside the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        double percent = 0;
        const ErrorCode code = device.GetFirmwareProgress(type, percent);
        // An error ends the wait at once and is handed to the caller, so a failed erase, or one
        // whose progress can't be queried, does not use up the deadline.
        if (code != ErrorCode::Success || percent >= 100.0)
            return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ErrorCode::Timeout;
}

class EmulatedNvmeDeviceTest : public ::testing::Test {
protected:
    // Replaces the machine's drives with this one entry, opens it by the entry's own number and
    // identifies it. Tests that expect identification to fail pass the code they expect and still
    // get the device back, so they can look at what was collected before the failure.
    std::shared_ptr<NvmeDevice> Identified(const QJsonObject& entry, ErrorCode expected = ErrorCode::Success,
                                           std::uint64_t size = 0)
    {
        StorageDrives::Set(machine, QJsonArray { entry }, 400.0);
        auto device = OpenNvmeDevice(entry.value("number").toInt(), size);
        EXPECT_EQ(device->Identify(), expected);
        return device;
    }

    void WriteSecret(NvmeDevice& device)
    {
        // The bytes start 3Ch, 21h (3Ch xor 1Dh) and so on. Because 29 is odd, i * 29 runs through
        // all 256 byte values before it repeats, so a constant fill can match just one byte in
        // 256. ExpectErased builds its threshold on that.
        secret.assign(kChunk, 0);
        for (std::size_t i = 0; i < secret.size(); ++i)
            secret[i] = static_cast<std::uint8_t>(0x3C ^ (i * 29));
        // Start, middle and end of the drive, so an erase that covers just part of it is noticed;
        // the last chunk ends exactly at the drive's final byte. A failed ASSERT leaves this
        // helper but not the test that called it.
        for (qint64 offset : { qint64(0), kNvmeDriveBytes / 2, kNvmeDriveBytes - kChunk })
            ASSERT_EQ(Platform::Write(device.GetHandle(), offset, secret.data(), kChunk), ErrorCode::Success);
    }
    // Nothing of the secret is left anywhere it was written.
    void ExpectErased(NvmeDevice& device, const char* what)
    {
        // WriteSecret must have run before: the secret is empty until then, and the loop below
        // indexes it by the size of the buffer read back. The offsets must stay the same as the
        // ones written there.
        for (qint64 offset : { qint64(0), kNvmeDriveBytes / 2, kNvmeDriveBytes - kChunk }) {
            ByteVector back(kChunk, 0xEE);
            ASSERT_EQ(Platform::Read(device.GetHandle(), offset, back.data(), kChunk), ErrorCode::Success) << what;
            EXPECT_NE(back, secret) << what << " at " << offset;
            // Inequality alone would pass if a single byte had changed. Counting equal bytes also
            // catches a mostly intact chunk: in 4096 bytes a constant fill matches 16 times, while
            // the limit is 256.
            std::size_t same = 0;
            for (std::size_t i = 0; i < back.size(); ++i)
                same += back[i] == secret[i];
            EXPECT_LT(same, back.size() / 16) << what << " at " << offset;
        }
    }

    // Belongs to the fixture, so it outlives the devices, which are locals of the test bodies.
    TestMachine machine;
    // Filled by WriteSecret and compared by ExpectErased.
    ByteVector secret;
};

// --- Identification -------------------------------------------------------------------

TEST_F(EmulatedNvmeDeviceTest, IdentifiesTheDrive)
{
    auto device = Identified(NvmeEntry());
    const auto& d = device->GetStorageDevice();
    EXPECT_EQ(d.CommandSet, 3);
    EXPECT_EQ(d.MediaType, 3);
    // Compared by part, and the manufacturer just for being present, so the test does not depend
    // on whether the vendor's name stays in the model text.
    EXPECT_NE(d.Model.find("SSD 980 PRO 1TB"), std::string::npos) << d.Model;
    EXPECT_FALSE(d.Manufacturer.empty());
    // The entry's serial has 14 characters; whatever follows them in the reported serial, such as
    // padding, is not compared.
    EXPECT_EQ(d.Serial.substr(0, 14), "S5GXNF0R123456");
    EXPECT_EQ(d.Firmware, "5B2QGXA7");
    EXPECT_EQ(d.NamespaceId, 1u);
    EXPECT_EQ(device->GetNamespaceId(), 1u);
    EXPECT_EQ(d.LogicalSectorSize, 512u);
    EXPECT_EQ(d.Sectors, std::uint64_t(kNvmeDriveBytes / 512));
    EXPECT_EQ(d.Size, std::uint64_t(kNvmeDriveBytes));
    // The format and sanitize flags follow from the entry: "fna" 4 has bit 2 set, which announces
    // the cryptographic format, and the three sanitize actions are all switched on.
    EXPECT_TRUE(d.SupportsNvmeFormatUserDataErase);
    EXPECT_TRUE(d.SupportsNvmeFormatCryptoErase);
    EXPECT_TRUE(d.SupportsSanitizeDeviceBlockErase);
    EXPECT_TRUE(d.SupportsSanitizeDeviceCryptoScramble);
    EXPECT_TRUE(d.SupportsSanitizeDeviceOverwrite);
    EXPECT_TRUE(d.SelfEncryptingDrive);
    // Bits 0 and 1 of "fna" would widen a format or secure erase to all namespaces; the value 4
    // leaves both clear.
    EXPECT_FALSE(d.FormatAppliesToAllNamespaces);
    EXPECT_EQ(d.TrimType, 0);
    EXPECT_EQ(d.OUI24, "0x00A0B0");
    // Eighteen characters are "0x" and the 16 hex digits of an 8-byte identifier.
    EXPECT_EQ(d.EUI64.size(), 18u);
    EXPECT_EQ(d.WriteProtectionType, 0);
    EXPECT_EQ(FindNotification(d, 21), nullptr);
    ASSERT_EQ(d.SupportedSelfTestsAndTimes.size(), 2u);
    EXPECT_EQ(d.SupportedSelfTestsAndTimes[0].Key, "Short");
    // The entry asks for a short test of 1 minute, yet 2 is expected: NVMe controller data has a
    // duration for the extended test but none for the short one, so the short time is a fixed
    // value. The extended 90 comes from the drive.
    EXPECT_EQ(d.SupportedSelfTestsAndTimes[0].Value, "2");
    EXPECT_EQ(d.SupportedSelfTestsAndTimes[1].Key, "Extended");
    EXPECT_EQ(d.SupportedSelfTestsAndTimes[1].Value, "90");
    const auto* selfTests = FindNotification(d, 14);
    ASSERT_NE(selfTests, nullptr);
    EXPECT_EQ(selfTests->Type, 1);
    // The same durations as text: 90 minutes are split into 1 h 30 m.
    EXPECT_EQ(selfTests->SecondaryText, "Short: 2 m 0 s\nExtended: 1 h 30 m");
    // Once this drive is identified, the transfer limit equals the base class's value for the same
    // record. TransferSizeBeforeIdentification covers the limit worked out from the controller
    // block.
    EXPECT_EQ(device->GetMaxTransferSectors(), BasicDevice(d).GetMaxTransferSectors());
    EXPECT_EQ(device->GetActiveNamespaces(), (std::vector<std::uint32_t> { 1 }));
    EXPECT_FALSE(device->HasDetachedNamespaces());
    EXPECT_FALSE(device->HasBootPartitions());
}

TEST_F(EmulatedNvmeDeviceTest, LbaFormatOfFourKilobytes)
{
    // Formats are numbered by their position from 0, so the 4096-byte one is format 1. The active
    // index asserted below is therefore non-zero and can't pass by being a default.
    const QJsonArray formats { QJsonObject { { "dataSize", 512 } },
                               QJsonObject { { "dataSize", 4096 }, { "relativePerformance", 1 } } };
    auto device = Identified(
        NvmeEntry({ { "namespaces", QJsonArray { QJsonObject { { "id", 1 }, { "lbaFormats", formats } } } } },
                  { { "logicalSectorSize", 4096 }, { "physicalSectorSize", 4096 } }));
    const auto& d = device->GetStorageDevice();
    EXPECT_EQ(d.LogicalSectorSize, 4096u);
    // 8388608 / 4096 = 2048 sectors, against 16384 with the default format.
    EXPECT_EQ(d.Sectors, std::uint64_t(kNvmeDriveBytes / 4096));
    EXPECT_EQ(Nvme::FormatIndex(device->GetNamespaceData()), 1);
    const std::string info = device->GetInfoText();
    EXPECT_NE(info.find("Formats: 2  Active Format: 1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Format #1\n   Metadata Size: 0\n   Data Size: 4096\n   Relative Performance: 1\n"),
              std::string::npos);
}

// The namespace is chosen by comparing sizes with the disk's, and the choice must be unambiguous.
// With a record size of 4 MiB just the second namespace matches, so 2 is chosen; with two 8 MiB
// namespaces both match and identification ends in Unknown; 12345 * 512 = 6320640 bytes matches
// neither 8 MiB nor 4 MiB, which gives Unknown as well.
TEST_F(EmulatedNvmeDeviceTest, NamespaceChoice)
{
    struct Case {
        const char* name;
        qint64 secondBytes;
        std::uint64_t recordSize; // 0: what the storage layer reported
        ErrorCode result;
        std::uint32_t nsid;
    };
    const Case cases[] = {
        { "only the first has the disk's size", kNvmeDriveBytes / 2, 0, ErrorCode::Success, 1 },
        { "only the second has the disk's size", kNvmeDriveBytes / 2, kNvmeDriveBytes / 2, ErrorCode::Success, 2 },
        { "both have it", kNvmeDriveBytes, 0, ErrorCode::Unknown, 0 },
        { "neither has it", kNvmeDriveBytes / 2, 12345 * 512, ErrorCode::Unknown, 0 },
    };
    for (const Case& c : cases) {
        const QJsonArray namespaces { QJsonObject { { "id", 1 } },
                                      QJsonObject { { "id", 2 }, { "sizeBytes", c.secondBytes } } };
        auto device = Identified(NvmeEntry({ { "namespaces", namespaces } }), c.result, c.recordSize);
        // Both namespaces stay listed even when no choice could be made.
        EXPECT_EQ(device->GetNamespaces().size(), 2u) << c.name;
        // The failing rows carry 0 as a placeholder that is not compared.
        if (c.result == ErrorCode::Success) {
            EXPECT_EQ(device->GetStorageDevice().NamespaceId, c.nsid) << c.name;
        }
    }
}

TEST_F(EmulatedNvmeDeviceTest, DetachedNamespaceIsIdentified)
{
    // NSID 2 exists but is not attached, so it is in the allocated list {1, 2, 3} and absent from
    // the active list {1, 3}. The difference between the two lists is what makes a namespace
    // detached.
    const QJsonArray namespaces { QJsonObject { { "id", 1 } },
                                  QJsonObject {
                                      { "id", 2 }, { "sizeBytes", kNvmeDriveBytes / 4 }, { "attached", false } },
                                  QJsonObject { { "id", 3 }, { "sizeBytes", kNvmeDriveBytes / 4 } } };
    // The 8 MiB record size matches NSID 1 alone, since the other two have 2 MiB each, so the
    // choice of namespace succeeds.
    auto device = Identified(NvmeEntry({ { "namespaces", namespaces }, { "namespaceManagement", true } }),
                             ErrorCode::Success, kNvmeDriveBytes);
    EXPECT_EQ(device->GetActiveNamespaces(), (std::vector<std::uint32_t> { 1, 3 }));
    EXPECT_EQ(device->GetAllocatedNamespaces(), (std::vector<std::uint32_t> { 1, 2, 3 }));
    EXPECT_TRUE(device->HasDetachedNamespaces());
    EXPECT_NE(FindNotification(device->GetStorageDevice(), 3), nullptr);
    ASSERT_EQ(device->GetNamespaces().count(2), 1u);
    // The search stops at the inactive NSID 2, whose Identify is all zeros; the detached
    // check then fills it in.
    EXPECT_EQ(device->GetNamespaces().count(3), 0u);
}

TEST_F(EmulatedNvmeDeviceTest, FlagsAndNotifications)
{
    struct Case {
        const char* name;
        QJsonObject nvme;
        int notification;
    };
    // Command set identifier 1 is the key value command set; 2, used further down, is the zoned
    // one.
    const QJsonArray keyValue { QJsonObject { { "id", 1 }, { "csi", 1 } } };
    const Case cases[] = {
        { "boot partitions", { { "bootPartitionUnits", 1 } }, 9 },
        { "RPMB", { { "rpmbUnits", 2 } }, 12 },
        { "key value", { { "namespaces", keyValue } }, 7 },
    };
    for (const Case& c : cases) {
        // Identification must succeed in each of these cases: the special feature leads to a
        // notification, not to a refusal of the drive.
        auto device = Identified(NvmeEntry(c.nvme));
        const auto* notification = FindNotification(device->GetStorageDevice(), c.notification);
        ASSERT_NE(notification, nullptr) << c.name;
        EXPECT_EQ(notification->Type, 4) << c.name;
    }
    auto boot = Identified(NvmeEntry({ { "bootPartitionUnits", 1 } }));
    EXPECT_TRUE(boot->HasBootPartitions());
    // The pointer is used unchecked because the first row of the loop has already asserted
    // notification 9 for the same entry.
    EXPECT_EQ(FindNotification(boot->GetStorageDevice(), 9)->SecondaryText, "Device has NVMe boot partitions");
    auto kv = Identified(NvmeEntry({ { "namespaces", keyValue } }));
    EXPECT_EQ(kv->GetCommandSetIdentifier(), 1);
    auto zoned = Identified(NvmeEntry({ { "namespaces", QJsonArray { QJsonObject { { "id", 1 }, { "csi", 2 } } } } }));
    EXPECT_EQ(zoned->GetStorageDevice().ZoneType, 2);
    // The counterpart: a drive without these options must show none of the notifications, so the
    // checks above can't pass on something the default entry raises.
    auto plain = Identified(NvmeEntry());
    for (int id : { 3, 7, 9, 12 })
        EXPECT_EQ(FindNotification(plain->GetStorageDevice(), id), nullptr) << id;
}

TEST_F(EmulatedNvmeDeviceTest, WriteProtection)
{
    struct Case {
        int capabilities;
        int state;
        int type;
        bool untilPowerCycle;
        bool permanent;
    };
    // The Windows feature query reaches the drive without the namespace, so a protected
    // namespace is found through its NSATTR bit.
    const Case cases[] = {
        { 0x07, 2, 1, true, true },
        { 0x03, 1, 1, true, false },
        { 0x01, 0, 0, false, false },
    };
    for (const Case& c : cases) {
        const QJsonArray namespaces { QJsonObject { { "id", 1 }, { "writeProtect", c.state } } };
        auto device
            = Identified(NvmeEntry({ { "writeProtectCapabilities", c.capabilities }, { "namespaces", namespaces } }));
        const auto& d = device->GetStorageDevice();
        // Support is read from the capability bits: bit 0 is write protection itself, bit 1
        // protection until a power cycle, bit 2 permanent protection. So 07h gives both extra
        // flags, 03h the first of them and 01h neither.
        EXPECT_TRUE(d.SupportsNamespaceWriteProtection);
        EXPECT_EQ(d.SupportsNamespaceWriteProtectionUntilPowerCycle, c.untilPowerCycle);
        EXPECT_EQ(d.SupportsNamespacePermanentWriteProtection, c.permanent);
        // States 1 and 2 both end as type 1, because the namespace attribute tells that the
        // namespace is protected but not in which way.
        EXPECT_EQ(d.WriteProtectionType, c.type);
        EXPECT_EQ(FindNotification(d, 21) != nullptr, c.type != 0) << c.capabilities;
    }
}

TEST_F(EmulatedNvmeDeviceTest, HostMemoryBuffer)
{
    // Preferring 16 pages is a wish stated by the drive and must not be taken for the buffer being
    // in use.
    auto device = Identified(NvmeEntry({ { "hostMemoryPreferredPages", 16 } }));
    EXPECT_FALSE(device->IsHostMemoryBufferEnabled()); // the drive reports it disabled
}

// --- Firmware erasure -----------------------------------------------------------------

TEST_F(EmulatedNvmeDeviceTest, FormatErasesTheNamespace)
{
    for (FirmwareEraseType type : { FirmwareEraseType::NvmeFormatUserData, FirmwareEraseType::NvmeFormatCrypto }) {
        auto device = Identified(NvmeEntry());
        WriteSecret(*device);
        std::uint64_t seconds = 0;
        EXPECT_EQ(device->EstimateFirmwareEraseTime(type, seconds), ErrorCode::Success);
        // The estimate is 300 seconds and not the entry's "formatSeconds" of 20.
        // FormatAndSanitizeDwords expects the same 300 as the command's timeout.
        EXPECT_EQ(seconds, 300u);
        ASSERT_EQ(device->FirmwareErase(type), ErrorCode::Success);
        const ErrorCode progress = WaitForNvmeErase(*device, type);
        // NotSupported is accepted because progress may not be available for a format; the wait
        // then returns at once, and the data check that follows decides the outcome.
        EXPECT_TRUE(progress == ErrorCode::Success || progress == ErrorCode::NotSupported) << int(progress);
        ExpectErased(*device, type == FirmwareEraseType::NvmeFormatCrypto ? "crypto format" : "user data format");
    }
}

TEST_F(EmulatedNvmeDeviceTest, CryptoFormatNeedsFnaBitTwo)
{
    // With "fna" 0 bit 2 is clear, so the cryptographic format is refused while the user data
    // format, which does not depend on that bit, still goes through.
    auto device = Identified(NvmeEntry({ { "fna", 0 } }, { { "capabilities", QJsonObject {} } }));
    EXPECT_FALSE(device->GetStorageDevice().SupportsNvmeFormatCryptoErase);
    EXPECT_EQ(device->FirmwareErase(FirmwareEraseType::NvmeFormatCrypto), ErrorCode::NotSupported);
    EXPECT_EQ(device->FirmwareErase(FirmwareEraseType::NvmeFormatUserData), ErrorCode::Success);
}

TEST_F(EmulatedNvmeDeviceTest, SanitizeActionsEraseTheDrive)
{
    for (FirmwareEraseType type : { FirmwareEraseType::SanitizeBlock, FirmwareEraseType::SanitizeCrypto,
                                    FirmwareEraseType::SanitizeOverwrite }) {
        auto device = Identified(NvmeEntry());
        WriteSecret(*device);
        // Unlike a format, a sanitize must be able to report progress, so the wait below accepts
        // Success alone.
        EXPECT_TRUE(device->SupportsFirmwareProgress(type));
        std::uint64_t seconds = 0;
        EXPECT_EQ(device->EstimateFirmwareEraseTime(type, seconds), ErrorCode::Success);
        // Taken from the entry's "seconds" of 20, so this estimate comes from the drive itself.
        EXPECT_EQ(seconds, 20u);
        double percent = -1;
        // This code also means that waiting for an erase has to come after starting it: before the
        // first sanitize, the wait would return NotSupported immediately.
        EXPECT_EQ(device->GetFirmwareProgress(type, percent), ErrorCode::NotSupported); // never sanitized
        ASSERT_EQ(device->FirmwareErase(type), ErrorCode::Success) << int(type);
        EXPECT_EQ(WaitForNvmeErase(*device, type), ErrorCode::Success) << int(type);
        ExpectErased(*device, "sanitize");
    }
}

// The drive reports its progress in 1/65536 steps; the device gives it as 0 to 100 percent.
TEST_F(EmulatedNvmeDeviceTest, SanitizeProgressMidRunIsAPercentage)
{
    // With the drive's clock stopped, only the test moves the sanitize along.
    StorageDrives::Set(machine, QJsonArray { NvmeEntry() }, 0.0);
    // Opened directly, because Identified would install the drive again with its clock running.
    auto device = OpenNvmeDevice(0);
    ASSERT_EQ(device->Identify(), ErrorCode::Success);
    ASSERT_EQ(device->FirmwareErase(FirmwareEraseType::SanitizeBlock), ErrorCode::Success);
    // Fetched after the drives are set, so it is the clock of the machine the open device talks
    // to.
    const auto clock = winapi::storage::StorageMachine::Current()->Clock();
    // A quarter of the 20 seconds is 25 percent, which the drive reports as 16384 of 65536. The
    // tolerance of 1 leaves room for rounding in those steps.
    for (const double expected : { 25.0, 50.0, 75.0 }) {
        clock->Advance(5.0); // of the drive's 20 seconds
        double percent = -1;
        ASSERT_EQ(device->GetFirmwareProgress(FirmwareEraseType::SanitizeBlock, percent), ErrorCode::Success);
        EXPECT_NEAR(percent, expected, 1.0);
    }
    clock->Advance(5.0);
    double percent = -1;
    ASSERT_EQ(device->GetFirmwareProgress(FirmwareEraseType::SanitizeBlock, percent), ErrorCode::Success);
    // Must be exact: WaitForNvmeErase stops at 100 or more, so a finished sanitize reported as
    // 99.9 would keep it polling until its deadline.
    EXPECT_EQ(percent, 100.0);
}

TEST_F(EmulatedNvmeDeviceTest, FailedSanitizeIsAFailure)
{
    // The fault lets the command start and makes the operation fail later. FirmwareErase therefore
    // returns Success, and the error shows up when progress is polled; a caller that checks just
    // the start would miss it.
    auto device
        = Identified(NvmeEntry({}, { { "faults", QJsonObject { { "failOperations", QJsonArray { "sanitize" } } } } }));
    ASSERT_EQ(device->FirmwareErase(FirmwareEraseType::SanitizeBlock), ErrorCode::Success);
    EXPECT_EQ(WaitForNvmeErase(*device, FirmwareEraseType::SanitizeBlock), ErrorCode::DeviceError);
}

TEST_F(EmulatedNvmeDeviceTest, UnsupportedSanitizeAndNoEstimate)
{
    // Replaces the default capabilities, so block erase is the one sanitize action left.
    QJsonObject caps { { "sanitize", QJsonObject { { "block", true }, { "seconds", 20 } } } };
    auto device = Identified(NvmeEntry({}, { { "capabilities", caps } }));
    EXPECT_EQ(device->FirmwareErase(FirmwareEraseType::SanitizeOverwrite), ErrorCode::NotSupported);
    EXPECT_EQ(device->FirmwareErase(FirmwareEraseType::SanitizeCrypto), ErrorCode::NotSupported);
    // The drive has no estimate (FFFFFFFFh) for overwrite: the base estimate stands.
    std::uint64_t base = 7;
    const ErrorCode baseCode
        = device->BasicDevice::EstimateFirmwareEraseTime(FirmwareEraseType::SanitizeOverwrite, base);
    // Starts with the same 7 as the base value above, so the two compare equal even if the base
    // estimate leaves its output untouched.
    std::uint64_t nvme = 7;
    EXPECT_EQ(device->EstimateFirmwareEraseTime(FirmwareEraseType::SanitizeOverwrite, nvme), baseCode);
    EXPECT_EQ(nvme, base);
    // The marker for "no estimate" must not leak out as a duration, which would read as more than
    // 130 years.
    EXPECT_NE(nvme, 0xFFFFFFFFu);

    auto none = Identified(NvmeEntry({}, { { "capabilities", QJsonObject {} } }));
    EXPECT_FALSE(none->SupportsFirmwareProgress(FirmwareEraseType::SanitizeBlock));
    EXPECT_EQ(none->FirmwareErase(FirmwareEraseType::SanitizeBlock), ErrorCode::NotSupported);
    double percent = 0;
    EXPECT_EQ(none->GetFirmwareProgress(FirmwareEraseType::SanitizeBlock, percent), ErrorCode::NotSupported);
}

// --- Health ---------------------------------------------------------------------------

TEST_F(EmulatedNvmeDeviceTest, SmartAttributesAndHealth)
{
    // The temperature of 40 and the 3 percent used reappear in attributes 7001 and 7004, which
    // ties those IDs to their source.
    auto device
        = Identified(NvmeEntry({}, { { "smart", QJsonObject { { "temperature", 40 }, { "percentUsed", 3 } } } }));
    Common::DataStructs::Smart smart;
    EXPECT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(smart.OverallHealth, "PASSED");
    EXPECT_EQ(Value(smart, "7000"), "0x00");
    EXPECT_EQ(Value(smart, "7001"), "40 Celsius");
    EXPECT_EQ(Value(smart, "7002"), "100%");
    EXPECT_EQ(Value(smart, "7003"), "10%");
    EXPECT_EQ(Value(smart, "7004"), "3%");
    EXPECT_GE(smart.SmartAttributes.size(), 17u);

    // The same result object is used again, so the health text of the first drive has to be
    // overwritten.
    auto failing = Identified(NvmeEntry({}, { { "smart", QJsonObject { { "failing", true } } } }));
    EXPECT_EQ(failing->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(smart.OverallHealth, "FAILED!");
    // Starts at 99 so that the expected 0 proves the count was really written.
    std::uint64_t errors = 99;
    EXPECT_EQ(failing->GetErrorLogCount(errors), ErrorCode::Success);
    EXPECT_EQ(errors, 0u);
}

TEST_F(EmulatedNvmeDeviceTest, TemperatureThresholds)
{
    struct Case {
        int critical;
        int warning;
        double expectedWarning;
        bool overheated;
    };
    // With a gap of 2 or 10 K between the thresholds, the warning becomes the critical value minus
    // 5: 345 - 5 = 340 and 310 - 5 = 305. With a gap of 15 K the drive's 343 stands. Without a
    // critical value the drive's 330 is kept, and with neither the result is 343.
    const Case cases[] = {
        { 358, 343, 343, false }, { 345, 343, 340, false },
        { 0, 0, 343, true },                               // the drive itself flags 308 K as above a warning of 0
        { 0, 330, 330, false },   { 310, 300, 305, true }, // 35 degrees Celsius is above 305 K
    };
    for (const Case& c : cases) {
        auto device = Identified(NvmeEntry({ { "criticalTempK", c.critical }, { "warningTempK", c.warning } }));
        const auto t = device->GetTemperature();
        // 308 K is 35 degrees Celsius. The reading is compared with the adjusted warning: in the
        // last row 308 is above 305, in the second it is below 340.
        EXPECT_EQ(t.CurrentKelvin, 308);
        EXPECT_EQ(t.CriticalKelvin, c.critical);
        EXPECT_EQ(t.WarningKelvin, c.expectedWarning) << c.critical;
        EXPECT_EQ(t.IsOverheated, c.overheated) << c.critical;
    }
}

TEST_F(EmulatedNvmeDeviceTest, SelfTestRunsAndIsLogged)
{
    auto device = Identified(NvmeEntry());
    EXPECT_TRUE(device->SupportsSelfTest(SelfTestType::Short));
    EXPECT_TRUE(device->SupportsSelfTest(SelfTestType::Abort));
    EXPECT_FALSE(device->SupportsSelfTest(SelfTestType::Conveyance));
    EXPECT_EQ(device->GetSelfTestDuration(SelfTestType::Short), 2u);
    EXPECT_EQ(device->GetSelfTestDuration(SelfTestType::Extended), 90u);
    // No duration is known for this type, and 0 says so.
    EXPECT_EQ(device->GetSelfTestDuration(SelfTestType::Offline), 0u);
    // Success here means that no test is running, which is also the answer after one has finished;
    // Pending is the code for a running test.
    EXPECT_EQ(device->CheckSelfTestStatus(), ErrorCode::Success);
    ASSERT_EQ(device->StartSelfTest(SelfTestType::Short, true), ErrorCode::Success);
    EXPECT_EQ(device->CheckSelfTestStatus(), ErrorCode::Pending);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (device->CheckSelfTestStatus() == ErrorCode::Pending && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // If the loop ended at the deadline, the status is still Pending and the test fails here.
    EXPECT_EQ(device->CheckSelfTestStatus(), ErrorCode::Success);
    Common::DataStructs::Smart smart;
    ASSERT_EQ(device->GetSelfTestLog(smart), ErrorCode::Success);
    ASSERT_FALSE(smart.SelfTestLogs.empty());
    EXPECT_EQ(smart.SelfTestLogs[0].Type, 2);
    EXPECT_EQ(smart.SelfTestLogs[0].Name, "Short device self-test operation");
    EXPECT_EQ(smart.SelfTestLogs[0].Result, "Operation completed without error");

    // 90 minutes are 5400 drive seconds, or 13.5 real seconds at a rate of 400, so this test is
    // still running when the abort arrives.
    ASSERT_EQ(device->StartSelfTest(SelfTestType::Extended, false), ErrorCode::Success);
    EXPECT_EQ(device->StartSelfTest(SelfTestType::Abort, false), ErrorCode::Success);
    EXPECT_EQ(device->CheckSelfTestStatus(), ErrorCode::Success);
    ASSERT_EQ(device->GetSelfTestLog(smart), ErrorCode::Success);
    // The newest entry comes first. The result object is reused, so a call that appended to the
    // old list would leave the short test's text at index 0.
    EXPECT_EQ(smart.SelfTestLogs[0].Result, "Operation was aborted by a Device Self-test command");
}

TEST_F(EmulatedNvmeDeviceTest, NoSelfTestSupport)
{
    auto device = Identified(NvmeEntry({}, { { "capabilities", QJsonObject { { "selfTests", false } } } }));
    EXPECT_FALSE(device->SupportsSelfTest(SelfTestType::Short));
    EXPECT_EQ(device->StartSelfTest(SelfTestType::Short, false), ErrorCode::NotSupported);
    EXPECT_EQ(device->CheckSelfTestStatus(), ErrorCode::NotSupported);
    Common::DataStructs::Smart smart;
    // The attributes are gathered all the same.
    EXPECT_EQ(device->GatherSmartData(smart), ErrorCode::NotSupported);
    // The code reports the lacking self-test log, not an empty result: a caller that drops the
    // data on NotSupported would lose valid attributes.
    EXPECT_FALSE(smart.SmartAttributes.empty());
    EXPECT_TRUE(device->GetStorageDevice().SupportedSelfTestsAndTimes.empty());
    EXPECT_EQ(FindNotification(device->GetStorageDevice(), 14), nullptr);
}

// --- Trim, security, information text ------------------------------------------------

TEST_F(EmulatedNvmeDeviceTest, TrimDeallocatesTheNamespace)
{
    auto device = Identified(NvmeEntry());
    EXPECT_TRUE(device->SupportsTrim());
    WriteSecret(*device);
    EXPECT_EQ(device->Trim(), ErrorCode::Success);
    // Checked straight after the call without any polling, so the deallocation must be visible as
    // soon as Trim returns.
    ExpectErased(*device, "trim");

    auto without = Identified(NvmeEntry({ { "datasetManagement", false } }));
    EXPECT_FALSE(without->SupportsTrim());
    // Lack of support shows in two places: the getter answers None, and the identified record
    // holds 2, where the default drive holds 0.
    EXPECT_EQ(without->GetTrimType(), Common::DataStructs::TrimType::None);
    EXPECT_EQ(without->GetStorageDevice().TrimType, 2);
}

TEST_F(EmulatedNvmeDeviceTest, InformationText)
{
    auto device = Identified(NvmeEntry());
    // The version is printed as the plain decimal register value: 66560 = 1 * 65536 + 4 * 256,
    // which is NVMe 1.4. Opcodes are decimal too: 6 is Identify and 9 is Dataset Management. Lines
    // ending in "Value: " leave the number after them open.
    const std::string info = device->GetInfoText();
    for (const char* line : { "Device Path: \\\\.\\PhysicalDrive0\n",
                              "-------------------------\n--------- NVMe ----------\n",
                              "Namespace: 1\n",
                              "Vendor Id: 0x1d0f\n",
                              "Subsystem Vendor Id: 0x1d0f\n",
                              "IEEE: b0a00\n",
                              "Controller Id: 1\n",
                              "Namespace Count: 1\n",
                              "Volatile Cache: true\n",
                              "Supports Crypto Erase: true\n",
                              "Supports Format: 1\n",
                              "Format Affects All Namespaces: false\n",
                              "SubNQN: nqn.2024-01.emulated:nvme:S5GXNF0R123456\n",
                              "NVMe Specification: 66560\n",
                              "Formats: ",
                              "Format #0\n",
                              "Admin Command Set\n",
                              "OpCode: 6 Value: ",
                              "I/O Command Set\n",
                              "OpCode: 9 Value: " })
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
}

// --- Recorded commands ----------------------------------------------------------------

class RecordedNvmeDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The empty list comes first, so the recording drive attached next takes number 0 without
        // an emulated drive beside it.
        StorageDrives::Set(machine, QJsonArray {});
        drive = RecordingDrive::Attach(0, true, true);
        // A fatal failure in SetUp keeps the test body from running, so the tests use the pointer
        // without checking it.
        ASSERT_TRUE(drive);
    }

    // Builds the record by hand instead of asking the platform layer and does not identify the
    // drive. Opening adds nothing to the drive's command count, so a test may expect 0 commands
    // right after this call, and the sector count and size are just what the caller passed.
    std::shared_ptr<NvmeDevice> Device(std::uint64_t sectors = 0, std::uint32_t sectorSize = 512)
    {
        Common::DataStructs::StorageDevice record;
        record.DevicePath = "\\\\.\\PhysicalDrive0";
        record.DeviceName = "PhysicalDrive0";
        record.Sectors = sectors;
        record.LogicalSectorSize = sectorSize;
        auto device = std::make_shared<NvmeDevice>(record);
        EXPECT_EQ(device->Open(), ErrorCode::Success);
        return device;
    }

    // Answers every command with this controller block and takes it in.
    void LoadController(NvmeDevice& device, const ByteVector& controller)
    {
        // The answer stays in place until it is replaced, so it is reset below; otherwise later
        // commands would get this controller block as their data. The identify itself is recorded
        // as well, which is why tests take their command count after this helper.
        drive->SetNvmeAnswer({ 0, 0, controller });
        ASSERT_EQ(device.IdentifyController(), ErrorCode::Success);
        drive->SetNvmeAnswer({});
    }

    // Builds a controller block that is zero except for the bytes given. Offsets are those of the
    // Identify Controller data: 77 transfer size, 256 optional admin commands, 328 sanitize, 520
    // optional I/O commands, 524 format attributes, 525 volatile cache. They must stay below 4096,
    // as the index is not checked.
    static ByteVector Controller(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes)
    {
        ByteVector block(4096, 0);
        for (const auto& [offset, value] : bytes)
            block[offset] = value;
        return block;
    }

    TestMachine machine;
    std::shared_ptr<RecordingDrive> drive;
};

// Reads a little-endian field from a 16-byte trim range by walking from its highest byte down. The
// bytes A1h 86h 00h 00h give 86A1h, which is 34465. Within a range, the attributes are at 0, the
// block count at 4 and the start LBA at 8.
std::uint64_t RangeField(const ByteVector& data, std::size_t range, std::size_t offset, std::size_t length)
{
    std::uint64_t value = 0;
    for (std::size_t i = length; i-- > 0;)
        value = value << 8 | data[range * 16 + offset + i];
    return value;
}

TEST_F(RecordedNvmeDeviceTest, TrimRanges)
{
    struct Case {
        std::uint64_t sectors;
        int commands;
        std::uint32_t lastCdw10;
        std::uint64_t lastRangeLba;
        std::uint64_t lastRangeBlocks;
    };
    // A range holds up to 65535 blocks and a command up to 256 ranges, so one command covers
    // 16776960 blocks. 100000 splits into 65535 and 34465, the second starting at LBA 65535. One
    // block more than 16776960 needs a second command with a single range of 1. CDW10 carries the
    // range count minus one, so it is also the index of the last range.
    const Case cases[] = {
        { 100000, 1, 1, 65535, 34465 },
        { 65535, 1, 0, 0, 65535 },
        { 16776960, 1, 255, 255 * 65535ull, 65535 },
        { 16776961, 2, 0, 16776960, 1 },
    };
    for (const Case& c : cases) {
        auto device = Device(c.sectors);
        // The recorder's count runs on through all rows, so just the difference belongs to this
        // trim.
        const int before = drive->Commands();
        ASSERT_EQ(device->Trim(), ErrorCode::Success) << c.sectors;
        EXPECT_EQ(drive->Commands() - before, c.commands) << c.sectors;
        const auto sent = drive->LastNvme();
        EXPECT_EQ(sent.dw[0] & 0xFF, 0x09u);
        EXPECT_FALSE(sent.admin);
        EXPECT_EQ(sent.dw[10], c.lastCdw10) << c.sectors;
        // Bit 2 of CDW11 is the deallocate attribute, without which the ranges would be mere
        // hints.
        EXPECT_EQ(sent.dw[11], 4u);
        // The payload is the full 256 * 16 bytes, even for one range.
        ASSERT_EQ(sent.dataOut.size(), 4096u);
        const std::size_t last = c.lastCdw10;
        EXPECT_EQ(RangeField(sent.dataOut, last, 0, 4), 0u);
        EXPECT_EQ(RangeField(sent.dataOut, last, 4, 4), c.lastRangeBlocks) << c.sectors;
        EXPECT_EQ(RangeField(sent.dataOut, last, 8, 8), c.lastRangeLba) << c.sectors;
        // The range after the last must be empty, so nothing of an earlier block is left in it.
        // Index 255 has no successor in the buffer.
        if (last + 1 < 256) {
            EXPECT_EQ(RangeField(sent.dataOut, last + 1, 4, 4), 0u);
        }
    }
}

TEST_F(RecordedNvmeDeviceTest, TrimFailures)
{
    auto empty = Device(0);
    const int before = drive->Commands();
    // A device with no sectors is an error rather than a trim that trivially succeeded, and it is
    // refused before anything is sent.
    EXPECT_EQ(empty->Trim(), ErrorCode::Unknown);
    EXPECT_EQ(drive->Commands(), before);

    // Every block is still sent; the first failure is the answer.
    auto device = Device(16776961);
    drive->SetNvmeAnswer({ 0, 0x0002, {} }); // generic status, invalid field
    const int start = drive->Commands();
    EXPECT_NE(device->Trim(), ErrorCode::Success);
    EXPECT_EQ(drive->Commands() - start, 2);
}

TEST_F(RecordedNvmeDeviceTest, SecurityCommands)
{
    auto device = Device();
    ByteVector data(512, 0);
    // Before the controller has been read, no security support is known, so the request is refused
    // without reaching the drive.
    EXPECT_EQ(device->SecurityReceive(1, 1, data.data(), 512), ErrorCode::NotSupported);
    EXPECT_EQ(drive->Commands(), 0);

    // Bit 0 of the optional admin commands announces Security Send and Receive.
    LoadController(*device, Controller({ { 256, 0x01 } }));
    const int before = drive->Commands();
    ASSERT_EQ(device->SecurityReceive(0x01, 0x0001, data.data(), 512), ErrorCode::Success);
    EXPECT_EQ(drive->Commands() - before, 1);
    // CDW10 01000100h and 512 bytes, as the Windows layer carries them (one 512-byte unit).
    const ByteVector receive { 0xA2, 0x01, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00 };
    EXPECT_EQ(drive->LastScsi().cdb, receive);
    ASSERT_EQ(device->SecuritySend(0x02, 0x0400, data.data(), 512), ErrorCode::Success);
    // Protocol 02h is in byte 1 and the specific value 0400h in bytes 2 and 3, high byte first.
    // The 80h in byte 4 says the length counts 512-byte units, so bytes 6 to 9 hold 1 and not 512.
    const ByteVector send { 0xB5, 0x02, 0x04, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00 };
    EXPECT_EQ(drive->LastScsi().cdb, send);
}

TEST_F(RecordedNvmeDeviceTest, FormatAndSanitizeDwords)
{
    auto device = Device();
    // Announces format (bit 1 at 256), cryptographic format (bit 2 at 524) and all three sanitize
    // actions (bits 0 to 2 at 328), so no request below is refused for lack of support.
    LoadController(*device, Controller({ { 256, 0x02 }, { 524, 0x04 }, { 328, 0x07 } }));
    ASSERT_EQ(device->SanitizeDevice(Nvme::SanitizeCode::Overwrite), ErrorCode::Success);
    auto sent = drive->LastNvme();
    EXPECT_TRUE(sent.admin);
    EXPECT_EQ(sent.dw[0] & 0xFF, 0x84u);
    // A sanitize works on the whole drive, so the command names no namespace.
    EXPECT_EQ(sent.dw[1], 0u);
    // The low three bits of CDW10 hold the action: 3 is overwrite, 4 cryptographic, 2 block erase.
    // With the other bits zero, the whole dword equals the action.
    EXPECT_EQ(sent.dw[10], 0x00000003u);
    EXPECT_EQ(sent.dw[11], 0x00000000u);
    EXPECT_EQ(sent.timeoutSeconds, 1800u);
    ASSERT_EQ(device->FirmwareErase(FirmwareEraseType::SanitizeCrypto), ErrorCode::Success);
    EXPECT_EQ(drive->LastNvme().dw[10], 4u);
    ASSERT_EQ(device->FirmwareErase(FirmwareEraseType::SanitizeBlock), ErrorCode::Success);
    EXPECT_EQ(drive->LastNvme().dw[10], 2u);

    ASSERT_EQ(device->FormatNvm(true), ErrorCode::Success);
    sent = drive->LastNvme();
    EXPECT_EQ(sent.dw[0] & 0xFF, 0x80u);
    // The secure erase setting sits in bits 9 to 11: 2, the cryptographic erase, shifted left by 9
    // is 400h. The low bits name LBA format 0.
    EXPECT_EQ(sent.dw[10], 0x0400u);
    EXPECT_EQ(sent.timeoutSeconds, 300u);
}

TEST_F(RecordedNvmeDeviceTest, QuirksRefuseBeforeAnyCommand)
{
    auto device = Device(1000);
    // The block announces everything asked for below, including Dataset Management (bit 2 at 520),
    // and the device has sectors to trim. The refusals can therefore come from the quirks alone.
    LoadController(*device, Controller({ { 256, 0x13 }, { 524, 0x04 }, { 328, 0x07 }, { 520, 0x04 } }));
    // GetQuirk returns a const reference, so the flags are set through a cast. This works because
    // the device consults the same object at the time of each call.
    auto& quirk = const_cast<Common::DataStructs::StorageDeviceQuirk&>(device->GetQuirk());
    quirk.OverrideSanitizeDeviceBlockErase = true;
    quirk.OverrideSanitizeDeviceCryptoScramble = true;
    quirk.OverrideSanitizeDeviceOverwrite = true;
    quirk.OverrideFormatUnit = true;
    quirk.OverrideTrim = true;
    quirk.OverrideSmart = true;
    const int before = drive->Commands();
    for (FirmwareEraseType type :
         { FirmwareEraseType::SanitizeBlock, FirmwareEraseType::SanitizeCrypto, FirmwareEraseType::SanitizeOverwrite,
           FirmwareEraseType::NvmeFormatUserData, FirmwareEraseType::NvmeFormatCrypto })
        EXPECT_EQ(device->FirmwareErase(type), ErrorCode::NotSupported) << int(type);
    EXPECT_EQ(device->Trim(), ErrorCode::NotSupported);
    Common::DataStructs::Smart smart;
    EXPECT_EQ(device->GatherSmartData(smart), ErrorCode::NotSupported);
    // The refusal has to come before the drive is touched; a destructive command that was sent and
    // then reported as unsupported would pass the checks above.
    EXPECT_EQ(drive->Commands(), before);
}

TEST_F(RecordedNvmeDeviceTest, GetLogPageDwords)
{
    auto device = Device();
    // 564 bytes are the self-test log's 4-byte header and 20 results of 28 bytes, or 141 dwords.
    // Log lengths are sent in dwords, so the 3 bytes tried below can't be expressed and are
    // refused, as is a null buffer.
    ByteVector log(564, 0);
    ASSERT_EQ(device->GetLogPage(Nvme::LogPage::SelfTest, 0xFFFFFFFF, log.data(), 564), ErrorCode::Success);
    EXPECT_EQ(device->GetLogPage(Nvme::LogPage::SelfTest, 0xFFFFFFFF, log.data(), 3), ErrorCode::InvalidParameter);
    EXPECT_EQ(device->GetLogPage(Nvme::LogPage::SelfTest, 0xFFFFFFFF, nullptr, 512), ErrorCode::InvalidParameter);
}

TEST_F(RecordedNvmeDeviceTest, SectorCommandsBeforeIdentification)
{
    auto device = Device(1000);
    AlignedBuffer buffer;
    ASSERT_TRUE(buffer.Resize(4096));
    // 65536 sectors are far more than the 4096 bytes allocated, and both calls are turned down
    // before a command is sent.
    buffer.SetSectorCount(65536);
    EXPECT_EQ(device->Read(buffer), ErrorCode::InvalidParameter);
    EXPECT_EQ(device->Write(buffer), ErrorCode::InvalidParameter);
    EXPECT_EQ(drive->Commands(), 0);
    // Eight sectors of 512 bytes fit the buffer, so the request passes the parameter checks and
    // the answer comes from the layer below.
    buffer.SetSectorCount(8);
    // The Windows layer does not carry NVM Read and Write.
    EXPECT_EQ(device->Read(buffer), ErrorCode::NotSupported);
}

TEST_F(RecordedNvmeDeviceTest, TransferSizeBeforeIdentification)
{
    struct Case {
        std::uint8_t mdts;
        std::uint32_t sectorSize;
        std::uint32_t sectors; // 0: the base value
    };
    // The limit is 4096 bytes shifted left by the transfer size exponent, divided by the sector
    // size: 5 gives 131072 / 512 = 256 sectors, and 19 gives 2 GiB / 512 = 400000h. An exponent of
    // 20 would be 4 GiB, which no longer fits in 32 bits; a sector size of 0 can't divide; 4096 /
    // 8192 rounds to 0. Those three rows fall back to the base value.
    const Case cases[] = {
        { 5, 512, 256 }, { 0, 512, 8 }, { 3, 4096, 8 }, { 19, 512, 0x400000 },
        { 20, 512, 0 },  { 5, 0, 0 },   { 0, 8192, 0 },
    };
    for (const Case& c : cases) {
        auto device = Device(1000, c.sectorSize);
        LoadController(*device, Controller({ { 77, c.mdts } }));
        const std::uint32_t expected
            = c.sectors ? c.sectors : BasicDevice(device->GetStorageDevice()).GetMaxTransferSectors();
        EXPECT_EQ(device->GetMaxTransferSectors(), expected) << int(c.mdts) << " " << c.sectorSize;
    }
}

TEST_F(RecordedNvmeDeviceTest, InformationTextFlags)
{
    auto device = Device();
    // Bit 0 at 525 is the volatile cache. Offset 520 stays zero, so Write Zeroes is shown as
    // unsupported.
    LoadController(*device, Controller({ { 525, 0x01 }, { 524, 0x04 }, { 256, 0x02 } }));
    const std::string info = device->GetInfoText();
    for (const char* line :
         { "Volatile Cache: true\n", "Supports Crypto Erase: true\n", "Secure Erase Affects All Namespaces: false\n",
           "Format Affects All Namespaces: false\n", "Supports Format: 1\n", "Supports Write Zero: 0\n" })
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    EXPECT_EQ(info.find("Admin Command Set"), std::string::npos); // LPA bit 1 clear
}

TEST_F(RecordedNvmeDeviceTest, EmptyNamespaceOneEndsTheSearch)
{
    auto device = Device();
    // Every Identify answers with zeros: the controller reads, NSID 1 has no size.
    drive->SetNvmeAnswer({ 0, 0, ByteVector(4096, 0) });
    // Reading the controller succeeds, so Unknown comes from having no namespace to choose.
    EXPECT_EQ(device->Identify(), ErrorCode::Unknown);
    // A namespace of size zero is not stored, so callers see an empty map and not an entry with
    // blank data.
    EXPECT_TRUE(device->GetNamespaces().empty());
}

} // namespace
