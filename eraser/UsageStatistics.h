#pragma once

#include "datastructs/TestResultInfo.h"
#include "eraser/StatisticMessage.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class Options;

// The usage-statistics events that the Controller's paths send, one builder per event
// list, so that each path sends exactly its list.
namespace UsageStatistics {

// What the system description needs beyond the options.
struct SystemFacts {
    QString osVersion;
    QString osArchitecture;
    bool liveEnvironment = false;
    // "WxHxD", or "unknown" without a screen.
    QString resolution;
    QString buildArchitecture;
};

// The facts of this process: its system, Windows PE, its primary screen.
SystemFacts CurrentSystemFacts();

QList<StatisticMessage> SystemDescription(const Options& options, const SystemFacts& facts);

// Sent on its own before the erasure's list when devices carry their own option set.
StatisticMessage DeviceSpecificConfiguration();
QList<StatisticMessage> ErasureStart(const Options& options);
QList<StatisticMessage> ReimagingStart(const Options& options);
QList<StatisticMessage> SelfTestStart(std::int32_t selfTestType, const Options& options);
// Sent on its own before a user-field prompt.
StatisticMessage UserFields();
// Empty for an operation type that reports no end.
std::optional<StatisticMessage> OperationEnd(std::int32_t operationType, std::int32_t result);
QList<StatisticMessage> ReportSaving(const Options& options);
// The list sent when the console asks for the reports.
QList<StatisticMessage> ConsoleReportSaving();
StatisticMessage ReportingSuccess(bool success);
// One event per result whose test has a key; empty when none has.
QList<StatisticMessage> Diagnostics(const std::vector<Common::DataStructs::TestResultInfo>& results);

// "Pass", "Fail", "Skipped", "Not Performed", "Not Supported"; empty otherwise.
QString TestResultLabel(std::int32_t result);
// The key of a hardware test id; empty for an id without one.
QString TestKey(std::int32_t testId);

} // namespace UsageStatistics
