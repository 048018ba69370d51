#pragma once

#include "datastructs/ActionDetails.h"

#include <QDebug>
#include <QString>

#include <cstdint>
#include <vector>

// The plain-text table of an executed action sequence that the operations log.
namespace ActionTable {

QString ActionTypeText(std::uint32_t type);
QString ActionStateText(Common::DataStructs::ActionState state);
QString Text(const std::vector<Common::DataStructs::ActionDetails>& actions);
QDebug Write(QDebug stream, const std::vector<Common::DataStructs::ActionDetails>& actions);

} // namespace ActionTable
