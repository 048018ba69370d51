/*
 * Keeps one row widget per device key and turns the window's commands into signals for the erasure
 * and cancel requests. Reports about drives and operations come in through the slots, which find
 * the row by key and pass the data on; reports for unknown keys are dropped. Each row's
 * SelectionChanged leads to UpdateButtons, which recomputes the buttons and the select-all box
 * from all rows instead of tracking single changes. Adding or removing a drive sorts and inserts
 * the rows anew, then fits the window and its footer. A row belongs to the window's group while it
 * is inserted and to this class while it has no owner.
 */
#include "Tui/Devices.h"

#include "common/Hardware/HardwareInfo.h"
#include "common/Options/OptionNames.h"
#include "Tui/CheckBox.h"
#include "Tui/Commands.h"
#include "Tui/DeviceWidget.h"
#include "Tui/Label.h"
#include "Tui/SlimButton.h"
#include "Tui/Toolkit/Program.h"
#include "Tui/VBoxLayout.h"
#include "Tui/ViewState.h"
#include "eraser/Controller/FrontEndRules.h"

#include <algorithm>

namespace Tui {

using Tk::Point;
using Tk::Rect;

namespace {
// The lines above the first row, as the outer layout in the constructor sets them: a margin of 2,
// the select-all line and a spacing of 1.
constexpr int kRowsTop = 4;

// The rows show erasures and self-tests; packets of other operation types are ignored.
bool TakesType(std::int32_t type)
{
    return type == static_cast<std::int32_t>(Common::DataStructs::OperationType::Wipe)
        || type == static_cast<std::int32_t>(Common::DataStructs::OperationType::SelfTest);
}

std::string DeviceOf(const Common::DataStructs::Operation& operation)
{
    if (operation.WipeOperation)
        return operation.WipeOperation->StorageDeviceUUID;
    return operation.GetDeviceIdentifier();
}

// Re-inserting views moves the keyboard; the view that had it gets it back.
class KeepFocus {
public:
    explicit KeepFocus(Tk::Group* g)
        : group(g)
        , focused(g->current)
    {
    }
    // The owner test comes first in effect: a view that was taken out of the group meanwhile, such
    // as a child of it scrolled away, is not made current again.
    ~KeepFocus()
    {
        if (focused && focused->owner == group && focused->getState(Tk::sfVisible) && IsViewEnabled(focused))
            group->setCurrent(focused);
    }

private:
    Tk::Group* group;
    Tk::View* focused;
};
} // namespace

Devices::Devices(const Rect& bounds, const Options& o)
    : ScrollingWindow(bounds, tr("Erasure").toStdString())
    , options(o)
{
    rowsLayout = new VBoxLayout();
    rowsLayout->SetSpacing(1);
    selectAll = new CheckBox(tr("Select All Devices"));
    selectAll->SetChecked(true);
    eraseButton = new SlimButton(tr("Erase"), cmErase, Tk::bfDefault);
    cancelAllButton = new SlimButton(tr("Cancel All"), cmCancelAll, Tk::bfDefault);
    // Computed before the layout reserves its rows and before PlaceFooter, since both use it.
    footerHeight = indicator->size.y + eraseButton->size.y + 3;
    rowsLayout->SetReservedRows(kRowsTop, footerHeight);
    outer = std::make_unique<VBoxLayout>();
    outer->AddView(selectAll);
    outer->AddSpacing(1);
    outer->AddLayout(rowsLayout);
    outer->SetMargins(2, 2, 2, 2)->SetSpacing(0);
    outer->SetGeometry(this, { 0, 0 });
    SetLayouts(rowsLayout, outer.get());
    indicator->hide();
    PlaceFooter();
}

Devices::~Devices()
{
    // Rows scrolled out of view belong to no group.
    for (auto& [key, row] : rows)
        if (!row->owner)
            delete row;
    // Only views without an owner are deleted here; the others are left to the group that holds
    // them.
    for (Tk::View* view : std::initializer_list<Tk::View*> { eraseButton, cancelAllButton })
        if (!view->owner)
            delete view;
}

void Devices::PlaceFooter()
{
    ScrollingWindow::PlaceFooter({ eraseButton, cancelAllButton }, footerHeight);
}

// Busy rows count neither as selected nor as unselected. With one busy, one ticked and one
// unticked row, Cancel All may be enabled, Erase is enabled and the select-all box is cleared.
// With no rows allSelected stays true, so the box is ticked while Erase is disabled.
void Devices::UpdateButtons()
{
    bool anyBusy = false;
    bool anySelected = false;
    bool allSelected = true;
    for (const auto& [key, row] : rows) {
        if (row->IsBusy())
            anyBusy = true;
        else if (row->IsSelected())
            anySelected = true;
        else
            allSelected = false;
    }
    UpdateCancelAllButton(anyBusy);
    SetViewEnabled(eraseButton, anySelected && !workflowRunning);
    // Lets cmErase send a request again; until this runs, further presses are swallowed.
    requestPending = false;
    selectAll->SetChecked(allSelected);
    selectAll->drawView();
    PlaceFooter();
}

// Any busy row enables the button, even one that may not be cancelled at the moment, so
// cmCancelAll can still meet an empty key list.
void Devices::UpdateCancelAllButton(bool anyBusy)
{
    SetViewEnabled(cancelAllButton, anyBusy && !options.GetBool(Common::OptionNames::DisableCancel));
}

// Each entry carries its own copy of the device record and of the program's options.
Devices::Selection Devices::SelectedDevices() const
{
    Selection selected;
    for (const auto& [key, row] : rows)
        if (row->IsSelected() && !row->IsBusy())
            selected.emplace_back(row->DeviceRecord(), std::optional<Options>(options));
    return selected;
}

std::vector<device_key_t> Devices::CancellableDevices() const
{
    std::vector<device_key_t> keys;
    for (const auto& [key, row] : rows)
        if (row->IsCancellable())
            keys.push_back(key);
    return keys;
}

// Queues the resize instead of doing it at once, so it runs when the event loop reaches the
// message. Without a running application nothing is posted.
void Devices::PostResize()
{
    if (Tk::Program::application)
        Tk::Program::application->putEvent(Tk::Event::Message(Tk::evCommand, cmScreenResized));
}

// The window gets its new height first, then UpdateButtons, whose last step puts the footer into
// the resized window.
void Devices::ScreenResized()
{
    KeepFocus keep(this);
    FitTo(footerHeight + kRowsTop + rowsLayout->SizeHint().y);
    UpdateButtons();
}

// Compares addresses only and never reads through source. Just the rows' direct children are
// checked, so the select-all box gives nullptr and its command goes on to the switch in
// handleEvent.
DeviceWidget* Devices::RowOf(const void* source) const
{
    for (const auto& [key, row] : rows)
        for (const Tk::View* child : row->Children())
            if (child == source)
                return row;
    return nullptr;
}

void Devices::handleEvent(Tk::Event& event)
{
    // A row's check box and Cancel post their command with themselves as the source, and a
    // command reaches the focused row only: a click focuses nothing, so a click on another
    // row's box would tick it without readying the row, and its Cancel would cancel the
    // focused row's drive. The row that owns the source gets the command here.
    if (event.what == Tk::evCommand && (event.command == cmCheckBoxToggled || event.command == cmCancelOperation)) {
        if (DeviceWidget* row = RowOf(event.infoPtr)) {
            row->handleEvent(event);
            if (event.what == Tk::evNothing)
                return;
        }
    }
    if (event.what == Tk::evCommand) {
        switch (event.command) {
        case cmErase: {
            const Selection selected = SelectedDevices();
            if (!selected.empty() && !requestPending) {
                // Set before the signal: a directly connected slot may lead to UpdateButtons,
                // which clears the flag, and setting it afterwards would block the next request.
                requestPending = true;
                emit StartErasure(selected);
            }
            clearEvent(event);
            break;
        }
        case cmCancelAll: {
            const std::vector<device_key_t> keys = CancellableDevices();
            // An empty list would ask the Controller to cancel everything.
            if (!keys.empty())
                emit CancelAllDeviceOperations(keys);
            clearEvent(event);
            break;
        }
        case cmCheckBoxToggled:
            if (event.infoPtr == selectAll) {
                const bool checked = selectAll->IsChecked();
                for (auto& [key, row] : rows) {
                    if (!row->IsEnabled() || row->IsBusy())
                        continue;
                    // Without the block each row would call UpdateButtons. Ticking the first of
                    // three unticked rows would then clear the select-all box again in the middle
                    // of the loop; one call after the loop sees the final state.
                    const QSignalBlocker block(row);
                    row->SetSelected(checked);
                    row->drawView();
                }
                UpdateButtons();
                clearEvent(event);
            }
            break;
        case cmScreenResized:
            ScreenResized();
            clearEvent(event);
            break;
        default:
            break;
        }
    }
    if (IsScrolling()) {
        KeepFocus keep(this);
        HandleScrollKeys(event);
    }
    Tk::Window::handleEvent(event);
}

void Devices::OnDeviceAdded(device_ptr_t device)
{
    if (device)
        AddDevice(device->GetStorageDevice());
}

// A key that already has a row is ignored, so a repeated report does not disturb a running row;
// changed data comes in through UpdateDevice.
void Devices::AddDevice(const Common::DataStructs::StorageDevice& device)
{
    const device_key_t key = device.UUID;
    if (rows.contains(key))
        return;
    auto* row = new DeviceWidget(device, options);
    connect(row, &DeviceWidget::CancelDeviceOperation, this, &Devices::CancelDeviceOperation);
    connect(row, &DeviceWidget::SelectionChanged, this, &Devices::UpdateButtons);
    rows.emplace(key, row);
    LayRows();
    PostResize();
}

// The map is ordered by key, so the rows are copied and sorted for display. The outer KeepFocus is
// destroyed last and has the final say over the one inside ScreenResized.
void Devices::LayRows()
{
    KeepFocus keep(this);
    std::vector<DeviceWidget*> ordered;
    for (const auto& [key, row] : rows)
        ordered.push_back(row);
    std::sort(ordered.begin(), ordered.end(), [](const DeviceWidget* a, const DeviceWidget* b) {
        return FrontEndRules::ListsBefore(a->Device(), b->Device());
    });
    // Out of the window and back in this order, so that Tab walks the rows as they show.
    rowsLayout->RemoveFrom(this);
    rowsLayout->Clear();
    for (DeviceWidget* row : ordered)
        rowsLayout->AddView(row);
    ScreenResized();
}

void Devices::OnDeviceUpdated(device_ptr_t device)
{
    if (device)
        UpdateDevice(device->GetStorageDevice());
}

void Devices::UpdateDevice(const Common::DataStructs::StorageDevice& device)
{
    const auto it = rows.find(device.UUID);
    if (it != rows.end())
        it->second->ShowDevice(device);
}

void Devices::OnDeviceRemoved(device_key_t key)
{
    const auto it = rows.find(key);
    if (it == rows.end())
        return;
    DeviceWidget* row = it->second;
    disconnect(row, nullptr, this, nullptr);
    // Erased before LayRows, which would otherwise put the row back. The delete has to wait until
    // after it, because KeepFocus may still look at this row when LayRows returns.
    rows.erase(it);
    LayRows();
    // Gone at once: nothing can reach or draw it any more.
    if (row->owner)
        row->owner->remove(row);
    delete row;
    PostResize();
}

void Devices::OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets)
{
    for (const auto& packet : packets) {
        if (!TakesType(packet.Type))
            continue;
        const auto it = rows.find(packet.StorageDeviceUUID);
        if (it != rows.end())
            it->second->ShowProgress(packet);
    }
}

void Devices::OnDeviceOperationFinished(Common::DataStructs::Operation packet)
{
    if (!TakesType(packet.Type))
        return;
    // An erasure record names its drive itself; DeviceOf asks the operation for the identifier in
    // the other cases.
    const auto it = rows.find(DeviceOf(packet));
    if (it != rows.end())
        it->second->ShowResult(packet);
}

void Devices::OnEnableDevices(bool enabled, std::vector<device_key_t> uuids)
{
    // A list holding just the computer's own UUID means all rows. With a drive's key beside it the
    // size is 2, and only rows whose keys are listed change.
    const bool all
        = uuids.size() == 1 && uuids.front() == Common::Hardware::HardwareInfo::Instance().GetComputer().UUID;
    for (auto& [key, row] : rows) {
        if (all || std::find(uuids.begin(), uuids.end(), key) != uuids.end()) {
            row->SetEnabled(enabled);
            row->drawView();
        }
    }
}

// Adds ticks and removes none: drives that are not in the list keep their state.
void Devices::OnSelectDevicesForOperation(Common::DataStructs::OperationType type, std::vector<device_key_t> uuids)
{
    if (type != Common::DataStructs::OperationType::Wipe)
        return;
    for (const device_key_t& key : uuids) {
        const auto it = rows.find(key);
        if (it != rows.end()) {
            it->second->SetSelected(true);
            it->second->drawView();
        }
    }
}

void Devices::OnWorkflowStarted()
{
    // Set before UpdateButtons, which reads it to keep Erase disabled while the workflow runs.
    workflowRunning = true;
    UpdateButtons();
}

void Devices::OnWorkflowFinished()
{
    workflowRunning = false;
    UpdateButtons();
}

} // namespace Tui
