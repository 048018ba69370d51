/*
 * Presents one device record as two summary cards above a set of tabs. The constructor does all
 * the work: it copies the record, builds the cards, adds a SMART tab only if there are attributes,
 * and then fills the properties table one row at a time. The small Add helpers turn text, numbers
 * and flags into strings and all end in AddRow, so the order of the calls is the order on screen.
 * Which rows appear depends on the command set and on what the drive supports.
 */
#include "Gui/Dialogs/DeviceInfoDialog.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Utils/Text.h"
#include "Gui/Widgets/InfoWidgetSortItem.h"
#include "Gui/Widgets/StatCardWidget.h"
#include "Gui/Widgets/TableWidget.h"
#include "common/Constants.h"
#include "common/Utils/String.h"
#include "datastructs/Enumerations.h"
#include "datastructs/InterfaceType.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabWidget>
#include <QVBoxLayout>

using Common::DataStructs::StorageDevice;

namespace {

// These are compared with the record's CommandSet to choose the rows for one kind of drive, so
// they must agree with the numbers stored there.
constexpr std::int32_t kScsi = 2;
constexpr std::int32_t kNvme = 3;
constexpr std::int32_t kAta = 1;

} // namespace

// Used for both the identity card and the properties table, which keeps the two texts alike.
QString DeviceInfoDialog::MediaTypeText(std::int32_t mediaType)
{
    return QString::fromStdString(Common::DataStructs::MediaTypeToString(mediaType));
}

// An unlisted number does not remove the row: the table still shows "Zone Type", with an empty
// value beside it.
QString DeviceInfoDialog::ZoneTypeText(std::int32_t zoneType)
{
    switch (zoneType) {
    case 0:
        return QStringLiteral("Not Zoned");
    case 1:
        return QStringLiteral("Host Aware");
    case 2:
        return QStringLiteral("Host Managed");
    case 3:
        return QStringLiteral("Zone Domains");
    case 4:
        return QStringLiteral("Zone Realms");
    case 5:
        return QStringLiteral("Device Managed");
    default:
        return {};
    }
}

// Zero is a real answer here, "Determinate", so a record left at 0 reads as that and not as
// unknown.
QString DeviceInfoDialog::TrimTypeText(std::int32_t trimType)
{
    switch (trimType) {
    case 0:
        return QStringLiteral("Determinate");
    case 1:
        return QStringLiteral("Indeterminate");
    case 2:
        return QStringLiteral("None");
    default:
        return {};
    }
}

DeviceInfoDialog::DeviceInfoDialog(const device_ptr_t& device, QWidget* parent)
    : ModalDialog(parent, Qt::FramelessWindowHint)
{
    Panel()->setMinimumHeight(575);
    Panel()->setMaximumHeight(650);
    AddHeader(tr("Device Details"));
    // A null device is replaced by a default-constructed record, so the dialog still opens and
    // shows that record's defaults. The copy is local, and the labels and cells built from it keep
    // only their own strings.
    const StorageDevice record = device ? device->GetStorageDevice() : StorageDevice();
    PanelLayout()->addSpacing(5);

    auto* identity = new StatCardWidget;
    identity->AddRow(tr("Manufacturer"), Text(record.Manufacturer));
    identity->AddRow(tr("Model"), Text(record.Model));
    identity->AddRow(tr("Serial Number"), Text(record.Serial));
    identity->AddRow(tr("Media Type"), MediaTypeText(record.MediaType));

    // Converted once because it appears twice, in the geometry card and again in the properties
    // table.
    const QString commandSet = Text(Common::DataStructs::CommandSetToString(record.CommandSet));
    auto* geometry = new StatCardWidget;
    geometry->AddRow(tr("Size"), Text(Common::Utils::String::FormatByteSize(record.Size)));
    geometry->AddRow(tr("Sector Count"), QString::number(record.Sectors));
    geometry->AddRow(tr("Sector Size"),
                     tr("Logical: %1 / Physical: %2").arg(record.LogicalSectorSize).arg(record.PhysicalSectorSize));
    geometry->AddRow(tr("Command Set"), commandSet);

    auto* cards = Gui::Utils::CreateHBoxLayout();
    cards->addWidget(identity);
    cards->addSpacing(20);
    cards->addWidget(geometry);
    PanelLayout()->addLayout(cards);

    tabs_ = new QTabWidget;
    // This refers into the local copy of the record and is used again further down to fill the
    // table, so it is good only inside the constructor.
    const auto& attributes = record.PreWipeSmartData.SmartAttributes;
    // Without attributes there is no SMART tab and smartTable_ stays null, so whoever calls
    // SmartTable() has to expect null.
    if (!attributes.empty()) {
        auto* page = new QWidget;
        page->setContentsMargins(0, 10, 0, 0);
        auto* layout = Gui::Utils::CreateVBoxLayout(page);
        smartTable_ = new TableWidget;
        smartTable_->SetColumnHeaders({ tr("ID"), tr("Attribute"), tr("Flag"), tr("Value"), tr("Worst"),
                                        tr("Threshold"), tr("Type"), tr("Updated"), tr("When Failed"),
                                        tr("Raw Value") });
        // Nine widths for ten columns: the last one, "Raw Value", is left to the table's own
        // sizing. A new column needs a new width here and a higher loop bound.
        const int widths[] = { 40, 170, 70, 70, 70, 70, 70, 70, 80 };
        for (int column = 0; column < 9; ++column) {
            // The table sizes its columns to their contents; these keep their width.
            smartTable_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Interactive);
            smartTable_->horizontalHeader()->resizeSection(column, widths[column]);
        }
        layout->addWidget(smartTable_);
        tabs_->addTab(page, tr("&Smart Data"));
    }

    auto* page = new QWidget;
    page->setContentsMargins(0, 20, 0, 0);
    auto* layout = Gui::Utils::CreateVBoxLayout(page);
    // Has to exist before the first Add call, since AddRow uses the pointer without a test.
    propertiesTable_ = new TableWidget;
    propertiesTable_->SetColumnHeaders({ tr("Property"), tr("Value") });
    layout->addWidget(propertiesTable_);
    tabs_->addTab(page, tr("&Properties"));
    PanelLayout()->addWidget(tabs_, 1);

    if (smartTable_) {
        for (const auto& attribute : attributes) {
            // The row count before the insertion is also the index of the new last row, so
            // attributes keep the order they have in the record.
            const int row = smartTable_->rowCount();
            smartTable_->insertRow(row);
            // The order must match the column headers set above, because cells are placed by
            // position alone. The loop below relies on there being exactly ten.
            const std::string cells[]
                = { attribute.ID,        attribute.Name, attribute.Flag,    attribute.Value,      attribute.Worst,
                    attribute.Threshold, attribute.Type, attribute.Updated, attribute.WhenFailed, attribute.RawValue };
            for (int column = 0; column < 10; ++column) {
                auto* item = new InfoWidgetSortItem(Text(cells[column]));
                // Leaving out the editable flag makes the cells read-only, while they can still be
                // selected.
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                smartTable_->setItem(row, column, item);
            }
        }
        smartTable_->resizeRowsToContents();
    }

    // Controls two separate groups, the erase methods just below and the lock states further down;
    // a drive without TCG features shows neither.
    const bool tcg = record.SupportsTcgFeatures;
    AddYesNoProperty(tr("Supports SecureErase"), record.SupportsSecureErase);
    AddYesNoProperty(tr("Supports Enhanced SecureErase"), record.SupportsEnhancedSecureErase);
    if (tcg) {
        AddYesNoProperty(tr("Supports TCG Crypto Erase"), record.SupportsTcgCryptoErase);
        AddYesNoProperty(tr("Supports TCG Block Erase"), record.SupportsTcgBlockErase);
        AddYesNoProperty(tr("Supports TCG Overwrite"), record.SupportsTcgOverwrite);
        AddYesNoProperty(tr("Supports TCG Unmap"), record.SupportsTcgUnmap);
        AddYesNoProperty(tr("Supports TCG Reset Write Pointers"), record.SupportsTcgResetWritePointers);
    }
    AddYesNoProperty(tr("Supports Sanitize Device Block Erase"), record.SupportsSanitizeDeviceBlockErase);
    AddYesNoProperty(tr("Supports Sanitize Device Crypto Scramble"), record.SupportsSanitizeDeviceCryptoScramble);
    AddYesNoProperty(tr("Supports Sanitize Device Overwrite"), record.SupportsSanitizeDeviceOverwrite);
    // Rows that apply to one command set are left out for the others instead of showing "No". A
    // record with command set 3 gets the two NVMe format rows, but neither "Supports Format Unit"
    // nor the depopulated element count.
    if (record.CommandSet == kScsi) {
        AddYesNoProperty(tr("Supports Format Unit"), record.SupportsScsiFormatUnit);
    }
    if (record.CommandSet == kNvme) {
        AddYesNoProperty(tr("Supports Format User Data Erase"), record.SupportsNvmeFormatUserDataErase);
        AddYesNoProperty(tr("Supports Format Cryptographic Erase"), record.SupportsNvmeFormatCryptoErase);
    }
    AddTextProperty(tr("Predicted NIST Classification Level"),
                    Common::DataStructs::ClassificationLevelToString(record.PredictedNistLevel));
    AddTextProperty(tr("Predicted IEEE Classification Level"),
                    Common::DataStructs::ClassificationLevelToString(record.PredictedIeeeLevel));
    AddNumberProperty(tr("Sectors"), record.Sectors);
    AddYesNoProperty(tr("Supports AMAX"), record.SupportsAmax);
    // The details follow only if the feature is there: an unsupported AMAX takes a single row
    // saying "No", a supported one takes five. DCO and HPA work the same way.
    if (record.SupportsAmax) {
        AddYesNoProperty(tr("AMAX Currently"), record.AmaxCurrently);
        AddYesNoProperty(tr("AMAX Enabled"), record.AmaxEnabled);
        AddYesNoProperty(tr("AMAX On Create"), record.AmaxOnCreate);
        AddNumberProperty(tr("Sectors AMAX"), record.SectorsAMAX);
    }
    AddYesNoProperty(tr("Supports DCO"), record.SupportsDco);
    if (record.SupportsDco) {
        AddYesNoProperty(tr("DCO Currently"), record.DcoCurrently);
        AddYesNoProperty(tr("DCO Enabled"), record.DcoEnabled);
        AddYesNoProperty(tr("DCO On Create"), record.DcoOnCreate);
        AddNumberProperty(tr("Sectors DCO"), record.SectorsDCO);
    }
    // The two lock rows stand outside the DCO group and are shown even when DCO is unsupported.
    AddYesNoProperty(tr("DCO Lock Currently"), record.DcoLockCurrently);
    AddYesNoProperty(tr("DCO Lock On Create"), record.DcoLockOnCreate);
    AddYesNoProperty(tr("Supports HPA"), record.SupportsHpa);
    if (record.SupportsHpa) {
        AddYesNoProperty(tr("HPA Currently"), record.HpaCurrently);
        AddYesNoProperty(tr("HPA Enabled"), record.HpaEnabled);
        AddYesNoProperty(tr("HPA On Create"), record.HpaOnCreate);
        AddNumberProperty(tr("Sectors HPA"), record.SectorsHPA);
    }
    if (tcg) {
        AddYesNoProperty(tr("TCG Locked"), record.TcgLocked);
        AddYesNoProperty(tr("TCG MBR Shadowing Active"), record.TcgMbrShadowingActive);
        AddYesNoProperty(tr("TCG SID Authentication Block Active"), record.TcgSidAuthenticationBlockActive);
    }
    AddYesNoProperty(tr("Security Capable"), record.SecurityCapable);
    AddYesNoProperty(tr("Security Locked"), record.SecurityLocked);
    // Shown for ATA and SCSI only; for NVMe or any other value the row is missing altogether, so a
    // missing row does not mean a count of 0.
    if (record.CommandSet == kAta || record.CommandSet == kScsi) {
        AddNumberProperty(tr("Depopulated Element Count"), record.DepopulatedElementCount);
    }
    // Goes straight to AddRow because the value is already a QString; AddTextProperty takes a
    // std::string.
    AddRow(tr("Zone Type"), ZoneTypeText(record.ZoneType));
    AddRow(tr("Media Type"), MediaTypeText(record.MediaType));
    AddRow(tr("Command Set"), commandSet);
    AddTextProperty(tr("Transport Type"), Common::DataStructs::InterfaceTypeToString(record.Transport));
    AddRow(tr("TRIM Type"), TrimTypeText(record.TrimType));
    AddTextProperty(tr("Firmware Version"), record.Firmware);
    AddYesNoProperty(tr("Is Mounted"), record.IsMounted);
    AddYesNoProperty(tr("Contains Windows"), record.ContainsWindows);
    // Passing the size along with the data means the name need not end in a null character.
    AddYesNoProperty(tr("Contains %1").arg(QString::fromUtf8(Common::ProductName.data(), Common::ProductName.size())),
                     record.ContainsProduct);
    AddTextProperty(tr("Device Path"), record.DevicePath);
    // Done once at the end, when all rows are in, so that each height fits its final text.
    propertiesTable_->resizeRowsToContents();
}

// Appends at the bottom and never looks for an existing name, so a second call with the same name
// gives a second row. The table takes ownership of both items.
void DeviceInfoDialog::AddRow(const QString& name, const QString& value)
{
    const int row = propertiesTable_->rowCount();
    propertiesTable_->insertRow(row);
    propertiesTable_->setItem(row, 0, new QTableWidgetItem(name));
    propertiesTable_->setItem(row, 1, new QTableWidgetItem(value));
}

void DeviceInfoDialog::AddTextProperty(const QString& name, const std::string& value)
{
    AddRow(name, Text(value));
}

// Takes the full unsigned 64-bit range, so large sector counts are not cut. The digits are printed
// without grouping.
void DeviceInfoDialog::AddNumberProperty(const QString& name, std::uint64_t value)
{
    AddRow(name, QString::number(value));
}

// There are only two answers: a flag left at false reads "No", even if the drive was never asked.
void DeviceInfoDialog::AddYesNoProperty(const QString& name, bool value)
{
    AddRow(name, value ? tr("Yes") : tr("No"));
}
