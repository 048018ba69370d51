/*
 * Turns a hardware record into labels in a scrolling window and keeps the storage lines current.
 * ShowHardware builds the text through AddLine into the content layout, with the drives in a
 * nested storage layout, so that later drives join the middle of the text. DeviceUpdated and
 * DeviceRemoved then change only that part, and each change of the text ends in Refit. Labels
 * scrolled out of view have no owner, so the class tracks them itself in textLines and
 * deviceLines.
 */
#include "Tui/Inventory.h"

#include "Tui/Commands.h"
#include "Tui/Label.h"
#include "Tui/SlimButton.h"
#include "Tui/Text.h"
#include "Tui/VBoxLayout.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/String.h"
#include "common/Utils/TextJoin.h"

namespace Tui {

using Tk::Rect;

namespace {

// Operation type of a hardware-inventory report's operation.
constexpr std::int32_t kInventoryOperation = 3;

} // namespace

Inventory::Inventory(const Rect& bounds)
    : ScrollingWindow(bounds, tr("Hardware Inventory").toStdString())
{
    createReport = new SlimButton(tr("Create Report"), cmSaveReport, Tk::bfDefault);
    // Set before SetReservedRows and PlaceFooter, which both use it. An indicator of 1 row and a
    // button of 2 would give 6.
    footerHeight = indicator->size.y + createReport->size.y + 3;
    content = new VBoxLayout();
    content->SetSpacing(0);
    // ScreenResized adds the same 7 rows to the window's height, so the two numbers must change
    // together.
    content->SetReservedRows(7, footerHeight);
    root = std::make_unique<VBoxLayout>();
    root->SetMargins(2, 2, 2, 2);
    root->AddSpacing(5);
    root->AddLayout(content);
    root->SetGeometry(this, { 0, 0 });
    SetLayouts(content, root.get());
    indicator->hide();
    PlaceFooter();
}

// Labels that have an owner are left to it. A label is in textLines or in deviceLines, not in
// both, so none is deleted twice.
Inventory::~Inventory()
{
    // Lines scrolled out of view belong to no group.
    for (Label* line : textLines)
        if (!line->owner)
            delete line;
    for (auto& [uuid, line] : deviceLines)
        if (!line->owner)
            delete line;
    // The storage layout is an item of the content layout, which the root owns.
}

void Inventory::PlaceFooter()
{
    ScrollingWindow::PlaceFooter({ createReport }, footerHeight);
}

// Scrolling content needs the window's height worked out again, which ScreenResized does;
// otherwise laying out the root is enough.
void Inventory::Refit()
{
    if (content->scrolling)
        ScreenResized();
    else
        BoxLayout::Refit(root.get(), this);
    PlaceFooter();
}

void Inventory::AddLine(const QString& text)
{
    auto* line = new Label(text);
    textLines.push_back(line);
    content->AddView(line);
}

// The caller owns the new label until a layout takes it, and must delete it if none does.
Label* Inventory::DeviceLine(const Common::DataStructs::StorageDevice& device)
{
    return new Label(DeviceLineText(device));
}

QString Inventory::DeviceLineText(const Common::DataStructs::StorageDevice& device)
{
    // One arg call takes all three texts, so a "%2" inside a model name is not taken for a place
    // marker.
    return tr("    %1, Serial: %2, Size: %3")
        .arg(
            Common::Utils::String::QJoinPresent({ Text(device.Manufacturer), Text(device.Model) }, QStringLiteral(" ")),
            Text(device.Serial), Text(Common::Utils::String::FormatByteSize(device.Size)));
}

// The order matters: views leave the group before they are deleted, and the layouts then drop
// their pointers to them. The storage layout is cleared while the content layout still holds it.
void Inventory::ClearText()
{
    root->RemoveFrom(this);
    if (content->Indicator()->owner == this)
        remove(content->Indicator());
    // No owner test is needed here as in the destructor, since RemoveFrom has already taken the
    // lines out of the window.
    for (Label* line : textLines)
        delete line;
    textLines.clear();
    for (auto& [uuid, line] : deviceLines)
        delete line;
    deviceLines.clear();
    listedDevices.clear();
    if (storage)
        storage->Clear();
    // The content layout gives up its items; a new storage layout comes with the text.
    content->Clear();
    storage = nullptr;
}

void Inventory::OnHardwareInfoAvailable()
{
    ShowHardware(Common::Hardware::HardwareInfo::Instance().GetHardware());
}

void Inventory::ShowHardware(const Common::DataStructs::Hardware& hw)
{
    // A second arrival rebuilds the text instead of appending a copy.
    if (shown)
        ClearText();
    shown = true;
    const auto makeModel = [](const auto& entry) {
        return QStringLiteral("    ")
            + Common::Utils::String::QJoinPresent({ Text(entry.Manufacturer), Text(entry.Model) }, QStringLiteral(" "));
    };
    // An empty list leaves no trace, neither heading nor blank row.
    const auto section = [&](const QString& heading, const auto& list, bool blankAfter = true) {
        if (list.empty())
            return;
        AddLine(heading);
        for (const auto& entry : list)
            AddLine(makeModel(entry));
        if (blankAfter)
            content->AddSpacing(1);
    };

    AddLine(tr("System Overview"));
    content->AddSpacing(1);
    AddLine(tr("Computer:"));
    AddLine(makeModel(hw.Computer));
    AddLine(tr("        Serial: %1").arg(Text(hw.Computer.Serial)));
    content->AddSpacing(1);
    AddLine(tr("Motherboard:"));
    AddLine(makeModel(hw.Motherboard));
    AddLine(tr("        Serial: %1").arg(Text(hw.Motherboard.Serial)));
    content->AddSpacing(1);
    section(tr("Processors:"), hw.Processors);

    QString memory = Text(hw.GetMemorySizeText());
    // Two sticks in a board with four slots add ", 2/4 memory banks filled".
    if (!hw.RamSticks.empty())
        memory += tr(", %1/%2 memory banks filled").arg(hw.RamSticks.size()).arg(hw.Motherboard.TotalRamSlots);
    const QString type = Text(hw.GetMemoryTypeText());
    if (!type.isEmpty())
        memory += QStringLiteral(", %1").arg(type);
    AddLine(tr("RAM:"));
    AddLine(QStringLiteral("    %1").arg(memory));
    content->AddSpacing(1);

    AddLine(tr("Storage Devices:"));
    storage = new VBoxLayout();
    storage->SetMargins(0, 0, 0, 0);
    // Added before it has lines, which fixes its place between the RAM and the network cards.
    content->AddLayout(storage);
    for (const auto& device : hw.StorageDevices) {
        Label* line = DeviceLine(device);
        // When two records share a UUID the first keeps its line. The second label has gone into
        // no layout, so it is deleted at once.
        if (deviceLines.emplace(device.UUID, line).second) {
            listedDevices[device.UUID] = device;
            storage->AddView(line);
        } else {
            delete line;
        }
    }
    content->AddSpacing(1);

    section(tr("Network Cards:"), hw.NICS);
    section(tr("Optical Drives:"), hw.OpticalDrives);
    section(tr("Display Adapters:"), hw.DisplayAdapters);
    section(tr("Multimedia Cards:"), hw.MultimediaCards);
    section(tr("Storage Controllers:"), hw.StorageControllers);
    section(tr("Batteries:"), hw.Batteries);
    section(tr("Displays:"), hw.Displays);

    // The first built-in entry stands for the built-in device; the others are external.
    const auto peripherals = [&](const QString& heading, const std::vector<Common::DataStructs::Peripheral>& list,
                                 const QString& builtIn, const QString& external, bool prefix, bool blankAfter) {
        if (list.empty())
            return;
        AddLine(heading);
        bool builtInShown = false;
        for (const auto& entry : list) {
            // With the entries built-in A, external B and built-in C, the pointing devices show
            // "Trackpad A" and "Mouse B"; C is skipped. The keyboards put the word after the
            // description instead.
            if (entry.BuiltIn && builtInShown)
                continue;
            builtInShown = builtInShown || entry.BuiltIn;
            const QString word = entry.BuiltIn ? builtIn : external;
            AddLine(prefix ? word + QLatin1Char(' ') + Text(entry.Description)
                           : Text(entry.Description) + QLatin1Char(' ') + word);
        }
        if (blankAfter)
            content->AddSpacing(1);
    };
    peripherals(tr("Pointing Devices:"), hw.PointingDevices, tr("Trackpad"), tr("Mouse"), true, true);
    peripherals(tr("Keyboards:"), hw.Keyboards, tr("(Built In)"), tr("(USB)"), false, false);
    const auto descriptions = [&](const QString& heading, const auto& list) {
        if (list.empty())
            return;
        AddLine(heading);
        for (const auto& entry : list)
            AddLine(Text(entry.Description));
    };
    descriptions(tr("Webcams:"), hw.Webcams);
    descriptions(tr("Microphones:"), hw.Microphones);
    descriptions(tr("Speakers:"), hw.Speakers);

    Refit();
}

// Reads the layouts and not the screen, so lines scrolled out of view count too. The casts hold
// because AddLine and the storage code put only labels in these layouts. A spacer gives one empty
// string, whatever its height.
QStringList Inventory::Lines() const
{
    QStringList lines;
    for (const BoxLayout::Item& item : content->Items()) {
        if (item.layout == storage) {
            for (const BoxLayout::Item& s : storage->Items())
                if (s.view)
                    lines << QString::fromStdString(static_cast<const Label*>(s.view)->text);
        } else if (item.view) {
            lines << QString::fromStdString(static_cast<const Label*>(item.view)->text);
        } else if (item.spacer) {
            lines << QString();
        }
    }
    return lines;
}

void Inventory::DeviceUpdated(device_ptr_t device)
{
    // Until the text is built there is no storage layout to add to; ShowHardware lists the drives
    // of its own record.
    if (!shown || !device)
        return;
    const std::string uuid = device->GetUuid();
    const Common::DataStructs::StorageDevice record = device->GetStorageDevice();
    // A listed drive keeps its line; only its size is read again, as removing a hidden
    // area changes it.
    if (const auto listed = deviceLines.find(uuid); listed != deviceLines.end()) {
        auto& shownRecord = listedDevices[uuid];
        // An unchanged size costs no redraw. Other changed fields, such as the serial, do not
        // reach the line.
        if (shownRecord.Size != record.Size) {
            shownRecord.Size = record.Size;
            listed->second->SetText(DeviceLineText(shownRecord));
            Refit();
        }
        return;
    }
    Label* line = DeviceLine(record);
    deviceLines.emplace(uuid, line);
    listedDevices[uuid] = record;
    // A new drive goes to the end of the storage lines.
    storage->AddView(line);
    Refit();
}

// Rebuilds the storage layout from deviceLines without the removed drive. The remaining lines come
// back in the order of their keys, which may differ from the order they had.
void Inventory::DeviceRemoved(device_key_t device)
{
    if (!storage)
        return;
    auto it = deviceLines.find(device);
    Label* gone = nullptr;
    if (it != deviceLines.end()) {
        gone = it->second;
        deviceLines.erase(it);
    }
    listedDevices.erase(device);
    // Runs while the layout still knows the removed drive's line, so that the line leaves the
    // window too.
    storage->RemoveFrom(this);
    storage->Clear();
    for (auto& [uuid, line] : deviceLines)
        storage->AddView(line);
    // Deleted only now that neither window nor layout refers to it; for an unlisted drive this is
    // null and does nothing.
    delete gone;
    Refit();
}

// Only a report whose first job starts with an inventory operation frees the button, so an erasure
// report arriving in between does not.
void Inventory::OnReportingOperationGenerated(Reporting::ReportingOperation reportInfo)
{
    const auto& jobs = reportInfo.report.Jobs;
    if (!jobs.empty() && jobs.front() && !jobs.front()->Operations.empty() && jobs.front()->Operations.front()
        && jobs.front()->Operations.front()->Type == kInventoryOperation)
        reportRequested = false;
}

void Inventory::ScreenResized()
{
    // With a footer of 6 rows and content of 40, the window is fitted to 7 + 6 + 40 = 53 rows.
    FitTo(7 + footerHeight + content->SizeHint().y);
    PlaceFooter();
}

void Inventory::handleEvent(Tk::Event& event)
{
    if (event.what == Tk::evCommand && event.command == cmSaveReport) {
        // One inventory report at a time: presses wait until the asked-for one arrived.
        if (!reportRequested) {
            // Set before the signal, so that a receiver answering within the emit can reset it.
            reportRequested = true;
            emit CreateInventory();
        }
        // Cleared also when the press is ignored, so the base class does not see the command.
        clearEvent(event);
    } else if (event.what == Tk::evCommand && event.command == cmScreenResized) {
        ScreenResized();
        clearEvent(event);
    } else {
        HandleScrollKeys(event);
    }
    Tk::Window::handleEvent(event);
}

} // namespace Tui
