#include "eraser/Controller/FrontEndRules.h"

#include "common/Options.h"
#include "common/Options/OptionsLoader.h"
#include "datastructs/ProgressStates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Common::DataStructs::CommandSet;

Options Parsed(const std::vector<std::string>& tokens)
{
    Options options;
    EXPECT_TRUE(OptionsLoader::Parse(options, tokens, true));
    return options;
}

TEST(FrontEndRulesTest, TheDiskOptionPreselectsEveryDriveOrExactlyTheListedPaths)
{
    struct Case {
        std::vector<std::string> tokens;
        std::string path;
        bool preselected;
    };
    const std::string first = "\\\\.\\PhysicalDrive1";
    const std::string second = "\\\\.\\PhysicalDrive2";
    const Case cases[] = {
        { {}, first, true },
        { { "--disk=all" }, first, true },
        { { "--disk=-1" }, first, true },
        { { "--disk=" + first }, first, true },
        { { "--disk=" + first }, second, false },
        { { "--disk=" + first + "," + second }, second, true },
        // Exact paths only: neither a prefix nor another case of the same name selects.
        { { "--disk=\\\\.\\PhysicalDrive" }, first, false },
        { { "--disk=\\\\.\\physicaldrive1" }, first, false },
        { { "--disk=" + first + "0" }, first, false },
    };
    for (const Case& entry : cases) {
        const Options options = Parsed(entry.tokens);
        EXPECT_EQ(FrontEndRules::IsPreselected(options, entry.path), entry.preselected)
            << (entry.tokens.empty() ? std::string("(no disk)") : entry.tokens.front()) << " for " << entry.path;
    }
}

// What the Controller's IsDiskSelected answers for the `disk` values the console and
// option files give: the words only in lower case, the list split at commas only.
TEST(ControllerTest, DiskSelection)
{
    struct Case {
        const char* disk;
        const char* path;
        bool selected;
    };
    const Case cases[] = {
        { "all", "\\\\.\\PhysicalDrive3", true },
        { "-1", "\\\\.\\PhysicalDrive3", true },
        { "", "\\\\.\\PhysicalDrive3", true },
        { "A,B", "A", true },
        { "A,B", "B", true },
        { "A,B", "C", false },
        { "A, B", "B", false },
        { "A, B", " B", true },
        { "ALL", "\\\\.\\PhysicalDrive3", false },
        { "ALL", "ALL", true },
    };
    for (const auto& c : cases) {
        // The loader refuses an empty "--disk=", which leaves the option unset.
        const std::string disk = c.disk;
        const Options options = Parsed(disk.empty() ? std::vector<std::string> {} : std::vector { "--disk=" + disk });
        EXPECT_EQ(FrontEndRules::IsPreselected(options, c.path), c.selected) << c.disk << " / " << c.path;
    }
}

TEST(FrontEndRulesTest, ACaptiveSelfTestOfAnAtaOrScsiDriveCannotBeCancelled)
{
    struct Case {
        std::vector<std::string> tokens;
        CommandSet commandSet;
        std::uint32_t state;
        bool mayCancel;
    };
    const std::vector<std::string> captive { "--enable-smart-test-captive-mode" };
    const Case cases[] = {
        { {}, CommandSet::Ata, ProgressStates::Erase, true },
        { {}, CommandSet::Ata, ProgressStates::SmartTestShort, true },
        { { "--disable-cancel" }, CommandSet::Nvme, ProgressStates::Erase, false },
        { captive, CommandSet::Ata, ProgressStates::Erase, true },
        { captive, CommandSet::Ata, ProgressStates::SmartTest, false },
        { captive, CommandSet::Ata, ProgressStates::PostSmartTest, false },
        { captive, CommandSet::Scsi, ProgressStates::SmartTestExtended, false },
        { captive, CommandSet::Scsi, ProgressStates::SmartTestSelective, false },
        { captive, CommandSet::Ata, ProgressStates::SmartTestConveyance, false },
        // NVMe self-tests run in the background of the drive: they stay cancellable.
        { captive, CommandSet::Nvme, ProgressStates::SmartTestShort, true },
        // Gathering SMART data is no self-test.
        { captive, CommandSet::Ata, ProgressStates::SmartGather, true },
    };
    for (const Case& entry : cases) {
        const Options options = Parsed(entry.tokens);
        EXPECT_EQ(FrontEndRules::MayCancel(options, entry.commandSet, static_cast<std::int32_t>(entry.state)),
                  entry.mayCancel)
            << (entry.tokens.empty() ? std::string("(defaults)") : entry.tokens.front()) << ", command set "
            << static_cast<int>(entry.commandSet) << ", state " << entry.state;
    }
}

} // namespace
