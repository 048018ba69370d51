#pragma once

#include "Reporting/DestinationInfo.h"
#include "Reporting/FileInfo.h"
#include "common/Options.h"
#include "datastructs/ErrorCode.h"
#include "datastructs/Report.h"

#include <QList>
#include <QMetaType>

#include <cstdint>
#include <string>

namespace Reporting {

// One report in the making: its content, the options it was built under, the files made
// from it and where they go. Copies share the report's jobs (and so the results device
// operations write into them), but each copy has its own files and destinations.
class ReportingOperation {
public:
    ReportingOperation() = default;
    // A new report of the current hardware inventory. With a job, the job has the given
    // action; with an operation too, the job holds one operation typed by that action.
    ReportingOperation(const Options& options, bool withJob, std::int32_t jobAction, bool withOperation);

    // No operation of any job is still in progress.
    bool IsComplete() const;

    // Upper-case, no braces; also the report's Uuid.
    std::string uuid;
    Options options;
    Common::DataStructs::ErrorCode state = Common::DataStructs::ErrorCode::Unknown;
    Common::DataStructs::Report report;
    QList<FileInfo> files;
    QList<DestinationInfo> destinations;
};

} // namespace Reporting

Q_DECLARE_METATYPE(Reporting::ReportingOperation)
