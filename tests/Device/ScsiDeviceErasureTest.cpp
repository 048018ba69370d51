/*
 * Checks ScsiDevice through two fixtures. EmulatedScsiErasureTest builds a drive from a JSON
 * entry, runs the full Identify and judges an erase by filling the medium, polling until the drive
 * is done and reading the medium back. ScriptedScsiErasureTest attaches a drive whose replies come
 * from an ErasureScript, loads just the command list and block limits, and then compares the exact
 * CDBs and parameter lists that the drive recorded. Its Prepared helper replaces the shared drive
 * pointer and clears the record, so assertions see the latest drive and none of the discovery
 * traffic. Value-parameterized tables hold the cases that differ in data alone.
 */
#include "Device/Platform/Windows.h"
#include "Device/ScsiDevice.h"

#include "DeviceTestSupport.h"

#include "support/EmulatedScsiDevice.h"
#include "support/LogCapture.h"
#include "support/MediumReadBack.h"
#include "support/ScriptedScsiDrive.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// ScsiDevice's firmware erasure, capacity probe, unmap, security protocol and
// depopulation against emulated SAS drives, and against scripted drives for the exact
// commands and the answers a sound drive never gives.
namespace {

using Common::DataStructs::ErrorCode;
using ByteVector = std::vector<std::uint8_t>;

// 4 MiB in 512-byte sectors gives 8192 sectors, the figure that the capacity and depopulation
// tests work from.
constexpr qint64 kErasureDriveBytes = 4 * 1024 * 1024;
constexpr std::uint32_t kSector = 512;

using DeviceTestSupport::Merge;

// The two arguments reach different levels: scsi adjusts the nested "scsi" object first, then over
// is merged on top of the finished entry. A test that passes its own "capabilities" expects it to
// take the place of the default one; an empty object there has to leave the drive without
// sanitize.
QJsonObject ErasureSasEntry(const QJsonObject& over = {}, const QJsonObject& scsi = {})
{
    return Merge(
        QJsonObject {
            { "number", 0 },
            { "personality", "scsi" },
            { "bus", "sas" },
            { "vendor", "SEAGATE" },
            { "model", "ST4000NM0023" },
            { "serial", "Z1Z0ERASE" },
            { "firmware", "0004" },
            { "sizeBytes", kErasureDriveBytes },
            { "rotationRate", 7200 },
            { "capabilities",
              QJsonObject {
                  { "sanitize",
                    QJsonObject {
                        { "overwrite", true }, { "block", true }, { "crypto", true }, { "seconds", 20 } } } } },
            { "scsi", Merge(QJsonObject { { "formatSeconds", 20 } }, scsi) },
        },
        over);
}

using EmulatedScsiDevice::OpenDevice;

Common::DataStructs::StorageDeviceQuirk& QuirkOf(ScsiDevice& device)
{
    // The result refers to the object that GetQuirk exposes, so a write through it changes what
    // the device consults on its next call. The reference must not outlive the device.
    return const_cast<Common::DataStructs::StorageDeviceQuirk&>(device.GetQuirk());
}

// Builds a repeatable pattern in which neighbouring sectors differ. i * 31 runs through all 256
// byte values before repeating, and i / 512 adds one per sector: sector 0 starts with 0x5C, and
// sector 1 with 0x5D because 512 * 31 has a zero low byte. Being mostly nonzero, it cannot pass
// for an erased medium.
QByteArray Secret(std::size_t bytes)
{
    QByteArray data(static_cast<qsizetype>(bytes), '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        data[static_cast<qsizetype>(i)] = static_cast<char>(0x5C ^ (i * 31 + i / 512));
    return data;
}

// The whole medium filled with Secret and read back, as it stands before an erasure.
MediumReadBack::Medium FilledWithSecret()
{
    // EXPECT is used because gtest's ASSERT macros need a function returning void. A failed fill
    // or read therefore does not stop the test here, and callers that go on to use the result
    // assert Ok() themselves.
    EXPECT_TRUE(MediumReadBack::Fill(0, Secret(kErasureDriveBytes)));
    MediumReadBack::Medium before = MediumReadBack::Read(0);
    EXPECT_TRUE(before.Ok()) << before.error.toStdString();
    return before;
}

// Polls the erase's progress until 100 percent or a failure, within a deadline.
ErrorCode WaitForErase(ScsiDevice& device, FirmwareEraseType type, double* seen = nullptr)
{
    // A steady clock keeps the deadline independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Starting below zero means that a call which succeeds without writing a percentage cannot
        // be taken for a finished erase; the loop would run on to the deadline.
        double percent = -1;
        const ErrorCode code = device.GetFirmwareProgress(type, percent);
        if (seen)
            *seen = percent;
        // Success alone only says that the poll worked, so the loop goes on until the percentage
        // reaches 100. A failure code ends it at once, whatever the percentage. A Success from
        // this helper therefore means a completed erase.
        if (code != ErrorCode::Success || percent >= 100.0)
            return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A code of its own keeps a drive that never finishes apart from one that reports a failed
    // erase.
    return ErrorCode::Timeout;
}

// Fixture for drives emulated from a JSON entry. gtest constructs a new fixture for each test, so
// the machine member and the drives set on it are not carried from one test to the next.
class EmulatedScsiErasureTest : public ::testing::Test {
protected:
    // Returns a device that has been through the whole identification, so its record and
    // capabilities are filled in. The default speed suits tests that wait for an operation to end;
    // ProgressWhileTheDriveWorks passes 1.0 because it needs the drive to stay busy.
    std::shared_ptr<ScsiDevice> Identified(const QJsonObject& entry, double speed = 400.0)
    {
        // The drive list has to be set before OpenDevice looks up the number. A second call in one
        // test sets the list anew under the same drive number, so whatever the first device has to
        // show is checked before that call.
        StorageDrives::Set(machine, QJsonArray { entry }, speed);
        auto device = OpenDevice(entry.value("number").toInt());
        EXPECT_EQ(device->Identify(), ErrorCode::Success);
        return device;
    }

    TestMachine machine;
};

// --- Firmware erasure on emulated drives -----------------------------------------------

enum class Expect { Zeroes, NotOriginal };

// One row of the erase table. The name becomes part of the gtest test name, so it must be unique
// and made of letters, digits or underscores.
struct EraseCase {
    const char* name;
    FirmwareEraseType type;
    const char* senseFormat;
    // A crypto erase replaces the key, so old sectors decrypt to something else and not
    // necessarily to zeroes. Those rows can only demand that the original data is gone.
    Expect expect;
};

class ScsiFirmwareEraseTest : public EmulatedScsiErasureTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(ScsiFirmwareEraseTest, ErasesTheMediumAndReportsDone)
{
    const EraseCase& c = GetParam();
    // Fixed and descriptor sense carry the progress value in different places. The erase itself is
    // the same in both, but the polling below works only if the device decodes the format in use.
    auto device = Identified(ErasureSasEntry({}, { { "senseFormat", c.senseFormat } }));
    EXPECT_TRUE(device->SupportsFirmwareProgress(c.type));
    // The pattern has to be on the medium before the erase starts. Without it a blank medium would
    // satisfy the zero check even if nothing had been erased.
    const MediumReadBack::Medium before = FilledWithSecret();
    ASSERT_TRUE(before.Ok());

    // Success here means that the drive accepted the command. The medium may be read back only
    // after WaitForErase has seen the work end.
    ASSERT_EQ(device->FirmwareErase(c.type), ErrorCode::Success);
    ASSERT_EQ(WaitForErase(*device, c.type), ErrorCode::Success);

    if (c.expect == Expect::Zeroes)
        EXPECT_TRUE(MediumReadBack::AllBytes(0, 0));
    else
        EXPECT_TRUE(MediumReadBack::NotOriginal(0, before));
}

const EraseCase kErasures[] = {
    { "OverwriteFixed", FirmwareEraseType::SanitizeOverwrite, "fixed", Expect::Zeroes },
    { "OverwriteDescriptor", FirmwareEraseType::SanitizeOverwrite, "descriptor", Expect::Zeroes },
    { "BlockEraseFixed", FirmwareEraseType::SanitizeBlock, "fixed", Expect::Zeroes },
    { "CryptoEraseDescriptor", FirmwareEraseType::SanitizeCrypto, "descriptor", Expect::NotOriginal },
    { "CryptoEraseFixed", FirmwareEraseType::SanitizeCrypto, "fixed", Expect::NotOriginal },
    { "FormatUnitFixed", FirmwareEraseType::ScsiFormatUnit, "fixed", Expect::Zeroes },
    { "FormatUnitDescriptor", FirmwareEraseType::ScsiFormatUnit, "descriptor", Expect::Zeroes },
};

// The suffix comes from the row's name, giving for example
// Methods/ScsiFirmwareEraseTest.ErasesTheMediumAndReportsDone/OverwriteFixed in place of a bare
// index.
INSTANTIATE_TEST_SUITE_P(Methods, ScsiFirmwareEraseTest, ::testing::ValuesIn(kErasures), [](const auto& info) {
    return std::string(info.param.name);
});

// Looks at an erase in mid-flight, for sanitize and format in both sense formats, since the two
// operations report progress under different sense codes.
TEST_F(EmulatedScsiErasureTest, ProgressWhileTheDriveWorks)
{
    for (const char* format : { "fixed", "descriptor" }) {
        for (FirmwareEraseType type : { FirmwareEraseType::SanitizeBlock, FirmwareEraseType::ScsiFormatUnit }) {
            // Durations of 100000 seconds with speed 1.0 keep the operation from finishing between
            // the start and the single poll. A shorter time would make the "below 100" check
            // depend on how fast the test runs.
            auto device = Identified(
                ErasureSasEntry(
                    { { "capabilities",
                        QJsonObject { { "sanitize", QJsonObject { { "block", true }, { "seconds", 100000 } } } } } },
                    { { "senseFormat", format }, { "formatSeconds", 100000 } }),
                1.0);
            ASSERT_EQ(device->FirmwareErase(type), ErrorCode::Success) << format;
            // The value starts outside the accepted range, so the check for at least 0 also proves
            // that the call wrote a percentage.
            double percent = -1;
            EXPECT_EQ(device->GetFirmwareProgress(type, percent), ErrorCode::Success) << format;
            EXPECT_GE(percent, 0.0) << format;
            EXPECT_LT(percent, 100.0) << format;
        }
    }
}

// A failed erase is not visible when it is started: the command is accepted and the failure comes
// out of the progress poll. Code that starts an erase must therefore poll it before reporting a
// result.
TEST_F(EmulatedScsiErasureTest, FailedErasuresReportDeviceError)
{
    struct Case {
        FirmwareEraseType type;
        const char* operation;
        const char* line;
    };
    const Case cases[] = {
        { FirmwareEraseType::SanitizeOverwrite, "sanitize", "Sanitize command failed to run" },
        { FirmwareEraseType::ScsiFormatUnit, "format", "Format Unit command failed to run" },
    };
    for (const char* format : { "fixed", "descriptor" }) {
        for (const Case& c : cases) {
            auto device = Identified(
                ErasureSasEntry({ { "faults", QJsonObject { { "failOperations", QJsonArray { c.operation } } } } },
                                { { "senseFormat", format } }));
            // Opened anew for each case, after identification and before the erase, so a line
            // logged for an earlier case does not satisfy this one.
            LogCapture log;
            ASSERT_EQ(device->FirmwareErase(c.type), ErrorCode::Success) << format << ' ' << c.operation;
            EXPECT_EQ(WaitForErase(*device, c.type), ErrorCode::DeviceError) << format << ' ' << c.operation;
            EXPECT_TRUE(log.Contains(c.line)) << format << ' ' << c.operation;
        }
    }
}

TEST_F(EmulatedScsiErasureTest, OtherTypesGoToTheBaseDevice)
{
    auto device = Identified(ErasureSasEntry());
    EXPECT_FALSE(device->SupportsFirmwareProgress(FirmwareEraseType::SecureErase));
    EXPECT_FALSE(device->SupportsFirmwareProgress(FirmwareEraseType::NvmeFormatCrypto));
    EXPECT_EQ(device->FirmwareErase(FirmwareEraseType::SecureErase), ErrorCode::NotSupported);
    // The odd start value shows that a refused progress call still resets its output to 0, so a
    // caller cannot show a stale percentage.
    double percent = 42;
    EXPECT_EQ(device->GetFirmwareProgress(FirmwareEraseType::TcgCrypto, percent), ErrorCode::NotSupported);
    EXPECT_EQ(percent, 0.0);
}

// With REPORT SUPPORTED OPERATION CODES switched off the device cannot look up SANITIZE and has to
// try it. The probe speaks for the command as a whole, so overwrite, block erase and crypto
// scramble all come out true together, or all false on the drive without the capability.
TEST_F(EmulatedScsiErasureTest, OldDriveWithoutReportIsProbedForSanitize)
{
    auto device = Identified(ErasureSasEntry({}, { { "reportOpcodes", false } }));
    const auto& record = device->GetStorageDevice();
    EXPECT_TRUE(record.SupportsSanitizeDeviceOverwrite);
    EXPECT_TRUE(record.SupportsSanitizeDeviceBlockErase);
    EXPECT_TRUE(record.SupportsSanitizeDeviceCryptoScramble);

    auto without = Identified(ErasureSasEntry({ { "capabilities", QJsonObject {} } }, { { "reportOpcodes", false } }));
    EXPECT_FALSE(without->GetStorageDevice().SupportsSanitizeDeviceOverwrite);
    EXPECT_FALSE(without->GetStorageDevice().SupportsSanitizeDeviceBlockErase);
    EXPECT_FALSE(without->GetStorageDevice().SupportsSanitizeDeviceCryptoScramble);
}

// --- Capacity on emulated drives -------------------------------------------------------

TEST_F(EmulatedScsiErasureTest, HiddenCapacityIsFoundAndTheDriveLeftAsFound)
{
    // 4 MiB / 512 = 8192 native sectors, of which 1024 are hidden, leaving 7168 accessible.
    constexpr std::uint64_t native = kErasureDriveBytes / kSector;
    constexpr std::uint64_t accessible = native - 1024;
    auto device = Identified(ErasureSasEntry({ { "accessibleSectors", qint64(accessible) } }));
    const auto& record = device->GetStorageDevice();
    EXPECT_TRUE(record.SupportsHpa);
    EXPECT_TRUE(record.HpaEnabled);
    EXPECT_TRUE(record.HpaCurrently);
    EXPECT_TRUE(record.HpaOnCreate);
    // SectorsHPA holds the full native count, 8192, and not the size of the hidden part; Sectors
    // keeps the 7168 that the host can reach.
    EXPECT_EQ(record.SectorsHPA, native);
    EXPECT_EQ(record.Sectors, accessible);
    std::uint32_t lastLba = 0;
    std::uint32_t blockLength = 0;
    // Identification has to raise the capacity to learn the native size and then put the old one
    // back. Reading the capacity from the drive itself proves the second half, which the record
    // alone could not show.
    ASSERT_EQ(device->ReadCapacity10(lastLba, blockLength), ErrorCode::Success);
    // READ CAPACITY returns the last address, so the count is one more. The 1ull widens the sum to
    // 64 bits; in 32 bits a last address of 0xFFFFFFFF would wrap to 0.
    EXPECT_EQ(lastLba + 1ull, accessible);

    // Removing the hidden area: the largest count, then back to a smaller one.
    ASSERT_EQ(device->SetSectorCount(~0ull), ErrorCode::Success);
    // Read from the drive again, since a Success from SetSectorCount does not by itself show that
    // the capacity moved from 7168 to 8192.
    ASSERT_EQ(device->ReadCapacity10(lastLba, blockLength), ErrorCode::Success);
    EXPECT_EQ(lastLba + 1ull, native);
    ASSERT_EQ(device->SetSectorCount(2048), ErrorCode::Success);
    std::uint64_t count = 0;
    bool valid = false;
    // The count is meaningful only together with valid: the call can succeed and still have no
    // usable count, as SectorCountEdgeCases shows.
    ASSERT_EQ(device->GetSectorCount(count, valid), ErrorCode::Success);
    EXPECT_TRUE(valid);
    EXPECT_EQ(count, 2048u);
    ASSERT_EQ(device->ReadCapacity10(lastLba, blockLength), ErrorCode::Success);
    EXPECT_EQ(lastLba + 1ull, 2048u);
}

// SupportsHpa tells that the capacity could be probed, and HpaEnabled that something is hidden. A
// drive with all 8192 sectors accessible therefore has the first true, the second false, and equal
// sector counts.
TEST_F(EmulatedScsiErasureTest, DriveWithoutHiddenCapacity)
{
    auto device = Identified(ErasureSasEntry());
    const auto& record = device->GetStorageDevice();
    EXPECT_TRUE(record.SupportsHpa);
    EXPECT_FALSE(record.HpaEnabled);
    EXPECT_FALSE(record.HpaCurrently);
    EXPECT_FALSE(record.HpaOnCreate);
    EXPECT_EQ(record.SectorsHPA, record.Sectors);
    EXPECT_EQ(record.Sectors, std::uint64_t(kErasureDriveBytes / kSector));
    EXPECT_NE(device->GetInfoText().find("Supports HPA: true  Enabled: false\n"), std::string::npos);
}

TEST_F(EmulatedScsiErasureTest, HpaOverrideSkipsTheProbe)
{
    auto device = Identified(ErasureSasEntry());
    // The override is set after Identify has already probed once, so UpdateProtectionInfo is
    // called again to see it refuse.
    QuirkOf(*device).OverrideHpa = true;
    LogCapture log;
    EXPECT_EQ(device->UpdateProtectionInfo(), ErrorCode::NotSupported);
    EXPECT_TRUE(log.Contains("Quirk mode! Ignoring reported HPA size"));
}

// --- Unmap, security and depopulation on emulated drives -------------------------------

TEST_F(EmulatedScsiErasureTest, TrimUnmapsTheWholeMedium)
{
    // A rotation rate of 1 is the SCSI value for a non-rotating medium. With at most 1000 blocks
    // per UNMAP, the 8192 sectors need at least nine commands (8 * 1000 + 192), so a zeroed medium
    // also shows that no range was skipped at the seams or at the short tail.
    auto device = Identified(ErasureSasEntry({ { "rotationRate", 1 } }, { { "maxUnmapLba", 1000 } }));
    EXPECT_TRUE(device->SupportsTrim());
    EXPECT_EQ(device->GetTrimType(), Common::DataStructs::TrimType::Indeterminate);
    EXPECT_EQ(device->GetStorageDevice().TrimType, 1);
    ASSERT_TRUE(FilledWithSecret().Ok());
    ASSERT_EQ(device->Trim(), ErrorCode::Success);
    EXPECT_TRUE(MediumReadBack::AllBytes(0, 0));
}

TEST_F(EmulatedScsiErasureTest, SelfEncryptingSasDriveSpeaksTcg)
{
    // 32 characters, the length of a PSID.
    const char* psid = "SASPSID0SASPSID1SASPSID2SASPSID3";
    auto device = Identified(ErasureSasEntry(
        { { "capabilities", QJsonObject { { "tcg", QJsonObject { { "ssc", "opal2" }, { "psid", psid } } } } } }));
    const auto& record = device->GetStorageDevice();
    EXPECT_TRUE(record.SupportsTcgFeatures);
    EXPECT_TRUE(record.SupportsTcgCryptoErase);
    EXPECT_TRUE(record.SelfEncryptingDrive);

    // A PSID revert travels as SECURITY PROTOCOL OUT/IN and takes the data with it.
    const MediumReadBack::Medium before = FilledWithSecret();
    ASSERT_TRUE(before.Ok());
    // The PSID must be stored first, because the revert authenticates with it and takes no
    // argument of its own.
    ASSERT_EQ(device->SetPsid(psid), ErrorCode::Success);
    ASSERT_EQ(device->TcgRevertTperWithPsid(), ErrorCode::Success);
    EXPECT_TRUE(MediumReadBack::NotOriginal(0, before));

    // The counterpart without the "tcg" capability guards against a device that claims TCG support
    // for any SAS drive.
    auto plain = Identified(ErasureSasEntry());
    EXPECT_FALSE(plain->GetStorageDevice().SupportsTcgFeatures);
}

// Polls a depopulation call until it stops answering Pending, within a deadline.
ErrorCode WaitWhilePending(const std::function<ErrorCode()>& call)
{
    // The first call is made before the deadline is looked at, so there is at least one real
    // answer. If time runs out the helper returns Pending itself, which fails the callers'
    // comparison with Success.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    ErrorCode code = call();
    while (code == ErrorCode::Pending && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        code = call();
    }
    return code;
}

TEST_F(EmulatedScsiErasureTest, DepopulateTheDefaultElementAndRestore)
{
    // Four elements share the 8192 sectors. The default element is the highest-numbered one still
    // in use: 4 at first, and 3 once 4 is gone.
    auto device = Identified(ErasureSasEntry(
        { { "capabilities",
            QJsonObject { { "depopulation", QJsonObject { { "elements", 4 }, { "seconds", 20 } } } } } }));
    EXPECT_TRUE(device->SupportsDepopulation());
    EXPECT_EQ(device->GetDepopulationTimeout(), 86400u);
    EXPECT_EQ(device->GetElementStatusBlocks(), 4u);
    EXPECT_EQ(device->GetStorageDevice().DepopulatedElementCount, 0u);
    EXPECT_EQ(device->GetDefaultElement(), 4u);

    // Element 0 stands for the default element, so this removes element 4.
    ASSERT_EQ(device->RemoveElementAndTruncate(0), ErrorCode::Success);
    // The poll names element 4 outright. Passing 0 would follow the default element, which moves
    // to 3 once the removal has been counted, and would then ask about the wrong one.
    EXPECT_EQ(WaitWhilePending([&] {
                  return device->GetElementDepopulationState(4);
              }),
              ErrorCode::Success);
    EXPECT_EQ(device->GetStorageDevice().DepopulatedElementCount, 1u);
    EXPECT_EQ(device->GetDefaultElement(), 3u);
    std::uint32_t lastLba = 0;
    std::uint32_t blockLength = 0;
    ASSERT_EQ(device->ReadCapacity10(lastLba, blockLength), ErrorCode::Success);
    // Three of four elements remain: 8192 * 3 / 4 = 6144 sectors.
    EXPECT_EQ(lastLba + 1ull, kErasureDriveBytes / kSector * 3 / 4);

    ASSERT_EQ(device->RestoreElementsAndRebuild(), ErrorCode::Success);
    // A restore concerns the elements as a whole, so completion is asked of the drive and not of a
    // single element number.
    EXPECT_EQ(WaitWhilePending([&] {
                  return device->CheckDepopulationComplete();
              }),
              ErrorCode::Success);
    EXPECT_EQ(device->GetStorageDevice().DepopulatedElementCount, 0u);
    EXPECT_EQ(device->GetElementDepopulationState(99), ErrorCode::InvalidParameter);
}

TEST_F(EmulatedScsiErasureTest, DriveWithoutElementsHasNoDepopulation)
{
    auto device = Identified(ErasureSasEntry());
    EXPECT_FALSE(device->SupportsDepopulation());
    EXPECT_EQ(device->GetElementStatusBlocks(), 0u);
}

// --- Scripted drives -------------------------------------------------------------------

using Drive = ScriptedScsiDrive;

// Smallest standard INQUIRY reply, 36 bytes. Byte 4 counts the bytes that follow it, 36 - 5 = 31.
// The buffer starts out as spaces because the text fields are space-padded ASCII.
ByteVector ErasureStandardInquiry()
{
    ByteVector data(36, ' ');
    data[0] = 0x00;
    data[1] = 0;
    data[2] = 0x06;
    data[3] = 0x12;
    data[4] = 31;
    std::memcpy(&data[8], "SCRIPTED", 8);
    return data;
}

// Builds the "all commands" reply of REPORT SUPPORTED OPERATION CODES: a 4-byte length followed by
// 8 bytes per command, with the op code first and a CDB length of 10 last. The length leaves out
// its own 4 bytes, so three codes give 24 (0x18). Only its two low bytes are filled in, which is
// ample for the short lists used here.
ByteVector ReportOfCodes(const std::vector<std::uint8_t>& codes)
{
    ByteVector data(4, 0);
    for (std::uint8_t code : codes) {
        ByteVector d(8, 0);
        d[0] = code;
        d[7] = 10;
        data.insert(data.end(), d.begin(), d.end());
    }
    data[2] = static_cast<std::uint8_t>((data.size() - 4) >> 8);
    data[3] = static_cast<std::uint8_t>(data.size() - 4);
    return data;
}

// A CHECK CONDITION with fixed-format sense. The 18 bytes are 8 of header plus the additional
// length of 10 in byte 7; the key sits in byte 2, and the additional code and qualifier in bytes
// 12 and 13.
Drive::Answer Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq)
{
    Drive::Answer answer;
    answer.status = 0x02;
    answer.sense.assign(18, 0);
    answer.sense[0] = 0x70;
    answer.sense[2] = key;
    answer.sense[7] = 10;
    answer.sense[12] = asc;
    answer.sense[13] = ascq;
    return answer;
}

// Writes a big-endian field as SCSI expects: width 3 and value 512 give 00 02 00. Bits that do not
// fit the width are dropped, and the vector must already reach offset + width.
void Put(ByteVector& data, std::size_t offset, std::size_t width, std::uint64_t value)
{
    for (std::size_t i = 0; i < width; ++i)
        data[offset + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

// MODE SENSE (10) of page 01h with a short block descriptor of `blocks` 512-byte blocks.
ByteVector ModeSense10Reply(std::uint32_t blocks)
{
    // 8 bytes of header, 8 of block descriptor and 12 of page make 28. Byte 1 holds the length
    // without its own two bytes, 26 or 0x1A.
    ByteVector r(28, 0);
    r[1] = 0x1A;
    r[7] = 0x08;
    Put(r, 8, 4, blocks);
    Put(r, 13, 3, 512);
    // 0x81 is page 01h with the top bit, "parameters saveable", set. That bit is reserved in MODE
    // SELECT, so the expected parameter lists show 0x01 here while the 0xC0 two bytes later has to
    // come back unchanged.
    r[16] = 0x81;
    r[17] = 0x0A;
    r[18] = 0xC0;
    return r;
}

// The 6-byte command has a 4-byte header, so the same page fits in 24 bytes. Its length field is
// one byte wide and leaves out only itself, hence 0x17 or 23, and the block count starts at offset
// 4 and not 8.
ByteVector ModeSense6Reply(std::uint32_t blocks)
{
    ByteVector r(24, 0);
    r[0] = 0x17;
    r[3] = 0x08;
    Put(r, 4, 4, blocks);
    Put(r, 9, 3, 512);
    r[12] = 0x81;
    r[13] = 0x0A;
    return r;
}

// A drive that lists `codes`, has a Block Limits page with the two unmap limits, and
// answers every other command from `answer` (or GOOD without data).
struct ErasureScript {
    // READ (10) and WRITE (10), so that a script without further setup still looks like a usable
    // disk while listing none of the commands under test.
    std::vector<std::uint8_t> codes = { 0x28, 0x2A };
    std::uint32_t maxUnmapLba = 0;
    std::uint32_t maxUnmapDescriptors = 0;
    std::map<std::uint32_t, std::uint8_t> support; // opCode << 16 | service action -> SUPPORT
    // Consulted before the built-in replies, INQUIRY included; nullopt hands the command on to
    // them. Variables that a script captures by reference must live as long as the device is used.
    std::function<std::optional<Drive::Answer>(const Drive::Command&)> answer;

    Drive::Answer operator()(const Drive::Command& command) const
    {
        const auto& cdb = command.cdb;
        if (answer) {
            if (auto given = answer(command))
                return *given;
        }
        switch (cdb[0]) {
        case 0x12:
            if (!(cdb[1] & 1))
                return Drive::Good(ErasureStandardInquiry());
            // The list of supported pages names 00h and B0h, which is what leads the device to ask
            // for Block Limits.
            if (cdb[2] == 0x00)
                return Drive::Good({ 0x00, 0x00, 0x00, 0x02, 0x00, 0xB0 });
            // Block Limits is 64 bytes, with 0x3C (60) counted after the 4-byte header. The
            // maximum unmap block count is at offset 20 and the maximum descriptor count at 24;
            // zero in both is what a script gives by default.
            if (cdb[2] == 0xB0) {
                ByteVector page(64, 0);
                page[1] = 0xB0;
                page[3] = 0x3C;
                Put(page, 20, 4, maxUnmapLba);
                Put(page, 24, 4, maxUnmapDescriptors);
                return Drive::Good(page);
            }
            return Drive::InvalidOpCode();
        // With reporting options of 0 the device wants the whole list; otherwise it asks about one
        // op code and service action, packed into a single map key. SANITIZE (0x48) with action 3
        // becomes 0x480003.
        case 0xA3:
            if (cdb[2] == 0)
                return Drive::Good(ReportOfCodes(codes));
            if (auto it = support.find(std::uint32_t(cdb[3]) << 16 | std::uint32_t(cdb[4] << 8 | cdb[5]));
                it != support.end())
                return Drive::Good({ 0x00, it->second, 0x00, 0x0A });
            // A SUPPORT value of 1 means "not supported", so an action missing from the map is
            // denied even if its op code is listed.
            return Drive::Good({ 0x00, 0x01, 0x00, 0x00 });
        default:
            // GOOD is reserved for listed commands. Anything else is refused as an invalid op
            // code, which UnreadableElementStatus relies on to get NotSupported.
            if (std::find(codes.begin(), codes.end(), cdb[0]) != codes.end())
                return Drive::Good();
            return Drive::InvalidOpCode();
        }
    }
};

ErasureScript Listing(std::vector<std::uint8_t> codes, std::uint32_t maxUnmapLba = 0,
                      std::uint32_t maxUnmapDescriptors = 0)
{
    ErasureScript script;
    script.codes = std::move(codes);
    script.maxUnmapLba = maxUnmapLba;
    script.maxUnmapDescriptors = maxUnmapDescriptors;
    return script;
}

// Fixture for scripted drives. The machine starts without emulated drives, and drive points to the
// one attached last.
class ScriptedScsiErasureTest : public ::testing::Test {
protected:
    void SetUp() override { StorageDrives::Set(machine, QJsonArray {}); }

    // A device that knows the drive's commands and limits, without the rest of identification.
    std::shared_ptr<ScsiDevice> Prepared(const ErasureScript& script, std::uint64_t sectors = 10000)
    {
        // A new number per call lets one test prepare several devices, as the case loops do,
        // without reusing an earlier drive's number.
        const int number = next++;
        drive = Drive::Attach(number, script, kSector, sectors * kSector);
        EXPECT_TRUE(drive);
        auto device = OpenDevice(number);
        // Support decisions rest on this list and on the block limits, so both are loaded before
        // the test body runs. The limits are asked for only after the page list could be read.
        device->DetermineSupportedOpCodes();
        if (device->GetSupportedVpdPages() == ErrorCode::Success)
            device->GetVpdBlockLimits();
        // Dropping the discovery traffic lets tests assert exact command counts, or that nothing
        // was sent at all.
        drive->ClearCommands();
        return device;
    }

    TestMachine machine;
    std::shared_ptr<Drive> drive;
    int next = 0;
};

TEST_F(ScriptedScsiErasureTest, SanitizeCommandsAndOverwriteList)
{
    auto device = Prepared(Listing({ 0x28, 0x2A, 0x48 }));
    using Action = Scsi::SanitizeServiceAction;
    // A pass count of 0 goes out as 1, and the last argument sets the top bit of the list's first
    // byte: 0x80 | 1 = 0x81. The pattern follows, most significant byte first.
    EXPECT_EQ(device->Sanitize(Action::Overwrite, 0xA1B2C3D4, 0, true), ErrorCode::Success);
    EXPECT_EQ(device->FirmwareErase(FirmwareEraseType::SanitizeBlock), ErrorCode::Success);
    EXPECT_EQ(device->FirmwareErase(FirmwareEraseType::SanitizeOverwrite), ErrorCode::Success);
    const auto sent = drive->CommandsOf(0x48);
    ASSERT_EQ(sent.size(), 3u);
    // 0xA1 is the overwrite action 0x01 with the immediate bit 0x80, which makes the drive answer
    // before the work is done so progress can be polled, and the bit 0x20 that permits leaving a
    // failed sanitize without a successful one. The 8 is the parameter list length.
    EXPECT_EQ(sent[0].cdb, (ByteVector { 0x48, 0xA1, 0, 0, 0, 0, 0, 0, 8, 0 }));
    EXPECT_EQ(sent[0].direction, Drive::Direction::Out);
    EXPECT_EQ(sent[0].dataOut, (ByteVector { 0x81, 0, 0, 4, 0xA1, 0xB2, 0xC3, 0xD4 }));
    // Block erase needs no parameters, so its list length is 0 and there is no data phase.
    EXPECT_EQ(sent[1].cdb, (ByteVector { 0x48, 0xA2, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(sent[1].direction, Drive::Direction::None);
    EXPECT_EQ(sent[2].dataOut, (ByteVector { 0x01, 0, 0, 4, 0, 0, 0, 0 }));

    drive->ClearCommands();
    // The pass count field has five bits, so 31 is the largest value. 32 would spill into the
    // neighbouring bits and is refused before a command is built.
    EXPECT_EQ(device->Sanitize(Action::Overwrite, 0, 32, false), ErrorCode::InvalidParameter);
    EXPECT_TRUE(drive->Commands().empty());
}

TEST_F(ScriptedScsiErasureTest, FormatUnitCommandAndList)
{
    auto device = Prepared(Listing({ 0x28, 0x2A, 0x04 }));
    EXPECT_EQ(device->FirmwareErase(FirmwareEraseType::ScsiFormatUnit), ErrorCode::Success);
    ASSERT_EQ(drive->CommandsOf(0x04).size(), 1u);
    const auto sent = drive->CommandsOf(0x04)[0];
    EXPECT_EQ(sent.cdb, (ByteVector { 0x04, 0x18, 0, 0, 0, 0 }));
    // 0xB2 includes the immediate bit 0x02. Without it FORMAT UNIT would hold the command open
    // until the format ended, and there would be no progress to poll.
    EXPECT_EQ(sent.dataOut, (ByteVector { 0x00, 0xB2, 0x00, 0x00 }));
}

TEST_F(ScriptedScsiErasureTest, ProgressReadsTwoHundredFiftyTwoBytesOfSense)
{
    ErasureScript script;
    script.answer = [](const Drive::Command& command) -> std::optional<Drive::Answer> {
        if (command.cdb[0] != 0x03)
            return std::nullopt;
        // REQUEST SENSE delivers sense as ordinary data with GOOD status. This one says not ready,
        // sanitize in progress (04h/1Bh). Bit 0x80 of byte 15 marks the progress field as valid,
        // and 0x8000 of 65536 in bytes 16 and 17 is 50 percent.
        ByteVector sense(18, 0);
        sense[0] = 0x70;
        sense[2] = 0x02;
        sense[7] = 10;
        sense[12] = 0x04;
        sense[13] = 0x1B;
        sense[15] = 0x80;
        sense[16] = 0x80;
        return Drive::Good(sense);
    };
    auto device = Prepared(script);
    double percent = 0;
    EXPECT_EQ(device->GetFirmwareProgress(FirmwareEraseType::SanitizeCrypto, percent), ErrorCode::Success);
    EXPECT_DOUBLE_EQ(percent, 50.0);
    ASSERT_EQ(drive->CommandsOf(0x03).size(), 1u);
    EXPECT_EQ(drive->CommandsOf(0x03)[0].cdb, (ByteVector { 0x03, 0, 0, 0, 252, 0 }));
    EXPECT_EQ(drive->CommandsOf(0x03)[0].dataLength, 252u);
    // Sanitize progress is not format progress.
    LogCapture log;
    EXPECT_EQ(device->GetFirmwareProgress(FirmwareEraseType::ScsiFormatUnit, percent), ErrorCode::DeviceError);
    EXPECT_TRUE(log.Contains("Unrecognized sense data"));
}

// Separates a REQUEST SENSE that fails from one that brings back sense data. The check condition
// belongs to the poll itself, so it becomes the result, and the percentage is reset from 7 to 0.
TEST_F(ScriptedScsiErasureTest, FailedRequestSenseIsTheAnswer)
{
    ErasureScript script;
    script.answer = [](const Drive::Command& command) -> std::optional<Drive::Answer> {
        if (command.cdb[0] == 0x03)
            return Check(0x04, 0x44, 0x00);
        return std::nullopt;
    };
    auto device = Prepared(script);
    double percent = 7;
    EXPECT_EQ(device->GetFirmwareProgress(FirmwareEraseType::SanitizeBlock, percent), ErrorCode::DeviceError);
    EXPECT_EQ(percent, 0.0);
}

TEST_F(ScriptedScsiErasureTest, OverridesRefuseBeforeAnyCommand)
{
    // All the commands are listed and both unmap limits are present, so a NotSupported below can
    // come only from the overrides.
    auto device = Prepared(Listing({ 0x28, 0x2A, 0x48, 0x04, 0x42 }, 4096, 1));
    auto& quirk = QuirkOf(*device);
    quirk.OverrideSanitizeDeviceBlockErase = true;
    quirk.OverrideSanitizeDeviceOverwrite = true;
    quirk.OverrideSanitizeDeviceCryptoScramble = true;
    quirk.OverrideFormatUnit = true;
    quirk.OverrideTrim = true;
    struct Case {
        // The calls are stored and run later in the loop, so that each gets its own log capture.
        std::function<ErrorCode()> call;
        const char* line;
    };
    const Case cases[] = {
        { [&] {
             return device->FirmwareErase(FirmwareEraseType::SanitizeBlock);
         },
          "Quirk mode! Preventing Sanitize Device Block Erase" },
        { [&] {
             return device->FirmwareErase(FirmwareEraseType::SanitizeOverwrite);
         },
          "Quirk mode! Preventing Sanitize Device Overwrite" },
        { [&] {
             return device->FirmwareErase(FirmwareEraseType::SanitizeCrypto);
         },
          "Quirk mode! Preventing Sanitize Device Crypto Erase" },
        { [&] {
             return device->FirmwareErase(FirmwareEraseType::ScsiFormatUnit);
         },
          "Quirk mode! Preventing Format Unit" },
        { [&] {
             return device->Trim();
         },
          "Quirk mode! Preventing Trim" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(c.call(), ErrorCode::NotSupported) << c.line;
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
    // The refusals have to happen before the drive is touched; a message logged after the command
    // went out would be too late.
    EXPECT_TRUE(drive->Commands().empty());
    // Leaving failure mode has no override.
    EXPECT_EQ(device->Sanitize(Scsi::SanitizeServiceAction::ExitFailureMode, 0, 1, false), ErrorCode::Success);
}

// --- Sanitize support ------------------------------------------------------------------

TEST_F(ScriptedScsiErasureTest, ListedSanitizeIsAskedPerActionWithoutProbe)
{
    ErasureScript script = Listing({ 0x28, 0x2A, 0x48 });
    // Only action 3, the crypto erase, is marked supported. Overwrite and block erase fall to the
    // script's default of 1 and must come out false even though SANITIZE itself is listed.
    script.support[0x48u << 16 | 3] = 0x03;
    auto device = Prepared(script);
    EXPECT_FALSE(device->SupportsSanitize(FirmwareEraseType::SanitizeOverwrite));
    EXPECT_FALSE(device->SupportsSanitize(FirmwareEraseType::SanitizeBlock));
    EXPECT_TRUE(device->SupportsSanitize(FirmwareEraseType::SanitizeCrypto));
    EXPECT_FALSE(device->SupportsSanitize(FirmwareEraseType::ScsiFormatUnit));
    EXPECT_TRUE(drive->CommandsOf(0x48).empty());
    // Three queries for the three sanitize types. The Format Unit type is turned down without
    // asking the drive.
    EXPECT_EQ(drive->CommandsOf(0xA3).size(), 3u);
}

struct ProbeCase {
    const char* name;
    std::optional<Drive::Answer> answer; // none: GOOD
    bool supported;
};

class SanitizeProbeTest : public ScriptedScsiErasureTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(SanitizeProbeTest, UnlistedSanitizeIsProbedWithExitFailureMode)
{
    const ProbeCase& c = GetParam();
    // The default code list lacks 0x48, and that is what sends the device down the probing path.
    ErasureScript script;
    script.answer = [&c](const Drive::Command& command) -> std::optional<Drive::Answer> {
        if (command.cdb[0] != 0x48)
            return std::nullopt;
        return c.answer ? *c.answer : Drive::Good();
    };
    auto device = Prepared(script);
    EXPECT_EQ(device->SupportsSanitize(FirmwareEraseType::SanitizeBlock), c.supported);
    const auto probes = drive->CommandsOf(0x48);
    ASSERT_EQ(probes.size(), 1u);
    // 0xBF carries the exit-failure-mode action 0x1F, which erases nothing. Any of the erasing
    // actions would destroy data just to learn whether the command exists.
    EXPECT_EQ(probes[0].cdb, (ByteVector { 0x48, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // An op code missing from the list is not asked about per action; the probe replaces those
    // queries.
    EXPECT_TRUE(drive->CommandsOf(0xA3).empty());
}

// What counts is whether the drive recognised the command. Invalid field (05h/24h) and not ready
// both come from a drive that knows SANITIZE, so they mean yes. Invalid op code (05h/20h) means
// no, and so does a data-protect answer, so support is not simply "anything but invalid op code".
const ProbeCase kProbes[] = {
    { "Good", std::nullopt, true },
    { "InvalidField", Check(0x05, 0x24, 0x00), true },
    { "NotReady", Check(0x02, 0x04, 0x1B), true },
    { "InvalidOpCode", Check(0x05, 0x20, 0x00), false },
    { "DataProtect", Check(0x07, 0x27, 0x00), false },
};

INSTANTIATE_TEST_SUITE_P(Answers, SanitizeProbeTest, ::testing::ValuesIn(kProbes), [](const auto& info) {
    return std::string(info.param.name);
});

// --- Capacity --------------------------------------------------------------------------

struct ModeScript {
    // ten and six choose which MODE SENSE and MODE SELECT pair the drive lists, 0x5A with 0x55 and
    // 0x1A with 0x15.
    bool ten = true;
    bool six = true;
    ByteVector sense10 = ModeSense10Reply(5000);
    ByteVector sense6 = ModeSense6Reply(5000);
    std::optional<ByteVector> longReply; // MODE SENSE (10) with LLBAA

    ErasureScript Make() const
    {
        ErasureScript script;
        if (ten)
            script.codes.insert(script.codes.end(), { 0x5A, 0x55 });
        if (six)
            script.codes.insert(script.codes.end(), { 0x1A, 0x15 });
        // Captures a copy of the whole struct, so a script already made keeps its replies when the
        // test changes the ModeScript and calls Make again.
        script.answer = [*this](const Drive::Command& command) -> std::optional<Drive::Answer> {
            // The long reply needs both the LLBAA bit (0x10) in the request and a reply to give.
            // Without one, a long request gets the ordinary short descriptor.
            if (command.cdb[0] == 0x5A && ten)
                return Drive::Good((command.cdb[1] & 0x10) && longReply ? *longReply : sense10);
            if (command.cdb[0] == 0x1A && six)
                return Drive::Good(sense6);
            return std::nullopt;
        };
        return script;
    }
};

struct SetCountCase {
    const char* name;
    bool ten;
    std::uint64_t count;
    ErrorCode result;
    ByteVector cdb;        // of the MODE SELECT when one is sent
    std::size_t bytes;     // its parameter list length
    ByteVector descriptor; // the parameter list's header and block descriptor
};

class SetSectorCountTest : public ScriptedScsiErasureTest, public ::testing::WithParamInterface<SetCountCase> {};

TEST_P(SetSectorCountTest, WritesTheBlockDescriptor)
{
    const SetCountCase& c = GetParam();
    ModeScript mode;
    mode.ten = c.ten;
    auto device = Prepared(mode.Make());
    EXPECT_EQ(device->SetSectorCount(c.count), c.result);
    const auto selects = drive->CommandsOf(c.ten ? 0x55 : 0x15);
    // A row without a CDB is one where the count must be refused, so no MODE SELECT may reach the
    // drive.
    if (c.cdb.empty()) {
        EXPECT_TRUE(selects.empty());
        return;
    }
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0].cdb, c.cdb);
    // The size is asserted first because the next check slices dataOut by the descriptor's length
    // and would run past the end of a shorter buffer.
    ASSERT_EQ(selects[0].dataOut.size(), c.bytes);
    EXPECT_EQ(ByteVector(selects[0].dataOut.begin(), selects[0].dataOut.begin() + c.descriptor.size()), c.descriptor);
    // The current page is read before it is written back. Only the block count changes and the
    // page itself must survive, which is why a MODE SENSE of page 01h comes first.
    const ByteVector sense = drive->CommandsOf(c.ten ? 0x5A : 0x1A)[0].cdb;
    EXPECT_EQ(sense,
              c.ten ? (ByteVector { 0x5A, 0, 0x01, 0, 0, 0, 0, 0, 128, 0 })
                    : (ByteVector { 0x1A, 0, 0x01, 0, 128, 0 }));
}

// The largest count is sent as 0xFFFFFFFF in a short descriptor, though ~0ull has 64 bits.
// 0x100000000 is a real count one past 32 bits: the 10-byte form switches to a 16-byte descriptor
// (8 + 16 + 12 = 36 bytes), while the 6-byte form has no such descriptor and refuses it. In
// SixCount, 4000 appears as 0x0F, 0xA0. The mode data length goes out as 0.
const SetCountCase kSetCounts[] = {
    { "TenAllOnes",
      true,
      ~0ull,
      ErrorCode::Success,
      { 0x55, 0x11, 0, 0, 0, 0, 0, 0, 28, 0 },
      28,
      { 0, 0, 0, 0, 0, 0, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x02, 0x00, 0x01, 0x0A, 0xC0 } },
    { "TenLargestShort",
      true,
      0xFFFFFFFF,
      ErrorCode::Success,
      { 0x55, 0x11, 0, 0, 0, 0, 0, 0, 28, 0 },
      28,
      { 0, 0, 0, 0, 0, 0, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF } },
    { "TenLong",
      true,
      0x100000000ull,
      ErrorCode::Success,
      { 0x55, 0x11, 0, 0, 0, 0, 0, 0, 36, 0 },
      36,
      { 0, 0, 0, 0, 0x01, 0, 0, 0x10, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0x01, 0x0A, 0xC0 } },
    { "SixCount",
      false,
      4000,
      ErrorCode::Success,
      { 0x15, 0x11, 0, 0, 24, 0 },
      24,
      { 0, 0, 0, 8, 0, 0, 0x0F, 0xA0, 0, 0, 0x02, 0, 0x01, 0x0A } },
    { "SixAllOnes",
      false,
      ~0ull,
      ErrorCode::Success,
      { 0x15, 0x11, 0, 0, 24, 0 },
      24,
      { 0, 0, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF } },
    { "SixTooLarge", false, 0x100000000ull, ErrorCode::InvalidParameter, {}, 0, {} },
};

INSTANTIATE_TEST_SUITE_P(Forms, SetSectorCountTest, ::testing::ValuesIn(kSetCounts), [](const auto& info) {
    return std::string(info.param.name);
});

TEST_F(ScriptedScsiErasureTest, SetSectorCountNeedsModeSense)
{
    ModeScript mode;
    // With neither pair listed there is no way to read or change the block descriptor, so both
    // calls give up without sending anything and SupportsHpa stays false.
    mode.ten = mode.six = false;
    auto device = Prepared(mode.Make());
    LogCapture log;
    EXPECT_EQ(device->SetSectorCount(100), ErrorCode::NotSupported);
    EXPECT_TRUE(log.Contains("Does not support ModeSense6 or ModeSense10 op codes."));
    EXPECT_EQ(device->UpdateProtectionInfo(), ErrorCode::NotSupported);
    EXPECT_TRUE(log.Contains("unable to probe HPA."));
    EXPECT_FALSE(device->GetStorageDevice().SupportsHpa);
    EXPECT_TRUE(drive->Commands().empty());
}

TEST_F(ScriptedScsiErasureTest, SetSectorCountRefusesAnOddReply)
{
    ModeScript mode;
    mode.sense10[1] = 0x22; // a page longer than the Read-Write Error Recovery page
    // 0x0B means 12 bytes in all, just the 4-byte header and the 8-byte descriptor with no page
    // behind them. Writing such a reply back would send a parameter list without its page.
    mode.sense6[0] = 0x0B;
    auto ten = Prepared(mode.Make());
    LogCapture log;
    EXPECT_EQ(ten->SetSectorCount(100), ErrorCode::DeviceError);
    EXPECT_TRUE(log.Contains("Invalid ModeSense response buffer"));
    mode.ten = false;
    auto six = Prepared(mode.Make());
    EXPECT_EQ(six->SetSectorCount(100), ErrorCode::DeviceError);
    EXPECT_TRUE(drive->CommandsOf(0x15).empty());
}

TEST_F(ScriptedScsiErasureTest, SectorCountFromTheLongDescriptor)
{
    ModeScript mode;
    // All ones in a short descriptor means that the count does not fit in 32 bits. The device has
    // to ask again with LLBAA set, which explains the two queries expected below.
    mode.sense10 = ModeSense10Reply(0xFFFFFFFF);
    // 8 bytes of header, a 16-byte descriptor and 12 bytes of page. Byte 4 flags the long form,
    // byte 7 gives its length, and the count takes 8 bytes from offset 8.
    ByteVector longReply(36, 0);
    longReply[1] = 0x22;
    longReply[4] = 0x01;
    longReply[7] = 0x10;
    Put(longReply, 8, 8, 0x123456789ull);
    mode.longReply = longReply;
    auto device = Prepared(mode.Make());
    std::uint64_t count = 0;
    bool valid = false;
    ASSERT_EQ(device->GetSectorCount(count, valid), ErrorCode::Success);
    EXPECT_EQ(count, 0x123456789ull);
    EXPECT_TRUE(valid);
    const auto asked = drive->CommandsOf(0x5A);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].cdb, (ByteVector { 0x5A, 0x00, 0x01, 0, 0, 0, 0, 0x01, 0x00, 0 }));
    EXPECT_EQ(asked[1].cdb, (ByteVector { 0x5A, 0x10, 0x01, 0, 0, 0, 0, 0x01, 0x00, 0 }));
}

TEST_F(ScriptedScsiErasureTest, SectorCountEdgeCases)
{
    struct Case {
        const char* name;
        ByteVector reply;
        std::uint64_t recordSectors;
        ErrorCode result;
        std::uint64_t count;
        bool valid;
    };
    // Each variant breaks one thing: the long flag on an 8-byte descriptor, a mode data length of
    // 6 that leaves the header alone, a count of zero, and a descriptor length of 4. Only the
    // short data is an error; the others succeed with a count of 0 and valid false, so a caller
    // has to check both results.
    ByteVector longLbaShort = ModeSense10Reply(5000);
    longLbaShort[4] = 0x01;
    ByteVector tooShort = ModeSense10Reply(5000);
    tooShort[1] = 0x06;
    ByteVector zero = ModeSense10Reply(0);
    ByteVector odd = ModeSense10Reply(5000);
    odd[7] = 0x04;
    const Case cases[] = {
        { "Placeholder", ModeSense10Reply(0x00FFFFFF), 757743288, ErrorCode::Unknown, 0x00FFFFFF, false },
        { "PlaceholderOtherSize", ModeSense10Reply(0x00FFFFFF), 10000, ErrorCode::Success, 0x00FFFFFF, true },
        { "LongLbaWithShortDescriptor", longLbaShort, 10000, ErrorCode::Success, 0, false },
        { "ModeDataTooShort", tooShort, 10000, ErrorCode::DeviceError, 0, false },
        { "ZeroBlocks", zero, 10000, ErrorCode::Success, 0, false },
        { "OtherDescriptorLength", odd, 10000, ErrorCode::Success, 0, false },
    };
    for (const Case& c : cases) {
        ModeScript mode;
        mode.sense10 = c.reply;
        auto device = Prepared(mode.Make(), c.recordSectors);
        // Both outputs start with values that no row expects together, so a call that leaves them
        // untouched fails the comparison.
        std::uint64_t count = 99;
        bool valid = true;
        EXPECT_EQ(device->GetSectorCount(count, valid), c.result) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        EXPECT_EQ(valid, c.valid) << c.name;
    }
}

TEST_F(ScriptedScsiErasureTest, PlaceholderCountFailsTheProbe)
{
    ModeScript mode;
    mode.sense10 = ModeSense10Reply(0x00FFFFFF);
    auto device = Prepared(mode.Make(), 757743288);
    LogCapture log;
    EXPECT_EQ(device->UpdateProtectionInfo(), ErrorCode::Unknown);
    EXPECT_TRUE(log.Contains("Unable to get valid sector count (HPA)."));
    EXPECT_TRUE(device->GetStorageDevice().SupportsHpa);
    // Without a trustworthy old count there would be nothing to restore, so the probe must stop
    // before its first MODE SELECT. SupportsHpa is true all the same, since the mode commands are
    // there.
    EXPECT_TRUE(drive->CommandsOf(0x55).empty());
}

TEST_F(ScriptedScsiErasureTest, FailedRestoreLeavesTheLargestCapacityAndReportsIt)
{
    ModeScript mode;
    ErasureScript script = mode.Make();
    int selects = 0;
    const auto inner = script.answer;
    script.answer = [inner, &selects](const Drive::Command& command) -> std::optional<Drive::Answer> {
        // The probe sends two MODE SELECTs, one for the largest capacity and one for the old
        // count. Only the second is refused. The counter moves for 0x55 alone, because && skips
        // the increment for other commands.
        if (command.cdb[0] == 0x55 && ++selects == 2)
            return Check(0x05, 0x26, 0x00);
        return inner(command);
    };
    auto device = Prepared(script);
    LogCapture log;
    EXPECT_EQ(device->UpdateProtectionInfo(), ErrorCode::InvalidParameter);
    EXPECT_TRUE(log.Contains("Unable to reset back to old sector count (HPA)."));
    // Exactly two: a failed restore is reported and not tried again.
    EXPECT_EQ(selects, 2);
}

// --- Unmap -----------------------------------------------------------------------------

ByteVector UnmapList(std::uint64_t lba, std::uint32_t blocks)
{
    // An 8-byte header and one 16-byte descriptor. The first length leaves out its own two bytes,
    // 24 - 2 = 0x16; the second counts the descriptors alone, 0x10. The start address is 8 bytes
    // wide and the block count 4.
    ByteVector list(24, 0);
    Put(list, 0, 2, 0x16);
    Put(list, 2, 2, 0x10);
    Put(list, 8, 8, lba);
    Put(list, 16, 4, blocks);
    return list;
}

TEST_F(ScriptedScsiErasureTest, TrimInRangesOfTheMaximumCount)
{
    auto device = Prepared(Listing({ 0x28, 0x2A, 0x42 }, 4096, 1), 10000);
    EXPECT_TRUE(device->SupportsTrim());
    ASSERT_EQ(device->Trim(), ErrorCode::Success);
    const auto sent = drive->CommandsOf(0x42);
    ASSERT_EQ(sent.size(), 3u);
    // 10000 sectors at 4096 per command: two full ranges and a last one of 10000 - 8192 = 1808.
    // The next range starts where the one before it ended, so there is neither a gap nor an
    // overlap.
    const std::pair<std::uint64_t, std::uint32_t> ranges[] = { { 0, 4096 }, { 4096, 4096 }, { 8192, 1808 } };
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].cdb, (ByteVector { 0x42, 0, 0, 0, 0, 0, 0, 0x00, 0x18, 0 })) << i;
        EXPECT_EQ(sent[i].direction, Drive::Direction::Out) << i;
        EXPECT_EQ(sent[i].dataOut, UnmapList(ranges[i].first, ranges[i].second)) << i;
    }
}

TEST_F(ScriptedScsiErasureTest, TrimGoesOnAfterAFailureAndReturnsTheFirst)
{
    // 12000 sectors need three ranges, 4096 + 4096 + 3808. The second and third fail with
    // different sense data, so the returned code shows which failure was kept, and the count of
    // three shows that the first failure did not end the loop.
    ErasureScript script = Listing({ 0x28, 0x2A, 0x42 }, 4096, 1);
    int unmaps = 0;
    script.answer = [&unmaps](const Drive::Command& command) -> std::optional<Drive::Answer> {
        if (command.cdb[0] != 0x42)
            return std::nullopt;
        ++unmaps;
        if (unmaps == 2)
            return Check(0x03, 0x0C, 0x00);
        if (unmaps == 3)
            return Check(0x0B, 0x00, 0x00);
        return Drive::Good();
    };
    auto device = Prepared(script, 12000);
    LogCapture log;
    EXPECT_EQ(device->Trim(), ErrorCode::DeviceError);
    EXPECT_EQ(unmaps, 3);
    EXPECT_EQ(log.Count("Failed to trim ranges."), 2);
}

TEST_F(ScriptedScsiErasureTest, TrimWithoutAMaximumCountUsesTheDescriptorLimit)
{
    // No unmap limits are given, so the only bound left is the descriptor's 32-bit block count and
    // 10000 sectors go out as a single range.
    auto device = Prepared(Listing({ 0x28, 0x2A, 0x42 }), 10000);
    EXPECT_TRUE(device->SupportsTrim());
    ASSERT_EQ(device->Trim(), ErrorCode::Success);
    const auto sent = drive->CommandsOf(0x42);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].dataOut, UnmapList(0, 10000));
}

TEST_F(ScriptedScsiErasureTest, TrimSupport)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> codes;
        std::uint32_t maxLba;
        std::uint32_t maxDescriptors;
        bool supported;
    };
    // UNMAP counts as supported if it is listed, or if both limits are nonzero. One limit alone is
    // not enough: a block count without descriptors, or the reverse, leaves nothing that could be
    // sent.
    const Case cases[] = {
        { "Listed", { 0x28, 0x2A, 0x42 }, 0, 0, true },     { "BothLimits", { 0x28, 0x2A }, 4096, 1, true },
        { "OnlyLbaLimit", { 0x28, 0x2A }, 4096, 0, false }, { "OnlyDescriptorLimit", { 0x28, 0x2A }, 0, 1, false },
        { "Neither", { 0x28, 0x2A }, 0, 0, false },
    };
    for (const Case& c : cases) {
        auto device = Prepared(Listing(c.codes, c.maxLba, c.maxDescriptors));
        EXPECT_EQ(device->SupportsTrim(), c.supported) << c.name;
        EXPECT_EQ(Common::DataStructs::ToInt(device->GetTrimType()), c.supported ? 1 : 2) << c.name;
    }
}

TEST_F(ScriptedScsiErasureTest, TrimOfAnEmptyRecord)
{
    auto device = Prepared(Listing({ 0x28, 0x2A, 0x42 }), 10000);
    // UNMAP is listed, so the zero sector count is the only reason left for the refusal. It ends
    // in an error, not in a Success for having had nothing to trim.
    device->GetStorageDevice().Sectors = 0;
    EXPECT_EQ(device->Trim(), ErrorCode::Unknown);
    EXPECT_TRUE(drive->Commands().empty());
}

// --- Security protocol -----------------------------------------------------------------

TEST_F(ScriptedScsiErasureTest, SecurityCommandsCountFiveHundredTwelveByteUnits)
{
    auto device = Prepared(Listing({ 0x28, 0x2A, 0xA2, 0xB5 }));
    ByteVector buffer(2048, 0);
    LogCapture log;
    EXPECT_EQ(device->SecurityReceive(0x01, 0x0001, buffer.data(), 2048), ErrorCode::Success);
    EXPECT_EQ(device->SecuritySend(0x02, 0x1234, buffer.data(), 1000), ErrorCode::Success);
    EXPECT_TRUE(log.Contains("SecurityReceive()"));
    EXPECT_TRUE(log.Contains("SecuritySend()"));
    const auto in = drive->CommandsOf(0xA2);
    ASSERT_EQ(in.size(), 1u);
    // Bit 0x80 in byte 4 says that the length counts 512-byte units, so 2048 bytes become 4. The
    // protocol is byte 1, and the protocol-specific value fills bytes 2 and 3 with the high byte
    // first.
    EXPECT_EQ(in[0].cdb, (ByteVector { 0xA2, 0x01, 0x00, 0x01, 0x80, 0, 0, 0, 0, 4, 0, 0 }));
    EXPECT_EQ(in[0].direction, Drive::Direction::In);
    EXPECT_EQ(in[0].dataLength, 2048u);
    const auto out = drive->CommandsOf(0xB5);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].cdb, (ByteVector { 0xB5, 0x02, 0x12, 0x34, 0x80, 0, 0, 0, 0, 1, 0, 0 }));
    EXPECT_EQ(out[0].direction, Drive::Direction::Out);
    EXPECT_EQ(out[0].dataLength, 1000u);
}

TEST_F(ScriptedScsiErasureTest, UnlistedSecurityCommandsAreNotSent)
{
    // The default script lists neither security command, and the device must refuse from its list
    // alone.
    auto device = Prepared(ErasureScript {});
    ByteVector buffer(512, 0);
    EXPECT_EQ(device->SecurityReceive(0x01, 0x0001, buffer.data(), 512), ErrorCode::NotSupported);
    EXPECT_EQ(device->SecuritySend(0x01, 0x0001, buffer.data(), 512), ErrorCode::NotSupported);
    EXPECT_TRUE(drive->Commands().empty());
}

// --- Depopulation ----------------------------------------------------------------------

ByteVector ElementStatus(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& elements)
{
    // A 32-byte header with the element count stored twice, as the total and as the number
    // returned, then 32 bytes per element. The second element starts at 64, with its number at 68
    // and its health at 79.
    ByteVector data(32 * (elements.size() + 1), 0);
    Put(data, 0, 4, elements.size());
    Put(data, 4, 4, elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Put(data, 32 * (i + 1) + 4, 4, elements[i].first);
        data[32 * (i + 1) + 14] = 0x01;
        data[32 * (i + 1) + 15] = elements[i].second;
    }
    return data;
}

// One health value for element 2, the element asked about, and what must come of it. Elements 1
// and 3 stay in use and depopulated in all rows, so at least one element is counted whenever a
// recount takes place.
struct StateCase {
    const char* name;
    std::uint8_t health; // of element 2
    std::uint32_t asked;
    ErrorCode result;
    std::uint64_t counted; // DepopulatedElementCount afterwards
};

class ElementStateTest : public ScriptedScsiErasureTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ElementStateTest, ByTheElementsHealth)
{
    const StateCase& c = GetParam();
    ErasureScript script;
    script.answer = [&c](const Drive::Command& command) -> std::optional<Drive::Answer> {
        if (command.cdb[0] == 0x9E && command.cdb[1] == 0x17)
            return Drive::Good(ElementStatus({ { 1, 0x10 }, { 2, c.health }, { 3, 0xFF } }));
        return std::nullopt;
    };
    auto device = Prepared(script);
    // 77 is a value that no count of three elements can give. It survives if the call did not
    // recount and is replaced if it did.
    device->GetStorageDevice().DepopulatedElementCount = 77;
    EXPECT_EQ(device->GetElementDepopulationState(c.asked), c.result);
    EXPECT_EQ(device->GetStorageDevice().DepopulatedElementCount, c.counted);
    const auto reads = drive->CommandsOf(0x9E);
    // The number of reads is left open because a recount may read the status again; only the first
    // is compared.
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].cdb, (ByteVector { 0x9E, 0x17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x00, 0, 0 }));
    EXPECT_EQ(reads[0].dataLength, 2048u);
}

// 0xFE is still in progress, so the record is left alone. 0xFD is a failed depopulation, yet it
// counts as depopulated: with element 3 that makes 2. Any other listed health ends in Success with
// a recount, even 0x00, so Success means "no longer busy" and not that the element is gone.
const StateCase kStates[] = {
    { "Depopulating", 0xFE, 2, ErrorCode::Pending, 77 },
    { "Failed", 0xFD, 2, ErrorCode::DeviceError, 2 },
    { "Healthy", 0x00, 2, ErrorCode::Success, 1 },
    { "Depopulated", 0xFF, 2, ErrorCode::Success, 2 },
    { "NotListed", 0x10, 9, ErrorCode::InvalidParameter, 77 },
    // Element 0 is the default element, which no count has set yet.
    { "DefaultBeforeCounting", 0x10, 0, ErrorCode::InvalidParameter, 77 },
};

INSTANTIATE_TEST_SUITE_P(Health, ElementStateTest, ::testing::ValuesIn(kStates), [](const auto& info) {
    return std::string(info.param.name);
});

TEST_F(ScriptedScsiErasureTest, CountSetsTheDefaultElementForRemoval)
{
    ErasureScript script;
    script.answer = [](const Drive::Command& command) -> std::optional<Drive::Answer> {
        if (command.cdb[0] == 0x9E && command.cdb[1] == 0x17)
            return Drive::Good(ElementStatus({ { 1, 0x10 }, { 2, 0x10 }, { 3, 0xFF } }));
        if (command.cdb[0] == 0x9E)
            return Drive::Good();
        return std::nullopt;
    };
    auto device = Prepared(script);
    // Counting also records the default element as a side effect. Element 3 is depopulated (0xFF),
    // so the count is 1 and the default becomes 2, the highest one left.
    EXPECT_EQ(device->CountDepopulatedElements(), 1u);
    EXPECT_EQ(device->GetDefaultElement(), 2u);
    // The same question gives InvalidParameter in DefaultBeforeCounting; here the count has
    // supplied an element for 0 to stand for.
    EXPECT_EQ(device->GetElementDepopulationState(0), ErrorCode::Success);
    ASSERT_EQ(device->RemoveElementAndTruncate(0), ErrorCode::Success);
    ASSERT_EQ(device->RemoveElementAndTruncate(7), ErrorCode::Success);
    ASSERT_EQ(device->RestoreElementsAndRebuild(), ErrorCode::Success);
    std::vector<ByteVector> sent;
    // Status reads are filtered out, since the test is about the three commands that change the
    // drive and their order.
    for (const auto& command : drive->CommandsOf(0x9E))
        if (command.cdb[1] != 0x17)
            sent.push_back(command.cdb);
    ASSERT_EQ(sent.size(), 3u);
    // Bytes 10 to 13 hold the element: 0 has been replaced by the default 2. An explicit 7 goes
    // out as given although the drive lists no such element, so the number is left for the drive
    // to judge. Zeroes in bytes 2 to 9 request no particular capacity.
    EXPECT_EQ(sent[0], (ByteVector { 0x9E, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0 }));
    EXPECT_EQ(sent[1], (ByteVector { 0x9E, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0 }));
    EXPECT_EQ(sent[2], (ByteVector { 0x9E, 0x19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST_F(ScriptedScsiErasureTest, RestoreIsPendingWhileAnElementIsRestoring)
{
    // Captured by reference, so the test can change the drive's state after it has been attached.
    // It is declared before the device and outlives it.
    std::uint8_t health = 0xFC;
    ErasureScript script;
    script.answer = [&health](const Drive::Command& command) -> std::optional<Drive::Answer> {
        if (command.cdb[0] == 0x9E && command.cdb[1] == 0x17)
            return Drive::Good(ElementStatus({ { 1, 0x10 }, { 2, health } }));
        return std::nullopt;
    };
    auto device = Prepared(script);
    EXPECT_EQ(device->CheckDepopulationComplete(), ErrorCode::Pending);
    health = 0x10;
    // A wrong count is planted to show that completion replaces it with a fresh one, here 0.
    device->GetStorageDevice().DepopulatedElementCount = 5;
    EXPECT_EQ(device->CheckDepopulationComplete(), ErrorCode::Success);
    EXPECT_EQ(device->GetStorageDevice().DepopulatedElementCount, 0u);
}

TEST_F(ScriptedScsiErasureTest, UnreadableElementStatus)
{
    // The default script refuses 0x9E. CountDepopulatedElements has no way to report that and
    // returns 0, so a zero from it does not prove that the status was read; the other two calls
    // return the error.
    auto device = Prepared(ErasureScript {});
    EXPECT_EQ(device->CountDepopulatedElements(), 0u);
    EXPECT_EQ(device->GetElementDepopulationState(1), ErrorCode::NotSupported);
    EXPECT_EQ(device->CheckDepopulationComplete(), ErrorCode::NotSupported);
}

} // namespace
