/*
 * Checks the dialog that edits the machine's date, time and zone. Zones are looked up by the
 * offset text at the start of their entry, and each entry's data holds the Windows zone id, from
 * which the tests work out the offset again through Qt. Changing the zone must convert the
 * displayed time so that it still means the same instant.
 */
#include "Gui/Dialogs/TimeDialog.h"

#include "support/TestMachine.h"

#include <QComboBox>
#include <QJsonObject>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The first listed zone whose offset from UTC is the given one right now.
int ZoneWithOffset(QComboBox* zones, int seconds)
{
    // Gives -1 if no zone has that offset, which callers check before using the index.
    return zones->findText(TimeDialog::OffsetText(seconds) + " ", Qt::MatchStartsWith);
}

class TimeDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1024, 768);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

} // namespace

TEST_F(TimeDialogTest, OffsetTexts)
{
    // The sign is written once for hours and minutes together: -12600 seconds is three and a half
    // hours behind, so "-3:30".
    const std::pair<int, const char*> cases[]
        = { { -12600, "(UTC -3:30)" }, { 20700, "(UTC +5:45)" },   { 0, "(UTC +0:00)" },
            { 3600, "(UTC +1:00)" },   { -43200, "(UTC -12:00)" }, { 50400, "(UTC +14:00)" } };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(TimeDialog::OffsetText(seconds), text) << seconds;
    }
}

TEST_F(TimeDialogTest, ZonesAreListedByOffsetWithTheirWindowsIds)
{
    TimeDialog dialog("Mar 03, 2025 10:00 AM", &window);
    QComboBox* zones = dialog.Zones();
    ASSERT_GT(zones->count(), 50);
    // Offsets are those of the present moment, so the expected texts and order shift with daylight
    // saving.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Lower than any real offset, so the first zone passes the order check.
    int previous = -100000;
    for (int i = 0; i < zones->count(); ++i) {
        const QByteArray id = zones->itemData(i).toByteArray();
        const int offset = QTimeZone(QTimeZone::windowsIdToDefaultIanaId(id)).offsetFromUtc(now);
        EXPECT_EQ(zones->itemText(i), TimeDialog::OffsetText(offset) + " " + QString::fromUtf8(id));
        EXPECT_EQ(zones->itemData(i, Qt::ToolTipRole).toString(), zones->itemText(i));
        EXPECT_GE(offset, previous);
        previous = offset;
    }
    // Zones at UTC itself are listed with "+".
    EXPECT_GE(ZoneWithOffset(zones, 0), 0);
    EXPECT_EQ(dialog.DateTimeText(), "Mar 03, 2025 10:00 AM");
}

TEST_F(TimeDialogTest, PickingAZoneKeepsTheInstant)
{
    TimeDialog dialog("Mar 03, 2025 10:00 AM", &window);
    QComboBox* zones = dialog.Zones();
    const int plusOne = ZoneWithOffset(zones, 3600);
    const int utc = ZoneWithOffset(zones, 0);
    ASSERT_GE(plusOne, 0);
    ASSERT_GE(utc, 0);
    // Both zones keep these offsets on 3 March 2025 too (no daylight saving then).
    const QByteArray plusOneId = zones->itemData(plusOne).toByteArray();
    const QByteArray utcId = zones->itemData(utc).toByteArray();
    const QDateTime day(QDate(2025, 3, 3), QTime(12, 0), QTimeZone::utc());
    // The zones were found by today's offset, which may not hold in March. In the northern summer
    // the first zone at +1:00 can be one that is at +0:00 in winter, and the times below would
    // then be wrong.
    if (QTimeZone(QTimeZone::windowsIdToDefaultIanaId(plusOneId)).offsetFromUtc(day) != 3600
        || QTimeZone(QTimeZone::windowsIdToDefaultIanaId(utcId)).offsetFromUtc(day) != 0) {
        GTEST_SKIP() << "no zone keeps its offset on the test day";
    }
    zones->setCurrentIndex(plusOne);
    // Set after the zone, so 10:00 is read as a time at +1:00, that is 09:00 UTC, which the next
    // zone change must show.
    dialog.Editor()->setDateTime(QDateTime(QDate(2025, 3, 3), QTime(10, 0)));
    zones->setCurrentIndex(utc);
    EXPECT_EQ(dialog.DateTimeText(), "Mar 03, 2025 09:00 AM");
    EXPECT_EQ(dialog.TimeZoneId(), QString::fromUtf8(utcId));
    zones->setCurrentIndex(plusOne);
    EXPECT_EQ(dialog.DateTimeText(), "Mar 03, 2025 10:00 AM");
    // The current zone again changes nothing.
    zones->setCurrentIndex(plusOne);
    EXPECT_EQ(dialog.DateTimeText(), "Mar 03, 2025 10:00 AM");
}

// The machine's zone is the one chosen at open, UTC among them (Qt names it by an id the
// Windows table lists only under its aliases).
TEST_F(TimeDialogTest, TheMachinesZoneIsPreselected)
{
    for (const char* zone : { "UTC", "W. Europe Standard Time", "Tokyo Standard Time" }) {
        // Has to exist before the dialog, which picks the machine's zone as it opens.
        TestMachine machine(QJsonObject { { "timeZone", zone } });
        TimeDialog dialog("Mar 03, 2025 10:00 AM", &window);
        EXPECT_EQ(dialog.Zones()->currentData().toByteArray(), QByteArray(zone)) << zone;
        EXPECT_TRUE(dialog.Zones()->currentText().endsWith(QString(" ") + zone)) << zone;
    }
}
