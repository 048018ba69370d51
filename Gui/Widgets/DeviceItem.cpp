#include "Gui/Widgets/DeviceItem.h"

#include "common/Utils/String.h"
#include "common/Utils/TextJoin.h"

#include <QCoreApplication>

DeviceItem::DeviceItem(const Common::DataStructs::StorageDevice& device)
    : device_(device)
{
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

QVariant DeviceItem::data(int role) const
{
    switch (role) {
    case Qt::ToolTipRole:
        return Common::Utils::String::QJoinPresent(
            { QString::fromStdString(device_.Manufacturer), QString::fromStdString(device_.Model) },
            QStringLiteral(", "));
    case UuidRole:
        return QString::fromStdString(device_.UUID);
    case SlotRole:
        return QString::fromStdString(device_.Slot);
    case SerialRole:
        return QString::fromStdString(device_.Serial);
    case ModelRole:
        return QString::fromStdString(device_.Model);
    case ManufacturerRole:
        return QString::fromStdString(device_.Manufacturer);
    case SizeRole:
        return QString::fromStdString(Common::Utils::String::FormatByteSize(device_.Size));
    case TransportRole:
        return TransportName(device_.Transport);
    default:
        return QStandardItem::data(role);
    }
}

void DeviceItem::SetStorageDevice(const Common::DataStructs::StorageDevice& device)
{
    device_ = device;
    emitDataChanged();
}

QString DeviceItem::TransportName(int transport)
{
    static const char* const names[]
        = { "Undetermined", "SAS", "SATA", "Fibre Channel", "NVMe", "MMC", "USB", "iSCSI", "FusionIO", "RAID", "UFS" };
    if (transport < 0 || transport >= static_cast<int>(std::size(names))) {
        return {};
    }
    return QCoreApplication::translate("DeviceItem", names[transport]);
}
