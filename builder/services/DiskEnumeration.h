#pragma once

#include "builder/services/DiskInfo.h"

#include <QList>

// This computer's disks with a medium, their partitions in layout order and the volumes
// found on them. Never fails as a whole: a disk or volume that cannot be read is left
// out or left without volume data, with a log line each. Callable from any thread.
QList<DiskInfo> enumerateDisks();
