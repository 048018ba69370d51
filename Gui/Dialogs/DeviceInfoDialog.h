#pragma once

#include "Device/IDevice.h"
#include "Gui/Dialogs/ModalDialog.h"

#include <cstdint>
#include <string>

class QTabWidget;
class TableWidget;

// What the device record knows about one drive: identity and geometry, the SMART
// attributes read before erasure and a long table of properties. Display only; a
// snapshot of the record when the dialog was built.
class DeviceInfoDialog : public ModalDialog {
public:
    DeviceInfoDialog(const device_ptr_t& device, QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return tabs_; }
    TableWidget* SmartTable() const { return smartTable_; }
    TableWidget* PropertiesTable() const { return propertiesTable_; }

    // The fixed texts of the record's enumerations; empty for other values.
    static QString MediaTypeText(std::int32_t mediaType);
    static QString ZoneTypeText(std::int32_t zoneType);
    static QString TrimTypeText(std::int32_t trimType);

private:
    void AddTextProperty(const QString& name, const std::string& value);
    void AddNumberProperty(const QString& name, std::uint64_t value);
    void AddYesNoProperty(const QString& name, bool value);
    void AddRow(const QString& name, const QString& value);

    QTabWidget* tabs_ = nullptr;
    TableWidget* smartTable_ = nullptr;
    TableWidget* propertiesTable_ = nullptr;
};
