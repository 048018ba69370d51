/*
 * Erases and resizes an emulated SAS disk through a device handle and checks what the medium holds
 * afterwards. The erase tests write a known pattern at three places, start an operation that
 * returns at once, poll until the drive is no longer busy, and then read the same places again.
 * Send carries the SCSI commands, WaitUntilReady repeats one of them, and the fixture owns the
 * machine, the handle and the written pattern. A last test changes the block count and compares
 * what SCSI and the disk calls then report.
 */
#include "StorageTestDrives.h"

#include "StorageTestSupport.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/WinIoCtl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

// An emulated SAS drive driven through the raw Windows calls only: SANITIZE and FORMAT UNIT
// through SCSI pass-through, progress polled with REQUEST SENSE, the medium read back.
namespace {

using StorageTestSupport::kChunk;
using StorageTestSupport::kDriveBytes;

// The sense format has to stay "fixed": the polling and the busy check below read the sense key
// from byte 2 and the additional codes from bytes 12 and 13, which are positions of that format.
QJsonObject SasEntry()
{
    return QJsonObject {
        { "number", 0 },
        { "personality", "scsi" },
        { "bus", "sas" },
        { "vendor", "DEMO" },
        { "model", "E2E SAS HDD" },
        { "serial", "SASE2E01" },
        { "firmware", "S001" },
        { "sizeBytes", kDriveBytes },
        { "rotationRate", 7200 },
        { "capabilities",
          QJsonObject {
              { "sanitize",
                QJsonObject { { "crypto", true }, { "block", true }, { "overwrite", true }, { "seconds", 20 } } } } },
        { "scsi", QJsonObject { { "senseFormat", "fixed" }, { "formatSeconds", 20 } } },
    };
}

using StorageTestSupport::Sptd;

// Keeps two kinds of failure apart: called is the outcome of DeviceIoControl, status the SCSI
// status of the command. A call can succeed while the command ends in CHECK CONDITION (2), and
// sense then says why.
struct ScsiResult {
    bool called = false;
    UCHAR status = 0xFF;
    std::vector<UCHAR> sense;
};

// The size of data is the transfer length, so a caller that reads must size the vector first. A
// null pointer means a command without a data phase.
ScsiResult Send(HANDLE h, std::vector<UCHAR> cdb, UCHAR direction, std::vector<UCHAR>* data)
{
    Sptd request {};
    request.header.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    request.header.CdbLength = static_cast<UCHAR>(cdb.size());
    request.header.SenseInfoLength = sizeof(request.sense);
    // The offset is counted from the start of the request, which is why the sense area has to live
    // in the same structure as the header.
    request.header.SenseInfoOffset = offsetof(Sptd, sense);
    request.header.DataIn = direction;
    request.header.DataTransferLength = data ? static_cast<ULONG>(data->size()) : 0;
    request.header.DataBuffer = data ? data->data() : nullptr;
    request.header.TimeOutValue = 60;
    // The command block must fit the 16 bytes of Cdb. The callers here pass 6 or 10.
    std::memcpy(request.header.Cdb, cdb.data(), cdb.size());
    DWORD returned = 0;
    ScsiResult result;
    // The same structure is input and output, because status and sense come back in it.
    result.called = DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof(request), &request,
                                    sizeof(request), &returned, nullptr);
    result.status = request.header.ScsiStatus;
    // Sense is taken over just for a non-zero status, with the length the header holds after the
    // call. It stays empty for a command that ended well.
    if (result.status != 0)
        result.sense.assign(request.sense, request.sense + request.header.SenseInfoLength);
    return result;
}

// Polls REQUEST SENSE until the drive no longer reports the operation in progress; returns
// the last sense and whether progress was seen rising.
std::vector<UCHAR> WaitUntilReady(HANDLE h, UCHAR ascq, bool& sawProgress)
{
    // A steady clock keeps a change of the system time from stretching or cutting the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<UCHAR> sense(252, 0);
    sawProgress = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // Cleared before each poll so that bytes of the previous reply cannot be taken for the new
        // one.
        std::fill(sense.begin(), sense.end(), 0);
        // REQUEST SENSE delivers sense as ordinary data, so the reply is parsed from this buffer
        // and not from r.sense. Byte 4 of the command, 252, matches the buffer size.
        const ScsiResult r = Send(h, { 0x03, 0, 0, 0, 252, 0 }, SCSI_IOCTL_DATA_IN, &sense);
        EXPECT_TRUE(r.called);
        // Key 2 is NOT READY and code 04h with the given qualifier names the running operation:
        // 1Bh for sanitize, 04h for format. Anything else ends the wait, another error included,
        // so callers must still check the key in the returned sense.
        const bool inProgress = (sense[2] & 0x0F) == 0x02 && sense[12] == 0x04 && sense[13] == ascq;
        if (!inProgress)
            return sense;
        // The top bit of byte 15 marks bytes 16 and 17 as valid. They give progress in parts of
        // 65536, so 40 00 means a quarter done.
        if ((sense[15] & 0x80) && (sense[16] << 8 | sense[17]) > 0)
            sawProgress = true;
    }
    ADD_FAILURE() << "operation did not finish";
    return sense;
}

class ScsiEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The drive must be described before CreateFileA can find it by number.
        SetDrives(machine, QJsonArray { SasEntry() }, 400.0);
        drive = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
        ASSERT_NE(drive, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void TearDown() override
    {
        // Google Test runs TearDown even after a fatal failure in SetUp, so the handle may not
        // have been opened.
        if (drive != INVALID_HANDLE_VALUE)
            CloseHandle(drive);
    }

    void WriteSecret()
    {
        secret.assign(kChunk, 0);
        // The bytes vary (A5, A8, ...), so the result equals neither a zeroed chunk nor a repeated
        // four-byte pattern.
        for (std::size_t i = 0; i < secret.size(); ++i)
            secret[i] = static_cast<UCHAR>(0xA5 ^ (i * 13));
        // Start, middle and end of the medium, so an erase that covers part of it shows up.
        for (qint64 offset : { qint64(0), kDriveBytes / 2, kDriveBytes - kChunk }) {
            OVERLAPPED at {};
            at.Offset = static_cast<DWORD>(offset);
            DWORD done = 0;
            ASSERT_TRUE(WriteFile(drive, secret.data(), kChunk, &done, &at)) << GetLastError();
        }
    }
    std::vector<UCHAR> ReadBack(qint64 offset)
    {
        // The filler is not zero, so bytes that a read failed to deliver cannot pass for an erased
        // medium.
        std::vector<UCHAR> out(kChunk, 0xEE);
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD done = 0;
        EXPECT_TRUE(ReadFile(drive, out.data(), kChunk, &done, &at)) << GetLastError();
        EXPECT_EQ(done, kChunk);
        return out;
    }

    TestMachine machine;
    HANDLE drive = INVALID_HANDLE_VALUE;
    std::vector<UCHAR> secret;
};

using StorageTestSupport::Expect;

// The service action picks the sanitize method. Parameters are the data sent with the command, for
// overwrite a four-byte header followed by the pattern, and stay empty for methods that send none.
struct SanitizeCase {
    const char* name;
    UCHAR serviceAction;
    std::vector<UCHAR> parameters;
    Expect expect;
};

class ScsiSanitizeEndToEndTest : public ScsiEndToEndTest, public ::testing::WithParamInterface<SanitizeCase> {};

} // namespace

TEST_P(ScsiSanitizeEndToEndTest, ErasesTheMediumAsTheMethodPromises)
{
    const SanitizeCase& c = GetParam();
    WriteSecret();
    // In byte 1 the bit 0x80 asks the drive to answer at once and work on in the background, and
    // the low five bits hold the method: overwrite gives 0xA1. Byte 8 is the parameter length, 8
    // for overwrite and 0 for the others.
    std::vector<UCHAR> cdb { 0x48, static_cast<UCHAR>(0xA0 | c.serviceAction), 0, 0, 0, 0, 0,
                             0,    static_cast<UCHAR>(c.parameters.size()),    0 };
    std::vector<UCHAR> parameters = c.parameters;
    const ScsiResult started = Send(drive, cdb, parameters.empty() ? SCSI_IOCTL_DATA_UNSPECIFIED : SCSI_IOCTL_DATA_OUT,
                                    parameters.empty() ? nullptr : &parameters);
    ASSERT_TRUE(started.called) << GetLastError();
    ASSERT_EQ(started.status, 0);

    // While it runs, reads fail: NOT READY, sanitize in progress.
    std::vector<UCHAR> block(512);
    const ScsiResult busy = Send(drive, { 0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0 }, SCSI_IOCTL_DATA_IN, &block);
    // Conditional because the sanitize may already be over when this read arrives, and the read
    // then succeeds.
    if (busy.status == 2) {
        EXPECT_EQ(busy.sense[2] & 0x0F, 0x02);
        EXPECT_EQ(busy.sense[12], 0x04);
        EXPECT_EQ(busy.sense[13], 0x1B);
    }
    bool sawProgress = false;
    const auto last = WaitUntilReady(drive, 0x1B, sawProgress);
    EXPECT_EQ(last[2] & 0x0F, 0) << "completed without error";

    for (qint64 offset : { qint64(0), kDriveBytes / 2, kDriveBytes - kChunk }) {
        const auto back = ReadBack(offset);
        EXPECT_NE(back, secret) << c.name;
        switch (c.expect) {
        case Expect::Zeroes:
            EXPECT_EQ(back, std::vector<UCHAR>(kChunk, 0)) << c.name;
            break;
        case Expect::Pattern:
            // The pattern starts at parameter byte 4, so each group of four bytes must begin with
            // 0x12 and end with 0x78.
            for (std::size_t i = 0; i < back.size(); i += 4) {
                ASSERT_EQ(back[i], c.parameters[4]) << c.name << " at " << i;
                ASSERT_EQ(back[i + 3], c.parameters[7]) << c.name << " at " << i;
            }
            break;
        // A crypto erase leaves unpredictable data, so it can be checked just for being neither
        // the old pattern nor zeroes.
        case Expect::Noise:
            EXPECT_NE(back, std::vector<UCHAR>(kChunk, 0)) << c.name;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, ScsiSanitizeEndToEndTest,
                         ::testing::Values(SanitizeCase { "overwrite",
                                                          0x01,
                                                          { 0x01, 0x00, 0x00, 0x04, 0x12, 0x34, 0x56, 0x78 },
                                                          Expect::Pattern },
                                           SanitizeCase { "block", 0x02, {}, Expect::Zeroes },
                                           SanitizeCase { "crypto", 0x03, {}, Expect::Noise }),
                         [](const ::testing::TestParamInfo<SanitizeCase>& info) {
                             // The name becomes part of the test name, so it must be unique and
                             // made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(ScsiEndToEndTest, FormatUnitInTheBackgroundZeroesTheMedium)
{
    WriteSecret();
    std::vector<UCHAR> header { 0x00, 0xB2, 0x00, 0x00 }; // FOV, DCRT, STPF, IMMED
    // Byte 1, 0x18, announces a parameter list. The four-byte header is that list, with a defect
    // list length of zero.
    const ScsiResult started = Send(drive, { 0x04, 0x18, 0, 0, 0, 0 }, SCSI_IOCTL_DATA_OUT, &header);
    ASSERT_TRUE(started.called) << GetLastError();
    ASSERT_EQ(started.status, 0);
    bool sawProgress = false;
    const auto last = WaitUntilReady(drive, 0x04, sawProgress);
    EXPECT_EQ(last[2] & 0x0F, 0);
    for (qint64 offset : { qint64(0), kDriveBytes / 2, kDriveBytes - kChunk })
        EXPECT_EQ(ReadBack(offset), std::vector<UCHAR>(kChunk, 0));
}

TEST_F(ScsiEndToEndTest, ReadCapacityFollowsModeSelect)
{
    std::vector<UCHAR> list(12, 0);
    // Four header bytes are followed by one block descriptor of eight bytes: the block count in
    // bytes 4 to 7 and the block length in 9 to 11, both high byte first. 8192 puts 0x20 in byte
    // 6.
    list[3] = 8;
    const DWORD blocks = 8192;
    list[4] = static_cast<UCHAR>(blocks >> 24);
    list[5] = static_cast<UCHAR>(blocks >> 16);
    list[6] = static_cast<UCHAR>(blocks >> 8);
    list[7] = static_cast<UCHAR>(blocks);
    list[10] = 0x02; // 512-byte blocks
    ASSERT_EQ(Send(drive, { 0x15, 0x11, 0, 0, 12, 0 }, SCSI_IOCTL_DATA_OUT, &list).status, 0);
    std::vector<UCHAR> capacity(8);
    ASSERT_EQ(Send(drive, { 0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, SCSI_IOCTL_DATA_IN, &capacity).status, 0);
    // READ CAPACITY reports the last block address and not the count, so 8192 blocks read as 8191.
    EXPECT_EQ(capacity[2] << 8 | capacity[3], 8191);
    DISK_GEOMETRY_EX geometry {};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof(geometry),
                                &returned, nullptr));
    EXPECT_EQ(geometry.DiskSize.QuadPart, 8192 * 512);
    std::vector<UCHAR> out(512);
    OVERLAPPED at {};
    // The first byte after the new end, 4194304.
    at.Offset = 8192 * 512;
    DWORD done = 0;
    EXPECT_FALSE(ReadFile(drive, out.data(), 512, &done, &at)) << "beyond the new capacity";
}
