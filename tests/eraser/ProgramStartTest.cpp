/*
 * Swaps in a Qt message handler that collects messages, logs one line per table row and compares
 * type and text in order.
 */
#include "eraser/Program/ProgramStart.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// At namespace scope because qInstallMessageHandler takes a plain function pointer, which cannot
// capture.
std::vector<std::pair<QtMsgType, QString>> seen;

void Record(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    seen.emplace_back(type, message);
}

} // namespace

TEST(ProgramStartTest, ImagingLinesKeepTheirLevel)
{
    // Level 7, beyond the run 0 to 3, is expected as info.
    const std::vector<std::pair<int, QtMsgType>> levels {
        { 0, QtDebugMsg }, { 1, QtInfoMsg }, { 2, QtWarningMsg }, { 3, QtCriticalMsg }, { 7, QtInfoMsg },
    };
    seen.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Record);
    for (const auto& [level, type] : levels) {
        ProgramStart::ReimagingLoggingCallback(static_cast<tov::imaging::LogLevel>(level),
                                               "imaging line " + std::to_string(level));
    }
    // Restored before the assertions, since a failing ASSERT_EQ returns at once.
    qInstallMessageHandler(previous);
    ASSERT_EQ(seen.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(seen[i].first, levels[i].second) << levels[i].first;
        EXPECT_TRUE(seen[i].second.contains(QString("imaging line %1").arg(levels[i].first)));
    }
}
