/*
 * Counts down on a repeating timer. With a duration of 3, start leads to ticks of 2, 1 and 0, then
 * to expired on the fourth timeout and on each one after it until stop is called.
 */
#include "HardwareTests/src/core/StressCountdown.h"

#include "common/Utils/SleepManager.h"

#include <QTimer>

namespace zkq::vormish {

StressCountdown::StressCountdown(int durationSeconds, int tickMs, QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_duration(durationSeconds)
{
    m_timer->setInterval(tickMs);
    connect(m_timer, &QTimer::timeout, this, &StressCountdown::onTimeout);
}

void StressCountdown::start()
{
    m_remaining = m_duration;
    m_timer->start();
    Common::Utils::SleepManager::Instance().Start(m_remaining / 60);
}

void StressCountdown::stop()
{
    if (m_timer->isActive())
        m_timer->stop();
}

void StressCountdown::onTimeout()
{
    if (--m_remaining < 0)
        emit expired();
    else
        emit ticked(m_remaining);
}

} // namespace zkq::vormish
