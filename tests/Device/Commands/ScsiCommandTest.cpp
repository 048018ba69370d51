#include "Device/Commands/ScsiCommand.h"

#include <gtest/gtest.h>

TEST(ScsiCommandTest, DataSettersNeedABufferAndALength)
{
    std::uint8_t buffer[512] = {};
    struct Case {
        const char* name;
        bool in;
        void* data;
        std::uint32_t length;
        std::uint16_t flags;
    };
    const Case cases[] = {
        { "data in", true, buffer, 512, Scsi::Command::FlagDataIn },
        { "data out", false, buffer, 512, Scsi::Command::FlagDataOut },
        { "no length", true, buffer, 0, 0 },
        { "no buffer", false, nullptr, 512, 0 },
    };
    for (const Case& c : cases) {
        Scsi::Command command;
        if (c.in)
            command.SetDataIn(c.data, c.length);
        else
            command.SetDataOut(c.data, c.length);
        EXPECT_EQ(command.flags, c.flags) << c.name;
        EXPECT_EQ(command.dataLength, c.flags ? c.length : 0u) << c.name;
        EXPECT_EQ(command.data, c.flags ? c.data : nullptr) << c.name;
    }
}

TEST(ScsiCommandTest, DefaultsAsCallersExpectThem)
{
    const Scsi::Command command;
    EXPECT_EQ(command.timeout, 5000u);
    EXPECT_EQ(command.senseLength, 64);
    for (std::uint8_t byte : command.sense)
        EXPECT_EQ(byte, 0);
}
