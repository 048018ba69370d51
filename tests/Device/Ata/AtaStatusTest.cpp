#include "Device/Ata/AtaStatus.h"

#include <gtest/gtest.h>

using Common::DataStructs::ErrorCode;
using namespace Ata::Status;

TEST(AtaStatusTest, Registers)
{
    const struct {
        std::uint8_t status, error;
        ErrorCode expected;
    } cases[] = {
        { 0x50, 0x00, ErrorCode::Success },
        { 0x51, 0x04, ErrorCode::CommandAborted },
        { 0x51, 0x40, ErrorCode::DeviceError },
        { 0x51, 0x01, ErrorCode::Timeout },
        { 0x51, 0x05, ErrorCode::CommandAborted },
        { 0x54, 0x00, ErrorCode::InvalidBuffer },
        { 0xD0, 0x04, ErrorCode::DeviceNotReady },
        { 0x55, 0x04, ErrorCode::InvalidBuffer },
        // A passing EXECUTE DEVICE DIAGNOSTIC leaves 01h in ERROR without ERR.
        { 0x50, 0x01, ErrorCode::Success },
        { 0x50, 0x04, ErrorCode::Success },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromRegisters(c.status, c.error), c.expected) << std::hex << int(c.status) << " " << int(c.error);
}

TEST(AtaStatusTest, SenseWantedOnlyWithReporting)
{
    EXPECT_TRUE(WantsSense(0x53, true));
    EXPECT_FALSE(WantsSense(0x53, false));
    EXPECT_FALSE(WantsSense(0x51, true));
}

TEST(AtaStatusTest, SenseData)
{
    const struct {
        std::uint64_t lba;
        ErrorCode expected;
    } cases[] = {
        { 0x052000, ErrorCode::NotSupported },
        { 0x052400, ErrorCode::InvalidParameter },
        { 0x000000, ErrorCode::Success },
        { 0x150000, ErrorCode::Success }, // bit 20: sense for a successful command
        { 0x011800, ErrorCode::DeviceError },
        { 0x031100, ErrorCode::DeviceError },
        { 0x044400, ErrorCode::DeviceError },
        { 0x020401, ErrorCode::DeviceNotReady },
        { 0x072700, ErrorCode::AccessDenied },
        { 0x0B0000, ErrorCode::CommandAborted },
        { 0x060000, ErrorCode::Unknown },
        { 0x0E0000, ErrorCode::Unknown },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromSense(DecodeSense(c.lba)), c.expected) << std::hex << c.lba;
    const Sense sense = DecodeSense(0x0B4701);
    EXPECT_EQ(sense.key, 0x0B);
    EXPECT_EQ(sense.asc, 0x47);
    EXPECT_EQ(sense.ascq, 0x01);
    EXPECT_FALSE(sense.none);
}
