#include "Device/Actions/ActionTable.h"

#include <gtest/gtest.h>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;

TEST(ActionTableTest, NamesTypesAndStates)
{
    EXPECT_EQ(ActionTable::ActionTypeText(1), "Overwrite");
    EXPECT_EQ(ActionTable::ActionTypeText(7), "");
    EXPECT_EQ(ActionTable::ActionTypeText(19), "Depopulation Restore");
    EXPECT_EQ(ActionTable::ActionTypeText(20), "");
    EXPECT_EQ(ActionTable::ActionStateText(ActionState::InProgress), "In Progress");
    EXPECT_EQ(ActionTable::ActionStateText(static_cast<ActionState>(9)), "");
}

TEST(ActionTableTest, RowsArePaddedToTheirColumns)
{
    ActionDetails pass;
    pass.ActionType = 1;
    pass.ActionState = ActionState::Success;
    pass.StartTime = 10 * 10'000'000LL;
    pass.EndTime = 75 * 10'000'000LL;
    pass.Speed = 1.5;
    pass.SectorsProcessed = 2048;
    pass.FailureReason = "100% done";
    const QString text = ActionTable::Text({ pass });
    const QStringList lines = text.split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "Action Sequence Results:");
    EXPECT_EQ(lines[1], QString(160, '-'));
    EXPECT_TRUE(lines[2].startsWith(QString("Type").leftJustified(32) + QString("State").leftJustified(11)));
    EXPECT_TRUE(lines[3].startsWith(QString("Overwrite").leftJustified(32) + QString("Success").leftJustified(11)
                                    + QString("65").leftJustified(9) + QString("1.5").leftJustified(12)
                                    + QString("2048").leftJustified(12)));
    EXPECT_TRUE(lines[3].endsWith("100% done"));
}
