#pragma once

#include "Device/IDevice.h"
#include "Gui/Screens/AbstractScreen.h"
#include "datastructs/Hardware.h"
#include "datastructs/StorageDevice.h"

#include <QList>
#include <QString>

#include <map>
#include <string>

class Accordion;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The computer's hardware as collapsible sections, one per storage device following the
// drives that come and go, and the request for an inventory report.
class Inventory : public AbstractScreen {
    Q_OBJECT

public:
    explicit Inventory(QWidget* parent = nullptr);
    ~Inventory() override;

    static QString JoinManufacturerAndModel(const QString& manufacturer, const QString& model);

    // The sections in tree order, drive sections in their place once the tree is built.
    QVBoxLayout* TreeLayout() const { return treeLayout_; }
    QVBoxLayout* DriveLayout() const { return driveLayout_; }
    const QList<Accordion*>& ExpandList() const { return expandList_; }
    const std::map<std::string, Accordion*>& DriveMap() const { return driveMap_; }
    QPushButton* SaveInventoryButton() const { return saveInventory_; }
    QToolButton* ExpandAllButton() const { return expandAll_; }
    QToolButton* CollapseAllButton() const { return collapseAll_; }

    // Builds the tree from a record; OnHardwareInfoAvailable does it from the cache.
    void BuildTree(const Common::DataStructs::Hardware& hardware);

signals:
    void CreateInventory();

public slots:
    void OnHardwareInfoAvailable();
    void DeviceUpdated(device_ptr_t device);
    void DeviceRemoved(device_key_t device);
    void InventoryCompleted();

private:
    Accordion* CreateSection(const QString& title, const QString& first, const QString& second = {});
    Accordion* CreateSubSection(const QString& title, const QString& first, const QString& second = {});
    Accordion* CreateFixedSection(const QString& title, const QString& first, const QString& second = {});
    static QHBoxLayout* CreateRow(const QString& label, const QString& value, bool narrow);
    static void AddTextRow(Accordion* section, const QString& label, const std::string& value, bool narrow = false);
    static void AddCountRow(Accordion* section, const QString& label, std::uint64_t count, bool narrow = false);
    Accordion* CreateDriveSection(const Common::DataStructs::StorageDevice& device);
    void AddDrive(const std::string& uuid, const Common::DataStructs::StorageDevice& device);

    QVBoxLayout* treeLayout_ = nullptr;
    QVBoxLayout* driveLayout_ = nullptr;
    QList<Accordion*> expandList_;
    std::map<std::string, Accordion*> driveMap_;
    QPushButton* saveInventory_ = nullptr;
    QToolButton* expandAll_ = nullptr;
    QToolButton* collapseAll_ = nullptr;
    bool treeBuilt_ = false;
};
