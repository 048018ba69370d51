#include "Device/Actions/ActionTable.h"

#include "datastructs/ErrorCode.h"
#include "datastructs/Ticks.h"

#include <QLocale>

#include <array>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;

namespace ActionTable {

namespace {

constexpr int RuleLength = 160;
constexpr std::array<int, 8> Widths { 32, 11, 9, 12, 12, 12, 14, 25 };

QString Row(const std::array<QString, 9>& cells)
{
    // Concatenated rather than filled into a template, so that a "%" in a failure
    // reason cannot take another cell's place.
    QString row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        row += i < Widths.size() ? cells[i].leftJustified(Widths[i], QLatin1Char(' ')) : cells[i];
    }
    return row;
}

} // namespace

QString ActionTypeText(std::uint32_t type)
{
    static const std::array<const char*, 20> texts { "Unknown",
                                                     "Overwrite",
                                                     "Overwrite Smart SSD",
                                                     "Full Verify",
                                                     "Partial Verify",
                                                     "Firmware Erase",
                                                     "Trim",
                                                     "",
                                                     "Smart Gather",
                                                     "Self Test",
                                                     "Encryption Key Reset",
                                                     "Post Overwrite Pass",
                                                     "Zero First Sector",
                                                     "Tag Drive",
                                                     "Overwrite Pre Firmware",
                                                     "Verify Post Firmware",
                                                     "Preflight Check",
                                                     "Psid Revert",
                                                     "Depopulation Remove",
                                                     "Depopulation Restore" };
    return type < texts.size() ? QString::fromLatin1(texts[type]) : QString();
}

QString ActionStateText(ActionState state)
{
    static const std::array<const char*, 7> texts { "Unknown",  "Pending", "In Progress", "Skipped",
                                                    "Canceled", "Success", "Failure" };
    const auto index = static_cast<std::int32_t>(state);
    return index >= 0 && index < static_cast<std::int32_t>(texts.size()) ? QString::fromLatin1(texts[index])
                                                                         : QString();
}

QString Text(const std::vector<ActionDetails>& actions)
{
    QString text = QStringLiteral("Action Sequence Results:\n") + QString(RuleLength, QLatin1Char('-')) + '\n';
    text += Row({ "Type", "State", "Duration", "Speed", "Processed", "Errors", "Dirty Sectors", "Code",
                  "Failure Reason" })
        + '\n';
    for (const auto& action : actions) {
        text += Row({ ActionTypeText(action.ActionType), ActionStateText(action.ActionState),
                      QString::number((action.EndTime - action.StartTime) / Common::DataStructs::TicksPerSecond),
                      QString::number(action.Speed, 'g', QLocale::FloatingPointShortest),
                      QString::number(action.SectorsProcessed), QString::number(action.WriteErrors),
                      QString::number(action.DirtySectors),
                      QString::fromStdString(Common::DataStructs::ErrorCodeToString(action.Error)),
                      QString::fromStdString(action.FailureReason) })
            + '\n';
    }
    return text;
}

QDebug Write(QDebug stream, const std::vector<ActionDetails>& actions)
{
    stream.noquote() << Text(actions);
    return stream;
}

} // namespace ActionTable
