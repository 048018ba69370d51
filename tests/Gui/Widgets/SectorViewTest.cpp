/*
 * Exercises SectorView through its child controls: the sector field, the jump buttons, the slider
 * and the hex view. Each test gives the view a made-up device, operates one control and reads the
 * result from the hex view's current sector. Where reads matter, a spy on ReadDataRequest counts
 * them, and the second argument of that signal is the sector asked for. Sector numbers can exceed
 * the range of int, so the mapping between slider positions and sectors is checked in both
 * directions.
 */
#include "Gui/Widgets/SectorView.h"

#include "Gui/Widgets/HexGrid.h"
#include "Gui/Widgets/HexView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using Common::DataStructs::StorageDevice;

namespace {

// Size is derived from the sector count so that the two agree: 1000 sectors give 512000 bytes.
StorageDevice SectorViewDevice(std::uint64_t sectors)
{
    StorageDevice device;
    device.UUID = "uuid-sv";
    device.LogicalSectorSize = 512;
    device.Sectors = sectors;
    device.Size = sectors * 512;
    return device;
}

// Compares the full text, including the ampersand that marks a mnemonic, so "View Random Sector"
// would not be found. The result is null when no button matches, and most callers use it without a
// check.
QPushButton* SectorViewButton(SectorView& view, const QString& text)
{
    for (QPushButton* b : view.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

TEST(SectorViewTest, FieldsHoldAsManyDigitsAsTheLastSector)
{
    SectorView view;
    // A million sectors end at 999999, so six digits are enough although the count itself has
    // seven.
    view.SetDevice(SectorViewDevice(1000000));
    EXPECT_EQ(view.SectorField()->maxLength(), 6);
    EXPECT_EQ(view.LastSectorField()->maxLength(), 6);
    EXPECT_EQ(view.LastSectorField()->text(), "999999");
    EXPECT_TRUE(view.LastSectorField()->isReadOnly());
}

TEST(SectorViewTest, TypedSectorNumbers)
{
    SectorView view;
    view.SetDevice(SectorViewDevice(1000));
    struct Case {
        QString typed;
        std::uint64_t expected;
    };
    // The cases share one view and depend on their order. The first moves to 17, and the refused
    // inputs after it must leave the view there. 5000 is past the end and lands on 999, the last
    // sector.
    const Case cases[] = {
        { "17", 17 },  { "abc", 17 },  { "-5", 17 },    { "", 17 },
        { "1e3", 17 }, { "999", 999 }, { "5000", 999 }, { "0", 0 },
    };
    for (const Case& c : cases) {
        // With the limit that fits sector 999, setText would cut "5000" down to "500", and the
        // clamp would never be reached.
        view.SectorField()->setMaxLength(32767);
        view.SectorField()->setText(c.typed);
        QTest::keyClick(view.SectorField(), Qt::Key_Return);
        EXPECT_EQ(view.Hex()->CurrentSector(), c.expected) << c.typed.toStdString();
    }
}

TEST(SectorViewTest, WithoutADeviceEveryControlLeavesSectorZero)
{
    SectorView view;
    QSignalSpy requests(&view, &SectorView::ReadDataRequest);
    for (const char* text : { "<<", "<", ">", ">>", "V&iew Random Sector" }) {
        QPushButton* button = SectorViewButton(view, text);
        ASSERT_NE(button, nullptr) << text;
        button->click();
        EXPECT_EQ(view.Hex()->CurrentSector(), 0u) << text;
    }
    // With no device there is nothing to map a slider position to, so neither the sector nor the
    // request count may change.
    view.Slider()->setValue(5);
    EXPECT_EQ(view.Hex()->CurrentSector(), 0u);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(SectorViewButton(view, ">")->objectName(), "Secondary");
    EXPECT_EQ(SectorViewButton(view, "V&iew Random Sector")->objectName(), "");
    EXPECT_EQ(SectorViewButton(view, "<<")->toolTip(), "Jump to first sector");
}

TEST(SectorViewTest, ButtonsMoveWithinTheDrive)
{
    SectorView view;
    QSignalSpy requests(&view, &SectorView::ReadDataRequest);
    // Fifty sectors are numbered 0 to 49. The clicks below go to 49, back to 48, to 0 and on to 1,
    // each starting from where the last one ended.
    view.SetDevice(SectorViewDevice(50));
    SectorViewButton(view, ">>")->click();
    EXPECT_EQ(view.Hex()->CurrentSector(), 49u);
    EXPECT_EQ(view.Slider()->value(), 49);
    SectorViewButton(view, "<")->click();
    EXPECT_EQ(view.Hex()->CurrentSector(), 48u);
    SectorViewButton(view, "<<")->click();
    EXPECT_EQ(view.Hex()->CurrentSector(), 0u);
    SectorViewButton(view, ">")->click();
    EXPECT_EQ(view.SectorField()->text(), "1");
    EXPECT_EQ(requests.last()[1].value<std::uint64_t>(), 1u);
}

// The panel keeps its column at its preferred width: a width kept from before the drive
// came would cut the character column off however wide the window is.
TEST(SectorViewTest, ColumnWidensToTheDrivesOffsets)
{
    SectorView view;
    view.resize(1400, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Both drives go through the same view, smallest first, so the second pass starts from a
    // column laid out for short offsets. At 512 bytes a sector, the larger drive has offsets
    // running up to 2^49.
    for (const std::uint64_t sectors : { 2048ULL, 1ULL << 40 }) {
        view.SetDevice(SectorViewDevice(sectors));
        // Layout changes are delivered as posted events, so they must be processed before widths
        // are compared.
        QCoreApplication::processEvents();
        const int grid = view.Hex()->Grid()->width();
        EXPECT_GE(view.Hex()->width(), grid) << sectors;
        // The panel adds no margins of its own around its column.
        EXPECT_EQ(view.minimumSizeHint().width(), grid) << sectors;
    }
}

TEST(SectorViewTest, HugeDriveSliderIsScaled)
{
    // A QSlider holds an int, so 2^40 sectors cannot map one to one. The full slider range stands
    // for the whole drive, and one step covers about 512 sectors.
    const std::uint64_t sectors = 1ULL << 40;
    const std::uint64_t last = sectors - 1;
    SectorView view;
    QSignalSpy requests(&view, &SectorView::ReadDataRequest);
    view.SetDevice(SectorViewDevice(sectors));
    EXPECT_EQ(view.Slider()->maximum(), INT_MAX);

    // Requests made while the device was being set are dropped, so the count below belongs to the
    // slider move alone.
    requests.clear();
    view.Slider()->setValue(1 << 30);
    ASSERT_EQ(requests.size(), 1);
    const std::uint64_t asked = requests.last()[1].value<std::uint64_t>();
    EXPECT_EQ(asked, SectorView::SliderSector(1 << 30, last));
    // Position 2^30 is about half of INT_MAX, so the sector should be near 2^39. The tolerance of
    // a millionth of the drive is roughly 1.1 million sectors.
    EXPECT_NEAR(static_cast<double>(asked), static_cast<double>(last) / 2, static_cast<double>(last) / 1e6);

    // An update from the hex view moves the slider without asking for anything.
    requests.clear();
    view.Hex()->SetSector(123456789012ULL);
    // A second request would mean that the slider's own move was taken for user input. With 512
    // sectors to a step, that would also replace the exact sector with a rounded one.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.last()[1].value<std::uint64_t>(), 123456789012ULL);
    EXPECT_EQ(view.Slider()->value(), SectorView::SliderPosition(123456789012ULL, last));
    EXPECT_EQ(view.Hex()->CurrentSector(), 123456789012ULL);

    // Both ends must map exactly, or the last sector could not be reached with the slider. A drive
    // that fits the int range is not scaled: 40 of 100 stays 40.
    EXPECT_EQ(SectorView::SliderPosition(last, last), INT_MAX);
    EXPECT_EQ(SectorView::SliderSector(INT_MAX, last), last);
    EXPECT_EQ(SectorView::SliderPosition(40, 100), 40);
    EXPECT_EQ(SectorView::SliderSector(40, 100), 40u);
}

TEST(SectorViewTest, RandomJumpsStayInRangeAndDifferBetweenViews)
{
    SectorView first;
    SectorView second;
    first.SetDevice(SectorViewDevice(1ULL << 40));
    second.SetDevice(SectorViewDevice(1ULL << 40));
    std::vector<std::uint64_t> a;
    std::vector<std::uint64_t> b;
    for (int i = 0; i < 8; ++i) {
        SectorViewButton(first, "V&iew Random Sector")->click();
        SectorViewButton(second, "V&iew Random Sector")->click();
        a.push_back(first.Hex()->CurrentSector());
        b.push_back(second.Hex()->CurrentSector());
        EXPECT_LT(a.back(), 1ULL << 40);
    }
    // Seeded independently: two generators agreeing on eight draws of 2^40 is impossible in practice.
    EXPECT_NE(a, b);
    EXPECT_GT(std::set<std::uint64_t>(a.begin(), a.end()).size(), 1u);

    SectorView small;
    small.SetDevice(SectorViewDevice(3));
    std::set<std::uint64_t> seen;
    // With three equally likely sectors, the chance of missing a given one in 200 draws is
    // (2/3)^200, about 10^-35.
    for (int i = 0; i < 200; ++i) {
        SectorViewButton(small, "V&iew Random Sector")->click();
        seen.insert(small.Hex()->CurrentSector());
    }
    EXPECT_EQ(seen, (std::set<std::uint64_t> { 0, 1, 2 }));
}

} // namespace
