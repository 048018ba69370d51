#pragma once

#include "Reporting/FileInfo.h"
#include "datastructs/Report.h"
#include "datastructs/StatusMessage.h"

#include <QList>

namespace Reporting {

// Where one finished report's files are delivered. Every delivered file and every
// failure is one status entry the operator reads; a list without a failed entry is a
// success.
class IDestination {
public:
    virtual ~IDestination() = default;

    virtual Common::DataStructs::StatusMessageList Save(const Common::DataStructs::Report& report,
                                                        const QList<FileInfo>& files)
        = 0;
    // A destination without a test of its own answers a failure without text.
    virtual Common::DataStructs::StatusMessage Test() { return {}; }
};

} // namespace Reporting
