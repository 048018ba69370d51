#pragma once

#include "datastructs/StorageDevice.h"

#include <algorithm>
#include <cstdint>

// The first notification of the record with the code, or null; tests read its texts and type.
inline const Common::DataStructs::DeviceNotification* FindNotification(const Common::DataStructs::StorageDevice& record,
                                                                       std::int32_t code)
{
    const auto found = std::find_if(record.Notifications.begin(), record.Notifications.end(),
                                    [code](const Common::DataStructs::DeviceNotification& n) {
                                        return n.Id == code;
                                    });
    return found == record.Notifications.end() ? nullptr : &*found;
}
