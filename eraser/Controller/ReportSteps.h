#pragma once

#include "Reporting/DestinationInfo.h"
#include "Reporting/DestinationType.h"
#include "Reporting/ReportingOperation.h"
#include "common/Options.h"
#include "datastructs/Job.h"
#include "datastructs/StatusMessage.h"

#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <exception>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcController)

namespace Common::Hardware {
class HardwareInfo;
}

// The steps that the report desk and the report delivery share.
namespace ReportSteps {

// Generators and destinations may throw (device, crypto and file errors): on a pool task
// that would end the program, so a throw becomes the step's failure text.
template <class F>
bool Guarded(const char* what, F&& work, std::string& failure)
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    qCWarning(lcController).noquote() << what << "failed:" << QString::fromStdString(failure);
    return false;
}

// A typed value of the store, or absent when unset or of another type.
template <class T>
T StoredValue(const Options& given, const char* name, T absent)
{
    const auto store = given.GetStore();
    const auto found = store.find(name);
    if (found == store.end() || found->second.empty()) {
        return absent;
    }
    if (const auto* value = boost::any_cast<T>(&found->second.value())) {
        return *value;
    }
    return absent;
}

// A new report whose hardware section is the inventory the Controller keeps its drives in
// (the process-wide one in the program), so that it lists the drives it reports on.
Reporting::ReportingOperation NewReport(const Common::Hardware::HardwareInfo& inventory, const Options& given,
                                        bool withJob, Common::DataStructs::JobAction jobAction, bool withOperation);

// A report begun before the inventory's first gathering had ended (an erasure started as
// soon as its drives showed) holds no computer: it takes the inventory's computer and its
// parts as they are now, keeping its own drive list. A gathered snapshot stays as it is.
void CompleteHardware(Common::DataStructs::Hardware& snapshot, const Common::Hardware::HardwareInfo& inventory);

bool HasFailure(const Common::DataStructs::StatusMessageList& results);

Reporting::DestinationInfo NewDestination(Reporting::DestinationType type, const QString& target = {},
                                          const QString& removableTarget = {});

} // namespace ReportSteps
