/*
 * Lists removable drives in a combo box, with a check box for remembering the choice, and writes
 * both answers through the caller's pointers. The size is worked out from the same labels the box
 * will show. Position in the device vector ties label, box index and drive together, so entries
 * are never dropped, not even null ones.
 */
#include "Tui/SelectRemovableDialog.h"

#include "common/Utils/String.h"
#include "Tui/CheckBox.h"
#include "Tui/ComboBox.h"
#include "Tui/Label.h"
#include "Tui/SlimButton.h"
#include "Tui/Text.h"
#include "Tui/Toolkit/Utf8.h"
#include "Tui/VBoxLayout.h"

#include <algorithm>

namespace Tui {

namespace {

constexpr int kMaximumDeviceBoxWidth = 65;
constexpr int kMostDeviceRows = 5;

int DialogWidth(const std::vector<device_ptr_t>& devices)
{
    // Never narrower than its title and buttons: with no device (or short labels) the
    // operator must still reach "Cancel", or the asking thread would wait for ever.
    int widest = 2 + SlimButton::WidthFor(SelectRemovableDialog::tr("Cancel")) + 2
        + SlimButton::WidthFor(SelectRemovableDialog::tr("Select"));
    for (const device_ptr_t& device : devices)
        if (device)
            widest = std::max(widest, Tk::Utf8::Width(SelectRemovableDialog::DeviceLabel(*device, 0).toStdString()));
    return widest + 7;
}

int DialogHeight(const std::vector<device_ptr_t>& devices)
{
    // Two devices give 11 rows; from five on the height stays at 14.
    return 9 + std::min(static_cast<int>(devices.size()), kMostDeviceRows);
}

} // namespace

// Maker, model and mount point come from the drive, so they pass through Text before they are
// shown. The partition list is tested before its first entry is read, and that entry's mount
// points before theirs, as front() on an empty container is undefined.
QString SelectRemovableDialog::DeviceLabel(const IDevice& device, int number)
{
    const Common::DataStructs::StorageDevice& record = device.GetStorageDevice();
    QString text = QStringLiteral("%1: ").arg(number);
    if (!record.Partitions.empty() && !record.Partitions.front().MountPoints.empty())
        text += QStringLiteral("(%1) ").arg(Text(record.Partitions.front().MountPoints.front()));
    // One arg call fills all three places, so a "%2" within a maker's name is not taken for a
    // placeholder.
    text += QStringLiteral("%1 %2 (%3)")
                .arg(Text(record.Manufacturer), Text(record.Model),
                     QString::fromStdString(Common::Utils::String::FormatByteSize(record.Size)));
    return text;
}

// Width and height are taken from the parameter before it is moved into the member.
SelectRemovableDialog::SelectRemovableDialog(std::vector<device_ptr_t> given, QString* target, bool* rememberOut)
    : ChoiceDialog(Tk::Rect(0, 0, DialogWidth(given), DialogHeight(given)), tr("Select Removable"))
    , devices(std::move(given))
    , targetUuid(target)
    , remember(rememberOut)
{
    std::vector<std::string> labels;
    // A null device gets an empty label to keep the indexes aligned, and Accept refuses it.
    // Numbers shown start at 1, so index 0 reads "1: ".
    for (std::size_t i = 0; i < devices.size(); ++i)
        labels.push_back(devices[i] ? DeviceLabel(*devices[i], static_cast<int>(i) + 1).toStdString() : std::string());
    box = new ComboBox(labels);
    box->SetMaximumWidth(kMaximumDeviceBoxWidth);
    rememberBox = new CheckBox(tr("Remember Selection"));
    Rows().AddView(new Label(tr("Device:")));
    Rows().AddView(box);
    Rows().AddSpacing(1);
    Rows().AddView(rememberBox);
    Finish(tr("Cancel"), tr("Select"));
}

// Nothing chosen: the dialog stays open.
bool SelectRemovableDialog::Accept()
{
    const int index = box->CurrentIndex();
    if (index < 0 || index >= static_cast<int>(devices.size()) || !devices[index])
        return false;
    // Either pointer may be null, in which case that answer is not written.
    if (targetUuid)
        *targetUuid = QString::fromStdString(devices[index]->GetUuid());
    if (remember)
        *remember = rememberBox->IsChecked();
    return true;
}

} // namespace Tui
