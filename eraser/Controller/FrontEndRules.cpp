#include "eraser/Controller/FrontEndRules.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/String.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StorageDevice.h"

#include <QRegularExpression>
#include <limits>

namespace Name = Common::OptionNames;

namespace {

bool IsCaptiveSelfTestState(std::int32_t state)
{
    switch (static_cast<std::uint32_t>(state)) {
    case ProgressStates::SmartTest:
    case ProgressStates::PostSmartTest:
    case ProgressStates::SmartTestShort:
    case ProgressStates::SmartTestExtended:
    case ProgressStates::SmartTestConveyance:
    case ProgressStates::SmartTestSelective:
        return true;
    default:
        return false;
    }
}

} // namespace

bool FrontEndRules::IsPreselected(const Options& options, const std::string& devicePath)
{
    const std::string disk = options.GetString(Name::Disk);
    if (disk.empty() || disk == "all" || disk == "-1") {
        return true;
    }
    for (const auto& part : Common::Utils::String::Split(disk, ',')) {
        if (part == devicePath) {
            return true;
        }
    }
    return false;
}

bool FrontEndRules::MayCancel(const Options& options, Common::DataStructs::CommandSet commandSet,
                              std::int32_t progressState)
{
    if (options.GetBool(Name::DisableCancel)) {
        return false;
    }
    const bool captiveDrive
        = commandSet == Common::DataStructs::CommandSet::Ata || commandSet == Common::DataStructs::CommandSet::Scsi;
    return !(options.GetBool(Name::EnableSmartTestCaptiveMode) && captiveDrive
             && IsCaptiveSelfTestState(progressState));
}

bool FrontEndRules::ListsBefore(const Common::DataStructs::StorageDevice& a,
                                const Common::DataStructs::StorageDevice& b)
{
    if (a.DevicePath != b.DevicePath)
        return PathListsBefore(a.DevicePath, b.DevicePath);
    return a.UUID < b.UUID;
}

bool FrontEndRules::PathListsBefore(const std::string& a, const std::string& b)
{
    static const QRegularExpression numbered(QStringLiteral("^\\\\\\\\\\.\\\\PhysicalDrive([0-9]{1,9})$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto number = [](const std::string& path) {
        const auto match = numbered.match(QString::fromStdString(path));
        return match.hasMatch() ? match.captured(1).toLongLong() : std::numeric_limits<long long>::max();
    };
    const long long left = number(a);
    const long long right = number(b);
    return left != right ? left < right : a < b;
}
