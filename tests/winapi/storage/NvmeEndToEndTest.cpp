/*
 * Erases an emulated NVMe drive with Format NVM and Sanitize commands and checks what is left on
 * the medium. The fixture configures a single drive and opens it as PhysicalDrive0, and the
 * helpers share that handle. An erase case writes a known secret at three places, sends one admin
 * command, polls the matching progress report until it says finished, and reads the three places
 * back. Polling has to come before the final reads, because the command can return while the erase
 * is still running. A separate test checks that a refused format reports its NVMe status and that
 * the controller still answers afterwards.
 */
#include "StorageTestDrives.h"

#include "StorageTestSupport.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/WinIoCtl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

// An emulated NVMe SSD driven through the raw Windows calls only: Format NVM and Sanitize
// through IOCTL_STORAGE_PROTOCOL_COMMAND, progress from the protocol-specific storage
// queries (Identify Namespace FPI, sanitize status log), the medium read back.
namespace {

using StorageTestSupport::kChunk;
using StorageTestSupport::kDriveBytes;
// The 80 bytes in front of the NVMe command plus the 64-byte command itself give 144.
constexpr DWORD kCommandData = 144;

// In NVMe, bit 2 of FNA (value 4) reports cryptographic erase support, which the format case with
// 2 << 9 asks for.
QJsonObject NvmeEntry()
{
    return QJsonObject {
        { "number", 0 },
        { "personality", "nvme" },
        { "bus", "nvme" },
        { "model", "E2E NVMe SSD" },
        { "serial", "NVME2E01" },
        { "firmware", "E2E1" },
        { "sizeBytes", kDriveBytes },
        { "capabilities",
          QJsonObject {
              { "sanitize",
                QJsonObject { { "crypto", true }, { "block", true }, { "overwrite", true }, { "seconds", 20 } } } } },
        { "nvme", QJsonObject { { "fna", 4 }, { "formatSeconds", 20 } } },
        { "parentId", "PCI\\VEN_1D0F&DEV_0001&SUBSYS_00000000&REV_00\\4&1&0&0010" },
    };
}

// Widens each byte before shifting, so that a top byte of 0x80 or more is not shifted into the
// sign bit of an int. The bytes EF BE AD DE give 0xDEADBEEF.
std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

class NvmeEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDrives(machine, QJsonArray { NvmeEntry() }, 400.0);
        drive = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
        ASSERT_NE(drive, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, and then the handle may
        // never have been opened.
        if (drive != INVALID_HANDLE_VALUE)
            CloseHandle(drive);
    }

    // One admin command; returns ReturnStatus and the NVMe status from ErrorCode.
    DWORD AdminCommand(std::uint8_t opcode, DWORD nsid, DWORD cdw10, DWORD cdw11, DWORD& nvmeStatus)
    {
        std::vector<std::uint8_t> buffer(kCommandData, 0);
        auto* command = reinterpret_cast<STORAGE_PROTOCOL_COMMAND*>(buffer.data());
        command->Version = STORAGE_PROTOCOL_STRUCTURE_VERSION;
        command->Length = sizeof(STORAGE_PROTOCOL_COMMAND);
        command->ProtocolType = ProtocolTypeNvme;
        command->Flags = STORAGE_PROTOCOL_COMMAND_FLAG_ADAPTER_REQUEST;
        command->CommandLength = STORAGE_PROTOCOL_COMMAND_LENGTH_NVME;
        command->TimeOutValue = 60;
        command->CommandSpecific = STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND;
        // The command starts at byte 80 of the buffer. Within it the opcode is byte 0, the
        // namespace ID starts at byte 4, CDW10 at byte 40 and CDW11 at byte 44.
        buffer[80] = opcode;
        std::memcpy(buffer.data() + 80 + 4, &nsid, 4);
        std::memcpy(buffer.data() + 80 + 40, &cdw10, 4);
        std::memcpy(buffer.data() + 80 + 44, &cdw11, 4);
        DWORD returned = 0;
        // A refused NVMe command still has to make this call succeed; the refusal shows only in
        // ReturnStatus and ErrorCode. The same buffer serves as input and output, so both are read
        // through the pointer set up above.
        EXPECT_TRUE(DeviceIoControl(drive, IOCTL_STORAGE_PROTOCOL_COMMAND, buffer.data(), kCommandData, buffer.data(),
                                    kCommandData, &returned, nullptr))
            << GetLastError();
        nvmeStatus = command->ErrorCode;
        return command->ReturnStatus;
    }

    // A protocol-specific query; the data lands 48 bytes into the answer.
    std::vector<std::uint8_t> Query(DWORD dataType, DWORD value, DWORD sub, DWORD length)
    {
        std::vector<std::uint8_t> buffer(48 + length, 0);
        auto* query = reinterpret_cast<STORAGE_PROPERTY_QUERY*>(buffer.data());
        query->PropertyId = StorageDeviceProtocolSpecificProperty;
        query->QueryType = PropertyStandardQuery;
        auto* specific = reinterpret_cast<STORAGE_PROTOCOL_SPECIFIC_DATA*>(buffer.data() + 8);
        specific->ProtocolType = ProtocolTypeNvme;
        specific->DataType = dataType;
        specific->ProtocolDataRequestValue = value;
        specific->ProtocolDataRequestSubValue = sub;
        // Counted from the start of the protocol-specific block, not of the buffer: 8 bytes of
        // query header plus this 40-byte block give the 48 used below.
        specific->ProtocolDataOffset = sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA);
        specific->ProtocolDataLength = length;
        DWORD returned = 0;
        EXPECT_TRUE(DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), buffer.data(), static_cast<DWORD>(buffer.size()),
                                    &returned, nullptr))
            << GetLastError();
        return std::vector<std::uint8_t>(buffer.begin() + 48, buffer.end());
    }

    void WriteSecret()
    {
        // The bytes vary (0x3C, 0x21, ...), so the secret can be mistaken neither for zeroes nor
        // for a repeated four-byte overwrite pattern.
        secret.assign(kChunk, 0);
        for (std::size_t i = 0; i < secret.size(); ++i)
            secret[i] = static_cast<std::uint8_t>(0x3C ^ (i * 29));
        // Start, middle and last chunk, so an erase that covers only part of the drive shows up.
        // Only the low half of the offset is filled in, so the offsets must stay below 4 GiB.
        for (qint64 offset : { qint64(0), kDriveBytes / 2, kDriveBytes - kChunk }) {
            OVERLAPPED at {};
            at.Offset = static_cast<DWORD>(offset);
            DWORD done = 0;
            ASSERT_TRUE(WriteFile(drive, secret.data(), kChunk, &done, &at)) << GetLastError();
        }
    }
    std::vector<std::uint8_t> ReadBack(qint64 offset)
    {
        // Prefilled with 0xEE, so a read that delivers nothing cannot pass for an erased, zeroed
        // chunk.
        std::vector<std::uint8_t> out(kChunk, 0xEE);
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD done = 0;
        EXPECT_TRUE(ReadFile(drive, out.data(), kChunk, &done, &at)) << GetLastError();
        return out;
    }

    TestMachine machine;
    HANDLE drive = INVALID_HANDLE_VALUE;
    std::vector<std::uint8_t> secret;
};

using StorageTestSupport::Expect;

struct EraseCase {
    const char* name;
    std::uint8_t opcode;
    DWORD nsid;
    DWORD cdw10;
    // For the overwrite case this is also the pattern expected on the medium.
    DWORD cdw11;
    Expect expect;
};

class NvmeEraseEndToEndTest : public NvmeEndToEndTest, public ::testing::WithParamInterface<EraseCase> {};

} // namespace

TEST_P(NvmeEraseEndToEndTest, ErasesTheMediumAsTheCommandPromises)
{
    const EraseCase& c = GetParam();
    WriteSecret();
    DWORD status = 0;
    ASSERT_EQ(AdminCommand(c.opcode, c.nsid, c.cdw10, c.cdw11, status), STORAGE_PROTOCOL_STATUS_SUCCESS) << status;
    EXPECT_EQ(status, 0u);

    // Host reads are kept away while it runs.
    std::vector<std::uint8_t> block(512);
    OVERLAPPED at {};
    DWORD done = 0;
    // The result is kept instead of asserted, because a fast erase may already be over by now.
    // Only a failed read obliges the polling below to have seen the command running.
    const bool readDuring = ReadFile(drive, block.data(), 512, &done, &at);

    const bool format = c.opcode == 0x80;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool finished = false;
    bool sawRunning = false;
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        if (format) {
            // Byte 32 of Identify Namespace is FPI: bit 7 says the indicator is supported, the low
            // seven bits give the percentage still to format. 0x80 therefore means finished, and
            // 0xB2 would mean 50 percent left.
            const auto ns = Query(NVMeDataTypeIdentify, 0, 1, 4096);
            EXPECT_EQ(ns[32] & 0x80, 0x80) << "FPI supported";
            sawRunning = sawRunning || (ns[32] & 0x7F) != 0;
            finished = (ns[32] & 0x7F) == 0;
        } else {
            // The low three bits of byte 2 in the sanitize status log hold the state: 1 is
            // completed, 2 in progress, 3 failed. A failure is recorded but does not end the loop;
            // the deadline does.
            const auto log = Query(NVMeDataTypeLogPage, 0x81, 0, 512);
            const int state = log[2] & 0x07;
            sawRunning = sawRunning || state == 2;
            EXPECT_NE(state, 3) << "sanitize failed";
            finished = state == 1;
        }
    }
    ASSERT_TRUE(finished) << c.name;
    if (!readDuring) {
        EXPECT_TRUE(sawRunning);
    }

    for (qint64 offset : { qint64(0), kDriveBytes / 2, kDriveBytes - kChunk }) {
        const auto back = ReadBack(offset);
        EXPECT_NE(back, secret) << c.name;
        switch (c.expect) {
        case Expect::Zeroes:
            EXPECT_EQ(back, std::vector<std::uint8_t>(kChunk, 0)) << c.name;
            break;
        case Expect::Pattern:
            // Compares whole 32-bit words, so a pattern laid down with the wrong byte order or
            // alignment fails as well.
            for (std::size_t i = 0; i < back.size(); i += 4)
                ASSERT_EQ(Le32(back.data() + i), c.cdw11) << c.name << " at " << i;
            break;
        // A crypto erase changes the key and leaves no defined content, so the data need only
        // differ from both the secret and zeroes.
        case Expect::Noise:
            EXPECT_NE(back, std::vector<std::uint8_t>(kChunk, 0)) << c.name;
            break;
        }
    }
}

// Format takes its erase setting from CDW10 bits 9 to 11: 1 << 9 erases user data, 2 << 9 erases
// cryptographically. Sanitize takes its action from the low three bits: 2 block erase, 3
// overwrite, 4 crypto erase. Bits 4 to 7 count overwrite passes, so 3 | 1 << 4 is 0x13, one pass.
INSTANTIATE_TEST_SUITE_P(Commands, NvmeEraseEndToEndTest,
                         ::testing::Values(EraseCase { "FormatUserDataErase", 0x80, 1, 1 << 9, 0, Expect::Zeroes },
                                           EraseCase { "FormatCryptographicErase", 0x80, 1, 2 << 9, 0, Expect::Noise },
                                           EraseCase { "SanitizeBlockErase", 0x84, 0, 2, 0, Expect::Zeroes },
                                           EraseCase { "SanitizeOverwrite", 0x84, 0, 3 | 1 << 4, 0xDEADBEEF,
                                                       Expect::Pattern },
                                           EraseCase { "SanitizeCryptoErase", 0x84, 0, 4, 0, Expect::Noise }),
                         [](const ::testing::TestParamInfo<EraseCase>& info) {
                             // GoogleTest accepts only unique names of letters, digits and
                             // underscores here, which limits what a case may be called.
                             return std::string(info.param.name);
                         });

TEST_F(NvmeEndToEndTest, RefusedFormatAnswersTheNvmeStatus)
{
    DWORD status = 0;
    // Erase setting 3 is reserved in NVMe, so the drive has to turn the command down.
    EXPECT_EQ(AdminCommand(0x80, 1, 3 << 9, 0, status), STORAGE_PROTOCOL_STATUS_ERROR);
    // ErrorCode carries the status one bit to the left: the code in bits 1 to 8, its type in bits
    // 9 to 11, do-not-retry in bit 15. 0x8004 would give code 2, type 0 and the retry bit set.
    EXPECT_EQ((status >> 1) & 0xFF, 0x02u) << "invalid field";
    EXPECT_EQ((status >> 9) & 0x7, 0u);
    EXPECT_TRUE(status & 0x8000) << "do not retry";
    // The model number starts at byte 24 of Identify Controller and is 40 bytes long with padding,
    // so only the 12 characters of the configured name are compared.
    const auto controller = Query(NVMeDataTypeIdentify, 1, 0, 4096);
    EXPECT_EQ(std::string(controller.begin() + 24, controller.begin() + 36), "E2E NVMe SSD");
}
