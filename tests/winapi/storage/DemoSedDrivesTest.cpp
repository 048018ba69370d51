/*
 * Looks at drives 4, 5 and 6 of the demo machine through handles to the physical drives. Most
 * questions travel as raw SCSI commands: ScsiIn wraps a command block in a pass-through request,
 * and DiscoveryFeatures uses it to read the security features, also from the NVMe drive. The bus
 * type comes from a storage property query instead. The feature codes then tell the two kinds of
 * self-encrypting drives apart.
 */
#include "StorageTestDrives.h"

#include "StorageTestSupport.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/DemoDrives.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/WinIoCtl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// The demo machine's SAS HDD, NVMe SED (Opal 2) and SAS SED (Enterprise), seen through the
// Windows calls.
namespace {

using StorageTestSupport::Sptd;

// Sends one command that reads data, with the size of the vector as the transfer length. The
// result is true only when the call itself succeeded and the drive answered with status 0, so a
// command the drive refuses counts as false too.
bool ScsiIn(HANDLE h, std::vector<UCHAR> cdb, std::vector<UCHAR>& data)
{
    Sptd request {};
    request.header.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    request.header.CdbLength = static_cast<UCHAR>(cdb.size());
    request.header.SenseInfoLength = sizeof(request.sense);
    // The sense bytes come back inside the request, behind the header, so their place is given as
    // an offset. The data goes through its own pointer.
    request.header.SenseInfoOffset = offsetof(Sptd, sense);
    request.header.DataIn = SCSI_IOCTL_DATA_IN;
    request.header.DataTransferLength = static_cast<ULONG>(data.size());
    request.header.DataBuffer = data.data();
    request.header.TimeOutValue = 10;
    std::memcpy(request.header.Cdb, cdb.data(), cdb.size());
    DWORD returned = 0;
    return DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof(request), &request, sizeof(request),
                           &returned, nullptr)
        && request.header.ScsiStatus == 0;
}

HANDLE OpenReadWrite(int number)
{
    const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

DWORD BusOf(HANDLE h)
{
    STORAGE_PROPERTY_QUERY query {};
    query.PropertyId = StorageDeviceProperty;
    std::vector<std::uint8_t> out(1000);
    DWORD returned = 0;
    EXPECT_TRUE(
        DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), out.data(), 1000, &returned, nullptr));
    return reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(out.data())->BusType;
}

// Feature codes of the Level 0 discovery read with SECURITY PROTOCOL IN.
std::vector<int> DiscoveryFeatures(HANDLE h)
{
    std::vector<UCHAR> d(2048);
    // The command asks for protocol 1 with the specific value 0x0001. The 0x80 makes the length
    // count in blocks of 512 bytes, so 4 blocks fill the 2048 bytes of the buffer.
    EXPECT_TRUE(ScsiIn(h, { 0xA2, 0x01, 0x00, 0x01, 0x80, 0, 0, 0, 0, 4, 0, 0 }, d));
    std::vector<int> codes;
    // The first four bytes give the length of what follows them, highest byte first, so 4 is added
    // to get the end.
    const std::size_t end = 4 + (std::size_t(d[0]) << 24 | std::size_t(d[1]) << 16 | std::size_t(d[2]) << 8 | d[3]);
    // Descriptors start behind a header of 48 bytes. Each has its code in two bytes and the length
    // of its body in the fourth: a body of 16 bytes moves on by 20. The walk stops at the reported
    // end or at the end of the buffer, whichever comes first.
    for (std::size_t at = 48; at + 4 <= end && at + 4 <= d.size(); at += 4 + d[at + 3])
        codes.push_back(d[at] << 8 | d[at + 1]);
    return codes;
}

bool Has(const std::vector<int>& codes, int code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

class DemoSedDrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.WriteFile(QStringLiteral("drives.json"), winapi::storage::DemoDrivesDocument().toJson());
        winapi::Machine::Reload();
    }

    TestMachine machine;
};

} // namespace

TEST_F(DemoSedDrivesTest, SasHddAnswersScsi)
{
    HANDLE h = OpenReadWrite(4);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(BusOf(h), DWORD(BusTypeSas));
    std::vector<UCHAR> inquiry(36);
    ASSERT_TRUE(ScsiIn(h, { 0x12, 0, 0, 0, 36, 0 }, inquiry));
    // In the INQUIRY data the vendor field begins at byte 8.
    EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 12), "DEMO");
    std::vector<UCHAR> b1(64);
    // The 0x01 asks for a vital product data page, here 0xB1, whose bytes 4 and 5 hold the
    // rotation rate, highest byte first: 0x27 and 0x10 make 10000.
    ASSERT_TRUE(ScsiIn(h, { 0x12, 0x01, 0xB1, 0, 64, 0 }, b1));
    EXPECT_EQ(b1[4] << 8 | b1[5], 10000) << "rpm";
    std::vector<UCHAR> security(512);
    EXPECT_FALSE(ScsiIn(h, { 0xA2, 0x00, 0, 0, 0x80, 0, 0, 0, 0, 1, 0, 0 }, security)) << "not a SED";
    CloseHandle(h);
}

TEST_F(DemoSedDrivesTest, NvmeSedIsOpal2)
{
    HANDLE h = OpenReadWrite(5);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(BusOf(h), DWORD(BusTypeNvme));
    const auto codes = DiscoveryFeatures(h);
    // 0x0203 is the feature code of Opal 2, and 0x0002 that of locking.
    EXPECT_TRUE(Has(codes, 0x0203));
    EXPECT_TRUE(Has(codes, 0x0002));
    CloseHandle(h);
}

TEST_F(DemoSedDrivesTest, SasSedIsEnterprise)
{
    HANDLE h = OpenReadWrite(6);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(BusOf(h), DWORD(BusTypeSas));
    const auto codes = DiscoveryFeatures(h);
    // 0x0100 marks an Enterprise drive. The absence of 0x0203 matters as much, since a program
    // picks its commands by these codes.
    EXPECT_TRUE(Has(codes, 0x0100));
    EXPECT_FALSE(Has(codes, 0x0203));
    CloseHandle(h);
}
