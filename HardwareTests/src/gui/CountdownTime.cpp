/*
 * Splits a count of seconds into hours, minutes and seconds, so 3725 reads "01:02:05".
 */
#include "HardwareTests/src/gui/CountdownTime.h"

#include <QTime>

namespace zkq::vormish {

QString countdownTime(int seconds)
{
    return QTime(seconds / 3600, seconds % 3600 / 60, seconds % 60).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace zkq::vormish
