/*
 * Takes a self-encrypting drive through its whole life: take ownership, lock a range, lose access,
 * and revert to factory state. Security commands and ordinary reads and writes use the same drive
 * handle, so the test sees how one affects the other. The TCG host helper builds the sessions and
 * calls the fixture's transport to carry them. The steps build on each other and cannot be
 * reordered: the owner PIN is set before activation, and the range is locked before the revert.
 * The same secret sits inside and outside the locked range to tell locking apart from erasing.
 */
#include "StorageTestDrives.h"

#include "StorageTestSupport.h"

#include "../../emulator/tcg/TcgHost.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/WinIoCtl.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

// An NVMe SSD with an Opal 2 SED, driven through the raw Windows calls only: the TCG
// ComPackets travel in SECURITY PROTOCOL IN/OUT through SCSI pass-through on the disk
// handle, as the NVMe driver's SCSI translation carries them; user data goes through
// ReadFile/WriteFile. Lock a range, see I/O fail, revert with the PSID, see the data gone.
namespace {

using emu::test::TcgHost;

using StorageTestSupport::kChunk;
using StorageTestSupport::kDriveBytes;
// The test reads this value back from the drive rather than using the constant, as a real host
// would. The PSID is used directly, since on real drives it is printed on the label and cannot be
// read electronically.
const char* const kMsid = "E2E-MSID-0123456789";
const char* const kPsid = "E2EPSID0E2EPSID1E2EPSID2E2EPSID3";

QJsonObject OpalEntry()
{
    return QJsonObject {
        { "number", 0 },
        { "personality", "nvme" },
        { "bus", "nvme" },
        { "model", "E2E NVMe SED" },
        { "serial", "OPALE2E1" },
        { "firmware", "OP20" },
        { "sizeBytes", kDriveBytes },
        { "capabilities",
          QJsonObject { { "tcg", QJsonObject { { "ssc", "opal2" }, { "msid", kMsid }, { "psid", kPsid } } } } },
        { "parentId", "PCI\\VEN_1D0F&DEV_0002&SUBSYS_00000000&REV_00\\4&1&0&0018" },
    };
}

using StorageTestSupport::Sptd;

class OpalEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDrives(machine, QJsonArray { OpalEntry() });
        drive = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
        ASSERT_NE(drive, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void TearDown() override
    {
        if (drive != INVALID_HANDLE_VALUE)
            CloseHandle(drive);
    }

    // SECURITY PROTOCOL IN (A2h) / OUT (B5h), INC_512 with whole 512-byte blocks.
    TcgHost::Transport Transport()
    {
        // Captures the fixture to reach its handle, so a TcgHost built on this function must not
        // outlive the test.
        return [this](std::uint8_t protocol, std::uint16_t comId, std::vector<std::uint8_t>& buffer, bool send) {
            // Rounds the caller's buffer up to whole blocks and pads with zeroes: 1 byte becomes
            // 512, 513 become 1024, and 512 stays as it is.
            buffer.resize((buffer.size() + 511) / 512 * 512);
            const DWORD blocks = static_cast<DWORD>(buffer.size() / 512);
            Sptd request {};
            request.header.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
            request.header.CdbLength = 12;
            request.header.SenseInfoLength = sizeof(request.sense);
            request.header.SenseInfoOffset = offsetof(Sptd, sense);
            request.header.DataIn = send ? SCSI_IOCTL_DATA_OUT : SCSI_IOCTL_DATA_IN;
            request.header.DataTransferLength = static_cast<ULONG>(buffer.size());
            request.header.DataBuffer = buffer.data();
            request.header.TimeOutValue = 30;
            UCHAR* cdb = request.header.Cdb;
            cdb[0] = send ? 0xB5 : 0xA2;
            cdb[1] = protocol;
            cdb[2] = static_cast<UCHAR>(comId >> 8);
            cdb[3] = static_cast<UCHAR>(comId);
            // Sets INC_512, which makes the length in bytes 6 to 9 count blocks. A 2048-byte
            // buffer is therefore sent as 4, most significant byte first.
            cdb[4] = 0x80;
            cdb[6] = static_cast<UCHAR>(blocks >> 24);
            cdb[7] = static_cast<UCHAR>(blocks >> 16);
            cdb[8] = static_cast<UCHAR>(blocks >> 8);
            cdb[9] = static_cast<UCHAR>(blocks);
            DWORD returned = 0;
            const BOOL ok = DeviceIoControl(drive, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof(request), &request,
                                            sizeof(request), &returned, nullptr);
            // The pass-through call can succeed although the drive rejected the command, so the
            // SCSI status has to be checked too.
            return ok && request.header.ScsiStatus == 0;
        };
    }

    // The size of the buffer decides how much is read, and a short transfer counts as a failure.
    bool Read(qint64 offset, std::vector<std::uint8_t>& out)
    {
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD done = 0;
        return ReadFile(drive, out.data(), static_cast<DWORD>(out.size()), &done, &at) && done == out.size();
    }
    bool Write(qint64 offset, const std::vector<std::uint8_t>& data)
    {
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD done = 0;
        return WriteFile(drive, data.data(), static_cast<DWORD>(data.size()), &done, &at) && done == data.size();
    }

    TestMachine machine;
    HANDLE drive = INVALID_HANDLE_VALUE;
};

// Finds the base ComID in a Level 0 Discovery answer, or returns 0 if there is no Opal 2
// descriptor (0x0203). The first four bytes hold a big-endian length that does not count itself,
// hence the 4 added; the answer must be at least that long.
std::uint16_t BaseComId(const std::vector<std::uint8_t>& d)
{
    const std::size_t end = 4 + (std::size_t(d[0]) << 24 | std::size_t(d[1]) << 16 | std::size_t(d[2]) << 8 | d[3]);
    // Descriptors begin after the 48-byte header. Each has a 4-byte head whose last byte gives the
    // length of the rest, so one with length 16 moves on by 20. Requiring 8 bytes keeps the ComID
    // bytes in bounds, and the end check stops before the block padding.
    for (std::size_t at = 48; at + 8 <= end && at + 8 <= d.size(); at += 4 + d[at + 3])
        if ((d[at] << 8 | d[at + 1]) == 0x0203)
            return static_cast<std::uint16_t>(d[at + 4] << 8 | d[at + 5]);
    return 0;
}

} // namespace

TEST_F(OpalEndToEndTest, LockedRangeFailsIoAndPsidRevertErasesTheMedium)
{
    std::vector<std::uint8_t> secret(kChunk);
    for (std::size_t i = 0; i < secret.size(); ++i)
        secret[i] = static_cast<std::uint8_t>(0x6B ^ (i * 7));
    const qint64 rangeStart = 1024 * 1024; // LBA 2048
    ASSERT_TRUE(Write(rangeStart, secret)) << GetLastError();
    // This copy at LBA 0 lies outside the range locked later.
    ASSERT_TRUE(Write(0, secret)) << GetLastError();

    // Used for discovery alone; sessions need the ComID that it reports.
    TcgHost discovery(Transport(), 0);
    const std::uint16_t comId = BaseComId(discovery.Discovery());
    ASSERT_NE(comId, 0);
    TcgHost tcg(Transport(), comId);

    // Ownership with the MSID read from the drive, then Activate.
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp), 0);
    const auto msid = tcg.GetColumn(TcgHost::kCPinMsid, 3);
    ASSERT_TRUE(msid.has_value());
    tcg.EndSession();
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, msid->Text()), 0);
    // Must precede Activate, which in Opal copies the current SID PIN to Admin1 of the Locking SP.
    // That is why the owner PIN opens the next session.
    ASSERT_EQ(tcg.SetColumns(TcgHost::kCPinSid, { { TcgHost::U(3), TcgHost::B("e2e-owner") } }), 0);
    ASSERT_EQ(tcg.Call(TcgHost::kLockingSp, TcgHost::kActivate, {}), 0);
    tcg.EndSession();

    // Range 1 over the secret, read- and write-locked.
    ASSERT_EQ(tcg.StartSession(TcgHost::kLockingSp, TcgHost::kAdmin1, "e2e-owner"), 0);
    // Columns 3 and 4 are the start and length in 512-byte blocks, and 1 MiB / 512 gives 2048.
    // Columns 5 and 6 enable read and write locking, 7 and 8 engage it; a lock takes effect only
    // when both are set.
    ASSERT_EQ(tcg.SetColumns(TcgHost::kRange1,
                             { { TcgHost::U(3), TcgHost::U(2048) },
                               { TcgHost::U(4), TcgHost::U(kChunk / 512) },
                               { TcgHost::U(5), TcgHost::U(1) },
                               { TcgHost::U(6), TcgHost::U(1) },
                               { TcgHost::U(7), TcgHost::U(1) },
                               { TcgHost::U(8), TcgHost::U(1) } }),
              0);
    tcg.EndSession();

    std::vector<std::uint8_t> back(kChunk);
    EXPECT_FALSE(Read(rangeStart, back)) << "a locked range refuses reads";
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_FALSE(Write(rangeStart, secret)) << "and writes";
    // The global range was left unlocked, so the lock reaches no further than range 1.
    EXPECT_TRUE(Read(0, back)) << GetLastError();
    EXPECT_EQ(back, secret);

    // The owner's SID PIN is unknown to whoever holds the drive now: revert with the PSID.
    EXPECT_NE(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, msid->Text()), 0);
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kPsid, kPsid), 0);
    // A successful Revert of the Admin SP ends the session by itself, so no EndSession follows.
    ASSERT_EQ(tcg.Call(TcgHost::kAdminSp, TcgHost::kRevert, {}), 0);

    ASSERT_TRUE(Read(rangeStart, back)) << "unlocked after the revert: " << GetLastError();
    EXPECT_NE(back, secret) << "the old data is unreadable";
    // This area was never locked, yet its data is gone too: the revert covers the whole medium,
    // not just the range.
    ASSERT_TRUE(Read(0, back));
    EXPECT_NE(back, secret);
    ASSERT_TRUE(Write(rangeStart, secret));
    ASSERT_TRUE(Read(rangeStart, back));
    EXPECT_EQ(back, secret) << "the drive works as new";
    EXPECT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, msid->Text()), 0) << "SID is MSID again";
    tcg.EndSession();
}
