#include "Gui/Dialogs/DeviceInfoDialog.h"

#include "../Widgets/DeviceCardFixture.h"
#include "Gui/Widgets/InfoWidgetSortItem.h"
#include "Gui/Widgets/TableWidget.h"

#include <QHeaderView>
#include <QTabWidget>

namespace {

QStringList RowNames(const TableWidget* table)
{
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row) {
        names << table->item(row, 0)->text();
    }
    return names;
}

QString Value(const TableWidget* table, const QString& name)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text() == name) {
            return table->item(row, 1)->text();
        }
    }
    return QStringLiteral("<absent>");
}

const QStringList kTcgRows
    = { "Supports TCG Crypto Erase", "Supports TCG Block Erase",           "Supports TCG Overwrite",
        "Supports TCG Unmap",        "Supports TCG Reset Write Pointers",  "TCG Locked",
        "TCG MBR Shadowing Active",  "TCG SID Authentication Block Active" };
const QStringList kHpaDetails = { "HPA Currently", "HPA Enabled", "HPA On Create", "Sectors HPA" };

} // namespace

class DeviceInfoDialogTest : public DeviceCardFixture {};

TEST_F(DeviceInfoDialogTest, PropertyRowsFollowTheDriveKind)
{
    struct Case {
        const char* name;
        Kind kind;
        bool tcg;
        bool formatUnit;
        bool nvmeFormats;
        bool depopulation;
    };
    const Case cases[] = {
        { "SATA SSD without TCG", Kind::AtaSsd, false, false, false, true },
        { "SATA HDD", Kind::AtaHdd, false, false, false, true },
        { "NVMe", Kind::NvmeSsd, false, false, true, false },
        { "SAS", Kind::SasHdd, false, true, false, true },
        { "Opal", Kind::OpalSed, true, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const device_ptr_t device = Device(c.kind);
        DeviceInfoDialog dialog(device);
        const QStringList rows = RowNames(dialog.PropertiesTable());
        for (const QString& row : kTcgRows) {
            EXPECT_EQ(rows.contains(row), c.tcg) << row.toStdString();
        }
        EXPECT_EQ(rows.contains("Supports Format Unit"), c.formatUnit);
        EXPECT_EQ(rows.contains("Supports Format User Data Erase"), c.nvmeFormats);
        EXPECT_EQ(rows.contains("Supports Format Cryptographic Erase"), c.nvmeFormats);
        EXPECT_EQ(rows.contains("Depopulated Element Count"), c.depopulation);
        EXPECT_TRUE(rows.contains("DCO Lock Currently"));
        EXPECT_TRUE(rows.contains("DCO Lock On Create"));
        const bool hpa = device->GetStorageDevice().SupportsHpa;
        EXPECT_EQ(Value(dialog.PropertiesTable(), "Supports HPA"), hpa ? "Yes" : "No");
        for (const QString& row : kHpaDetails) {
            EXPECT_EQ(rows.contains(row), hpa) << row.toStdString();
        }
        EXPECT_EQ(rows.first(), "Supports SecureErase");
        EXPECT_EQ(rows.last(), "Device Path");
        EXPECT_EQ(Value(dialog.PropertiesTable(), "Device Path"),
                  QString::fromStdString(device->GetStorageDevice().DevicePath));
        EXPECT_TRUE(rows.contains("Contains Corvane Quillmere"));
    }

    // The HDD's hidden areas as the record has them.
    DeviceInfoDialog hdd(Device(Kind::AtaHdd));
    EXPECT_EQ(Value(hdd.PropertiesTable(), "Supports HPA"), "Yes");
    EXPECT_EQ(Value(hdd.PropertiesTable(), "Transport Type"), "SATA");
    EXPECT_EQ(Value(hdd.PropertiesTable(), "Command Set"), "ATA");
    EXPECT_EQ(Value(hdd.PropertiesTable(), "Media Type"), "Platter");
    DeviceInfoDialog nvme(Device(Kind::NvmeSsd));
    EXPECT_EQ(Value(nvme.PropertiesTable(), "Command Set"), "NVMe");
    EXPECT_EQ(Value(nvme.PropertiesTable(), "Zone Type"), "Not Zoned");
}

TEST_F(DeviceInfoDialogTest, SmartTabOnlyWithAttributes)
{
    const device_ptr_t device = Device(Kind::AtaSsd);
    {
        DeviceInfoDialog dialog(device);
        ASSERT_EQ(dialog.Tabs()->count(), 1);
        EXPECT_EQ(dialog.Tabs()->tabText(0), "&Properties");
        EXPECT_EQ(dialog.SmartTable(), nullptr);
    }
    auto& record = device->GetStorageDevice();
    ASSERT_EQ(device->GatherSmartData(record.PreWipeSmartData), Common::DataStructs::ErrorCode::Success);
    const auto& attributes = record.PreWipeSmartData.SmartAttributes;
    ASSERT_FALSE(attributes.empty());
    DeviceInfoDialog dialog(device);
    ASSERT_EQ(dialog.Tabs()->count(), 2);
    EXPECT_EQ(dialog.Tabs()->tabText(0), "&Smart Data");
    EXPECT_EQ(dialog.Tabs()->tabText(1), "&Properties");
    const TableWidget* table = dialog.SmartTable();
    ASSERT_EQ(table->rowCount(), static_cast<int>(attributes.size()));
    ASSERT_EQ(table->columnCount(), 10);
    EXPECT_EQ(table->horizontalHeaderItem(9)->text(), "Raw Value");
    EXPECT_EQ(table->horizontalHeader()->sectionSize(1), 170);
    const auto& last = attributes.back();
    const int row = table->rowCount() - 1;
    EXPECT_EQ(table->item(row, 0)->text(), QString::fromStdString(last.ID));
    EXPECT_EQ(table->item(row, 1)->text(), QString::fromStdString(last.Name));
    EXPECT_EQ(table->item(row, 9)->text(), QString::fromStdString(last.RawValue));
    EXPECT_EQ(table->item(row, 3)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_NE(dynamic_cast<const InfoWidgetSortItem*>(table->item(row, 0)), nullptr);
}

TEST_F(DeviceInfoDialogTest, SummaryTextsOfEnumerations)
{
    struct Case {
        int mediaType;
        const char* text;
    };
    for (const Case& c : { Case { -1, "Unknown" }, Case { 0, "Platter" }, Case { 1, "SSD" }, Case { 2, "SSHD" },
                           Case { 3, "NVMe" }, Case { 7, "" } }) {
        const device_ptr_t device = Device(Kind::AtaSsd);
        device->GetStorageDevice().MediaType = c.mediaType;
        DeviceInfoDialog dialog(device);
        EXPECT_EQ(Value(dialog.PropertiesTable(), "Media Type"), c.text) << c.mediaType;
    }
    EXPECT_EQ(DeviceInfoDialog::ZoneTypeText(5), "Device Managed");
    EXPECT_EQ(DeviceInfoDialog::ZoneTypeText(6), "");
    EXPECT_EQ(DeviceInfoDialog::TrimTypeText(1), "Indeterminate");
    EXPECT_EQ(DeviceInfoDialog::TrimTypeText(3), "");
}

TEST(InfoWidgetSortItemTest, OrdersNumbersByValueAndTextsWithoutCase)
{
    struct Case {
        const char* left;
        const char* right;
        bool less;
    };
    const Case cases[] = {
        { "0x0032", "0x00A1", true }, { "0x00A1", "0x0032", false }, { "9", "10", true },    { "10", "9", false },
        { "abc", "ABC", false },      { "ABC", "abc", false },       { "abc", "abd", true }, { "", "a", true },
        { "a", "", false },           { "0x10", "9", true },         { "12x", "3", true },   { "7", "7", false },
    };
    for (const Case& c : cases) {
        const InfoWidgetSortItem left(QString::fromLatin1(c.left));
        const InfoWidgetSortItem right(QString::fromLatin1(c.right));
        EXPECT_EQ(left < right, c.less) << c.left << " < " << c.right;
    }
}
