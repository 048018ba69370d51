#pragma once

#include "builder/ErrorStatus.h"
#include "builder/package/Architecture.h"

#include <QList>
#include <QString>

// Wired 802.1x in the boot image: the build computer's Wired AutoConfig and EAP host
// libraries, schemas and messages, their services in the offline SYSTEM hive, their
// service-host groups and the start-up script in the SOFTWARE hive.
class Dot1xStack {
public:
    // The first failure of a copy, a folder, the script or a hive load ends the step with
    // it; each failed value write is appended to exceptions and the step goes on.
    static ErrorStatus inject(Architecture target, const QString& mountDirectory, QList<ErrorStatus>& exceptions);
};
