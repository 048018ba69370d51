#include "eraser/UsageStatistics.h"

#include "common/Options.h"
#include "common/Options/FirmwareMethodOptions.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/String.h"
#include "common/Utils/System.h"
#include "datastructs/Enumerations.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

#include <array>
#include <utility>

namespace UsageStatistics {

namespace Name = Common::OptionNames;
using Category = StatisticMessage::Category;

namespace {

QString BoolText(bool value)
{
    return QString::fromStdString(Common::Utils::String::BoolToString(value));
}

StatisticMessage Config(const char* option, const QString& label)
{
    return StatisticMessage(Category::Configuration, QString::fromLatin1(option), label, false);
}

StatisticMessage ConfigBool(const Options& options, const char* option)
{
    return Config(option, BoolText(options.GetBool(option)));
}

StatisticMessage ConfigText(const Options& options, const char* option)
{
    return Config(option, QString::fromStdString(options.GetString(option)));
}

StatisticMessage ConfigStandard(const Options& options, const char* option)
{
    return Config(option, options.GetErasureStandard(option).GetKey());
}

} // namespace

SystemFacts CurrentSystemFacts()
{
    SystemFacts facts;
    facts.osVersion = QSysInfo::prettyProductName();
    facts.osArchitecture = QSysInfo::currentCpuArchitecture();
    facts.liveEnvironment = Common::Utils::System::IsWinPE();
    facts.buildArchitecture = QSysInfo::buildCpuArchitecture();
    facts.resolution = QStringLiteral("unknown");
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            facts.resolution = QStringLiteral("%1x%2x%3")
                                   .arg(screen->size().width())
                                   .arg(screen->size().height())
                                   .arg(screen->depth());
        }
    }
    return facts;
}

QList<StatisticMessage> SystemDescription(const Options& options, const SystemFacts& facts)
{
    QList<StatisticMessage> list;
    list.append(StatisticMessage(Category::Os, QStringLiteral("version"), facts.osVersion, false));
    list.append(StatisticMessage(Category::Os, QStringLiteral("architecture"), facts.osArchitecture, false));
    list.append(
        StatisticMessage(Category::Os, QStringLiteral("live_environment"), BoolText(facts.liveEnvironment), false));
    list.append(StatisticMessage(Category::Os, QStringLiteral("resolution"), facts.resolution, false));
    list.append(
        StatisticMessage(Category::Product, QStringLiteral("edition"), QStringLiteral("Ledgemoor Edition"), false));
    list.append(
        StatisticMessage(Category::Product, QStringLiteral("version"), QStringLiteral(QM_PRODUCT_VERSION), false));
    list.append(StatisticMessage(Category::Product, QStringLiteral("architecture"), facts.buildArchitecture, false));

    const Common::OperatingMode mode = Common::OperatingModeOf(options);
    list.append(Config(Name::OperatingMode, QString::fromStdString(options.GetString(Name::OperatingMode)).toLower()));
    if (mode == Common::OperatingMode::Zkp) {
        list.append(Config("workflow_source",
                           options.IsSet(Name::ZkpWorkflow) ? QStringLiteral("online") : QStringLiteral("local")));
    } else if (mode == Common::OperatingMode::Auto) {
        list.append(ConfigText(options, Name::Workflow));
    }
    list.append(ConfigBool(options, Name::Console));
    list.append(Config(Name::WsProgress, BoolText(options.IsSet(Name::WsProgress))));
    list.append(ConfigBool(options, Name::RaidSkip));
    if (!options.GetBool(Name::RaidSkip)) {
        list.append(ConfigBool(options, Name::RaidAuto));
        list.append(ConfigBool(options, Name::RaidSetToRaidMode));
    }
    return list;
}

StatisticMessage DeviceSpecificConfiguration()
{
    return StatisticMessage(Category::FeatureUsage, QStringLiteral("device_specific_configuration"),
                            QStringLiteral("true"), true);
}

QList<StatisticMessage> ErasureStart(const Options& options)
{
    QList<StatisticMessage> list;
    list.append(ConfigStandard(options, Name::ErasureStandard));
    if (options.IsSet(Name::ErasureStandardChoices)) {
        list.append(ConfigText(options, Name::ErasureStandardChoices));
    }
    list.append(
        Config(Name::ErasureVerificationPercent, QString::number(options.GetInt(Name::ErasureVerificationPercent))));
    list.append(ConfigBool(options, Name::EnableJobPerDrive));
    if (options.GetBool(Name::EnableJobPerDrive)) {
        for (const char* option : { Name::ErasureStandardNvme, Name::ErasureStandardSsd, Name::ErasureStandardSshd }) {
            list.append(ConfigStandard(options, option));
        }
    }
    for (const char* option : Name::FirmwareMethods) {
        list.append(ConfigBool(options, option));
    }
    list.append(ConfigBool(options, Name::UseTrim));
    for (const char* option : { Name::NistRequiredNistMethod, Name::IeeeRequiredIeeeMethod, Name::TpmAction }) {
        list.append(ConfigText(options, option));
    }
    return list;
}

QList<StatisticMessage> ReimagingStart(const Options& options)
{
    QList<StatisticMessage> list;
    list.append(StatisticMessage(Category::FeatureUsage, QStringLiteral("reimaging"), QStringLiteral("true"), true));
    list.append(ConfigBool(options, Name::TovInstallDpk));
    list.append(ConfigBool(options, Name::TovUseCitizenshipLicense));
    // Only whether a business id is given; the id itself never leaves the machine.
    list.append(Config(Name::TovMscBusinessId, BoolText(!options.GetString(Name::TovMscBusinessId).empty())));
    return list;
}

QList<StatisticMessage> SelfTestStart(std::int32_t selfTestType, const Options& options)
{
    QList<StatisticMessage> list;
    list.append(StatisticMessage(Category::FeatureUsage, QStringLiteral("self_test"), QStringLiteral("true"), true));
    list.append(
        Config("self_test_type", QString::fromStdString(Common::DataStructs::SelfTestTypeToString(selfTestType))));
    list.append(ConfigBool(options, Name::EnableSmartTestCaptiveMode));
    return list;
}

StatisticMessage UserFields()
{
    return StatisticMessage(Category::FeatureUsage, QStringLiteral("custom_fields"), QStringLiteral("true"), true);
}

std::optional<StatisticMessage> OperationEnd(std::int32_t operationType, std::int32_t result)
{
    using Common::DataStructs::OperationType;
    const char* action = nullptr;
    switch (static_cast<OperationType>(operationType)) {
    case OperationType::Wipe:
        action = "erasure_result";
        break;
    case OperationType::Verify:
        action = "verification_result";
        break;
    case OperationType::SelfTest:
        action = "self_test_result";
        break;
    case OperationType::Reimage:
        action = "reimaging_result";
        break;
    case OperationType::Capture:
        action = "capture_result";
        break;
    default:
        return std::nullopt;
    }
    return StatisticMessage(Category::Operation, QString::fromLatin1(action),
                            QString::fromStdString(Common::DataStructs::ActionStateToString(result)), false);
}

QList<StatisticMessage> ReportSaving(const Options& options)
{
    QList<StatisticMessage> list;
    list.append(Config("report_to_cmc", BoolText(options.IsManagementConsoleConfigured())));
    list.append(Config("report_to_network_share", BoolText(options.IsNetworkShareConfigured())));
    list.append(Config("report_to_removable", BoolText(options.ReportToRemovable())));
    list.append(ConfigText(options, Name::ReportFileTypes));
    return list;
}

QList<StatisticMessage> ConsoleReportSaving()
{
    return { Config("report_to_cmc", QStringLiteral("true")), Config(Name::ReportFileTypes, QStringLiteral("x")) };
}

StatisticMessage ReportingSuccess(bool success)
{
    return StatisticMessage(Category::Operation, QStringLiteral("reporting_success"), BoolText(success), false);
}

QString TestResultLabel(std::int32_t result)
{
    static constexpr std::array<const char*, 5> kLabels
        = { "Pass", "Fail", "Skipped", "Not Performed", "Not Supported" };
    if (result < 0 || result >= static_cast<std::int32_t>(kLabels.size())) {
        return {};
    }
    return QString::fromLatin1(kLabels[static_cast<std::size_t>(result)]);
}

QString TestKey(std::int32_t testId)
{
    static const std::pair<std::int32_t, const char*> kKeys[] = {
        { 1001, "wifi_adapter" },    { 1002, "network_adapter" },  { 1003, "bluetooth" },
        { 1004, "wifi_scan" },       { 2001, "battery_capacity" }, { 2002, "battery_discharge" },
        { 3001, "display" },         { 3003, "display_external" }, { 4001, "keyboard" },
        { 4010, "trackpad" },        { 4030, "touchbar" },         { 4040, "webcam" },
        { 4050, "pointing_device" }, { 5001, "microphone" },       { 5010, "speaker" },
        { 5020, "headphone_jack" },  { 6001, "usb_ports" },        { 9001, "cpu" },
        { 9002, "memory" },
    };
    for (const auto& [id, key] : kKeys) {
        if (id == testId) {
            return QString::fromLatin1(key);
        }
    }
    return {};
}

QList<StatisticMessage> Diagnostics(const std::vector<Common::DataStructs::TestResultInfo>& results)
{
    QList<StatisticMessage> list;
    for (const auto& result : results) {
        const QString key = TestKey(result.Id);
        if (!key.isEmpty()) {
            list.append(StatisticMessage(Category::Diagnostic, key, TestResultLabel(result.Result), true));
        }
    }
    return list;
}

} // namespace UsageStatistics
