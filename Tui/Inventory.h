#pragma once

#include "Device/IDevice.h"
#include "Reporting/ReportingOperation.h"
#include "Tui/ScrollingWindow.h"
#include "datastructs/Hardware.h"

#include <QObject>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tui {

class Label;
class SlimButton;
class VBoxLayout;

// The hardware inventory window: the computer's hardware as lines of text, one line per
// storage device kept current as drives come and go, and "Create Report" for an
// inventory report.
class Inventory : public QObject, public ScrollingWindow {
    Q_OBJECT

public:
    explicit Inventory(const Tk::Rect& bounds);
    ~Inventory() override;

    void handleEvent(Tk::Event& event) override;

    // Builds the text from this record (again in place when it was built before).
    void ShowHardware(const Common::DataStructs::Hardware& hardware);
    // The shown lines in order, storage lines included.
    QStringList Lines() const;
    SlimButton* CreateReportButton() const { return createReport; }

signals:
    void CreateInventory();

public slots:
    void OnHardwareInfoAvailable();
    void DeviceUpdated(device_ptr_t device);
    void DeviceRemoved(device_key_t device);
    // An inventory report arrived: Create Report takes presses again.
    void OnReportingOperationGenerated(Reporting::ReportingOperation reportInfo);

private:
    void AddLine(const QString& text);
    Label* DeviceLine(const Common::DataStructs::StorageDevice& device);
    static QString DeviceLineText(const Common::DataStructs::StorageDevice& device);
    void ClearText();
    void PlaceFooter();
    void ScreenResized();
    void Refit();

    std::unique_ptr<VBoxLayout> root;
    VBoxLayout* content = nullptr;
    VBoxLayout* storage = nullptr;
    SlimButton* createReport = nullptr;
    std::vector<Label*> textLines;
    std::map<device_key_t, Label*> deviceLines;
    // Each listed drive as its line was first made; only its size follows later records.
    std::map<device_key_t, Common::DataStructs::StorageDevice> listedDevices;
    bool shown = false;
    bool reportRequested = false;
    int footerHeight = 0;
};

} // namespace Tui
