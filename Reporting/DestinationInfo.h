#pragma once

#include "Reporting/DestinationType.h"
#include "datastructs/StatusMessage.h"

#include <QString>

namespace Reporting {

// One place a report is saved to, and what its last save said.
struct DestinationInfo {
    // Given when the entry is created; a retry names the entry by it.
    QString uuid;
    // What the user is shown as the place the report went.
    QString target;
    // Removable devices only: a device uuid, "all", or empty while still to be chosen.
    QString removableTarget;
    DestinationType type = DestinationType::Directory;
    // Replaced by each save.
    Common::DataStructs::StatusMessageList results;
};

} // namespace Reporting
