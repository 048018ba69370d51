#pragma once

#include "datastructs/StorageDevice.h"

#include <QStandardItem>
#include <QString>

// One drive of the device list: its record, shown through the roles below.
class DeviceItem : public QStandardItem {
public:
    enum Role {
        UuidRole = Qt::UserRole,
        SlotRole,
        SerialRole,
        ModelRole,
        ManufacturerRole,
        SizeRole,
        TransportRole,
    };

    explicit DeviceItem(const Common::DataStructs::StorageDevice& device);

    QVariant data(int role = Qt::UserRole + 1) const override;
    const Common::DataStructs::StorageDevice& GetStorageDevice() const { return device_; }
    void SetStorageDevice(const Common::DataStructs::StorageDevice& device);

    // Empty for a value outside the known transports.
    static QString TransportName(int transport);

private:
    Common::DataStructs::StorageDevice device_;
};
