#include "Device/Commands/NvmeCommand.h"

#include <gtest/gtest.h>

TEST(NvmeCommandTest, DirectionAndKindComeFromTheCode)
{
    struct Case {
        std::uint16_t code;
        std::uint8_t direction;
        bool admin;
    };
    const Case cases[] = {
        { Nvme::Command::GetLogPage, Nvme::Command::FromDevice, true },
        { Nvme::Command::Identify, Nvme::Command::FromDevice, true },
        { Nvme::Command::GetFeatures, Nvme::Command::FromDevice, true },
        { Nvme::Command::DeviceSelfTest, Nvme::Command::NoData, true },
        { Nvme::Command::FormatNvm, Nvme::Command::NoData, true },
        { Nvme::Command::SecuritySend, Nvme::Command::ToDevice, true },
        { Nvme::Command::SecurityReceive, Nvme::Command::FromDevice, true },
        { Nvme::Command::Sanitize, Nvme::Command::NoData, true },
        { Nvme::Command::DatasetManagement, Nvme::Command::ToDevice, false },
    };
    for (const Case& c : cases) {
        Nvme::Command command;
        command.code = c.code;
        EXPECT_EQ(command.GetDirection(), c.direction) << std::hex << c.code;
        EXPECT_EQ(command.IsAdmin(), c.admin) << std::hex << c.code;
        EXPECT_EQ(command.Opcode(), c.code & 0xFF) << std::hex << c.code;
    }
}
