#include "Device/Commands/Opal/DeviceTcg.h"
#include "Device/Commands/OpalExt.h"

#include "support/TestMachine.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/WinIoCtl.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <memory>
#include <vector>

// The TCG layer against emulated self-encrypting drives, carried by the raw Windows
// calls only: ATA TRUSTED SEND/RECEIVE through ATA pass-through, and SCSI SECURITY
// PROTOCOL OUT/IN through SCSI pass-through. The medium is read back with ReadFile.
namespace {

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;

constexpr qint64 DriveBytes = 8 * 1024 * 1024;
constexpr DWORD Chunk = 64 * 1024;
const char* const DriveMsid = "E2E-MSID-TCG-0001";
const char* const DrivePsid = "TCGPSID0TCGPSID1TCGPSID2TCGPSID3";

enum class Bus { Ata, Scsi };

struct Sptd {
    SCSI_PASS_THROUGH_DIRECT header;
    UCHAR sense[32];
};

// A carrier as the device classes will be: one pass-through per security command.
class RawCarrier final : public Opal::ISecurityCarrier {
public:
    RawCarrier(HANDLE handle, Bus bus, std::int32_t commandSet)
        : m_handle(handle)
        , m_bus(bus)
        , m_commandSet(commandSet)
    {
    }

    ErrorCode SecuritySend(std::uint8_t protocol, std::uint16_t specific, void* buffer, std::uint32_t length) override
    {
        return Transfer(protocol, specific, buffer, length, true);
    }
    ErrorCode SecurityReceive(std::uint8_t protocol, std::uint16_t specific, void* buffer,
                              std::uint32_t length) override
    {
        return Transfer(protocol, specific, buffer, length, false);
    }
    std::string GetName() const override { return "PhysicalDrive0"; }
    Common::DataStructs::CommandSet GetCommandSet() const override
    {
        return static_cast<Common::DataStructs::CommandSet>(m_commandSet);
    }
    void Pause(std::chrono::milliseconds) override { ++pauses; }

    int pauses = 0;

private:
    ErrorCode Transfer(std::uint8_t protocol, std::uint16_t specific, void* buffer, std::uint32_t length, bool send)
    {
        if (length % 512 != 0) {
            return ErrorCode::InvalidParameter;
        }
        DWORD returned = 0;
        if (m_bus == Bus::Ata) {
            // TRUSTED SEND 5Eh / TRUSTED RECEIVE 5Ch (ACS-4 7.57, 7.55): FEATURE the
            // protocol, COUNT and LBA 7:0 the length in blocks, LBA 23:8 SP SPECIFIC.
            const DWORD blocks = length / 512;
            ATA_PASS_THROUGH_DIRECT apt {};
            apt.Length = sizeof(apt);
            apt.AtaFlags = ATA_FLAGS_DRDY_REQUIRED | (send ? ATA_FLAGS_DATA_OUT : ATA_FLAGS_DATA_IN);
            apt.DataTransferLength = length;
            apt.DataBuffer = buffer;
            apt.TimeOutValue = 5;
            apt.CurrentTaskFile[0] = protocol;
            apt.CurrentTaskFile[1] = static_cast<UCHAR>(blocks);
            apt.CurrentTaskFile[2] = static_cast<UCHAR>(blocks >> 8);
            apt.CurrentTaskFile[3] = static_cast<UCHAR>(specific);
            apt.CurrentTaskFile[4] = static_cast<UCHAR>(specific >> 8);
            apt.CurrentTaskFile[5] = 0x40;
            apt.CurrentTaskFile[6] = send ? 0x5E : 0x5C;
            const BOOL ok = DeviceIoControl(m_handle, IOCTL_ATA_PASS_THROUGH_DIRECT, &apt, sizeof(apt), &apt,
                                            sizeof(apt), &returned, nullptr);
            return ok && (apt.CurrentTaskFile[6] & 0x01) == 0 ? ErrorCode::Success : ErrorCode::DeviceError;
        }
        // SECURITY PROTOCOL OUT B5h / IN A2h (SPC-5 6.40, 6.41), INC_512.
        const DWORD blocks = length / 512;
        Sptd request {};
        request.header.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
        request.header.CdbLength = 12;
        request.header.SenseInfoLength = sizeof(request.sense);
        request.header.SenseInfoOffset = offsetof(Sptd, sense);
        request.header.DataIn = send ? SCSI_IOCTL_DATA_OUT : SCSI_IOCTL_DATA_IN;
        request.header.DataTransferLength = length;
        request.header.DataBuffer = buffer;
        request.header.TimeOutValue = 5;
        UCHAR* cdb = request.header.Cdb;
        cdb[0] = send ? 0xB5 : 0xA2;
        cdb[1] = protocol;
        cdb[2] = static_cast<UCHAR>(specific >> 8);
        cdb[3] = static_cast<UCHAR>(specific);
        cdb[4] = 0x80;
        cdb[6] = static_cast<UCHAR>(blocks >> 24);
        cdb[7] = static_cast<UCHAR>(blocks >> 16);
        cdb[8] = static_cast<UCHAR>(blocks >> 8);
        cdb[9] = static_cast<UCHAR>(blocks);
        const BOOL ok = DeviceIoControl(m_handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof(request), &request,
                                        sizeof(request), &returned, nullptr);
        return ok && request.header.ScsiStatus == 0 ? ErrorCode::Success : ErrorCode::DeviceError;
    }

    HANDLE m_handle;
    Bus m_bus;
    std::int32_t m_commandSet;
};

struct DriveCase {
    const char* name;
    const char* personality;
    const char* bus;
    QJsonObject tcg;
    Bus carrierBus;
    std::int32_t commandSet;
    TcgSscType ssc;
};

QJsonObject Tcg(const char* ssc)
{
    return QJsonObject { { "ssc", ssc }, { "msid", DriveMsid }, { "psid", DrivePsid } };
}

void PrintTo(const DriveCase& drive, std::ostream* out)
{
    *out << drive.name;
}

class OpalEndToEndTest : public ::testing::TestWithParam<DriveCase> {
protected:
    void SetUp() override
    {
        const DriveCase& drive = GetParam();
        const QJsonObject entry {
            { "number", 0 },
            { "personality", drive.personality },
            { "bus", drive.bus },
            { "model", "TCG E2E SED" },
            { "serial", "TCGE2E01" },
            { "firmware", "1.0" },
            { "sizeBytes", DriveBytes },
            { "capabilities", QJsonObject { { "tcg", drive.tcg } } },
        };
        const QJsonObject document { { "speedFactor", 1.0 }, { "drives", QJsonArray { entry } } };
        machine.WriteFile(QStringLiteral("drives.json"), QJsonDocument(document).toJson());
        winapi::Machine::Reload();
        handle = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
        carrier = std::make_shared<RawCarrier>(handle, drive.carrierBus, drive.commandSet);
        record.DeviceName = "PhysicalDrive0";
        record.CommandSet = drive.commandSet;

        for (std::size_t i = 0; i < secret.size(); ++i) {
            secret[i] = static_cast<std::uint8_t>(0x5A ^ (i * 13));
        }
        ASSERT_TRUE(Write(0, secret)) << GetLastError();
        ASSERT_TRUE(Write(DriveBytes / 2, secret)) << GetLastError();
    }

    void TearDown() override
    {
        carrier.reset();
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }

    bool Read(qint64 offset, std::vector<std::uint8_t>& out)
    {
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD done = 0;
        return ReadFile(handle, out.data(), static_cast<DWORD>(out.size()), &done, &at) && done == out.size();
    }
    bool Write(qint64 offset, const std::vector<std::uint8_t>& data)
    {
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD done = 0;
        return WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &done, &at) && done == data.size();
    }

    // Both copies of the secret are gone from the medium.
    void ExpectSecretUnreadable()
    {
        std::vector<std::uint8_t> back(Chunk);
        for (const qint64 offset : { qint64 { 0 }, DriveBytes / 2 }) {
            ASSERT_TRUE(Read(offset, back)) << GetLastError();
            EXPECT_NE(back, secret) << "at " << offset;
        }
    }

    TestMachine machine;
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::shared_ptr<RawCarrier> carrier;
    StorageDevice record;
    std::vector<std::uint8_t> secret = std::vector<std::uint8_t>(Chunk);
};

TEST_P(OpalEndToEndTest, DiscoveryAndMsid)
{
    Opal::DetermineTcgSupport(carrier, record);
    EXPECT_TRUE(record.SupportsTcgFeatures);
    EXPECT_EQ(record.TcgVersion, static_cast<std::int32_t>(GetParam().ssc));
    EXPECT_TRUE(record.SupportsTcgCryptoErase);
    EXPECT_TRUE(record.HasNotification(20));

    OpalExt opal(carrier);
    std::string msid;
    EXPECT_EQ(opal.GetManufacturerSID(msid), Opal::StatusCode::Success);
    EXPECT_EQ(msid, DriveMsid);
}

TEST_P(OpalEndToEndTest, PsidIsCheckedThenRevertErasesTheMedium)
{
    Opal::DetermineTcgSupport(carrier, record);
    EXPECT_NE(Opal::SetPsid(carrier, record, "WRONGPSIDWRONGPSIDWRONGPSIDWRONG"), ErrorCode::Success);
    EXPECT_TRUE(record.PSID.empty());
    ASSERT_TRUE(record.HasNotification(10));
    EXPECT_EQ(record.Notifications.back().Type, 4);

    ASSERT_EQ(Opal::SetPsid(carrier, record, DrivePsid), ErrorCode::Success);
    EXPECT_EQ(record.PSID, DrivePsid);

    record.TcgLocked = true;
    ASSERT_EQ(Opal::TcgRevertTperWithPsid(carrier, record), ErrorCode::Success);
    EXPECT_FALSE(record.TcgLocked);
    ExpectSecretUnreadable();

    // The drive works as new and is in factory state.
    ASSERT_TRUE(Write(0, secret));
    std::vector<std::uint8_t> back(Chunk);
    ASSERT_TRUE(Read(0, back));
    EXPECT_EQ(back, secret);
    EXPECT_EQ(OpalExt(carrier).ValidatePsid(DrivePsid), ErrorCode::Success);
}

TEST_P(OpalEndToEndTest, CryptoEraseWithTheMsid)
{
    Opal::DetermineTcgSupport(carrier, record);
    ASSERT_FALSE(record.TcgLocked);
    ASSERT_EQ(Opal::TcgRevertTper(carrier, record, FirmwareEraseType::TcgCrypto), ErrorCode::Success);
    ExpectSecretUnreadable();
}

TEST_P(OpalEndToEndTest, EraseTimeIsAtLeastThirtySeconds)
{
    std::uint64_t seconds = 0;
    const bool known = Opal::EstimateTcgEraseTime(carrier, FirmwareEraseType::TcgCrypto, seconds);
    if (known) {
        EXPECT_GE(seconds, 30u);
    }
    EXPECT_FALSE(Opal::EstimateTcgEraseTime(carrier, FirmwareEraseType::TcgResetWritePointers, seconds));
}

QJsonObject With(QJsonObject tcg, const char* key, const QJsonValue& value)
{
    tcg.insert(QLatin1String(key), value);
    return tcg;
}

// Drives set up for one case each.
using OpalEndToEndVariantTest = OpalEndToEndTest;

TEST_P(OpalEndToEndVariantTest, EraseMethodRunsAndTheMediumIsUnreadable)
{
    Opal::DetermineTcgSupport(carrier, record);
    ASSERT_TRUE(record.SupportsTcgFeatures);
    const FirmwareEraseType method
        = GetParam().ssc == TcgSscType::OpalV202 ? FirmwareEraseType::TcgBlock : FirmwareEraseType::TcgCrypto;
    if (method == FirmwareEraseType::TcgBlock) {
        EXPECT_TRUE(record.SupportsTcgBlockErase);
        EXPECT_TRUE(record.SupportsTcgOverwrite);
        EXPECT_TRUE(record.SupportsTcgCryptoErase);
    }
    ASSERT_EQ(Opal::TcgRevertTper(carrier, record, method), ErrorCode::Success);
    ExpectSecretUnreadable();
}

INSTANTIATE_TEST_SUITE_P(Drives, OpalEndToEndVariantTest,
                         ::testing::Values(DriveCase { "EnterpriseWithoutBands", "scsi", "sas",
                                                       With(Tcg("enterprise"), "ranges", 0), Bus::Scsi, 2,
                                                       TcgSscType::Enterprise },
                                           DriveCase { "Opal202BlockErase", "ata", "sata",
                                                       With(Tcg("opal2.02"), "dataRemovalMechanisms", 0x07), Bus::Ata,
                                                       1, TcgSscType::OpalV202 }),
                         [](const ::testing::TestParamInfo<DriveCase>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(
    Drives, OpalEndToEndTest,
    ::testing::Values(DriveCase { "NvmeOpal2", "nvme", "nvme", Tcg("opal2"), Bus::Scsi, 3, TcgSscType::OpalV2 },
                      DriveCase { "SataOpal202", "ata", "sata", Tcg("opal2.02"), Bus::Ata, 1, TcgSscType::OpalV202 },
                      DriveCase { "SasEnterprise", "scsi", "sas", Tcg("enterprise"), Bus::Scsi, 2,
                                  TcgSscType::Enterprise },
                      DriveCase { "SataOpal1", "ata", "sata", Tcg("opal1"), Bus::Ata, 1, TcgSscType::OpalV1 }),
    [](const ::testing::TestParamInfo<DriveCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
