#include "startup/tasks/IAction.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include <QCoreApplication>
#include <QThread>

void IAction::loadOptions(const StartupOptions& options)
{
    m_live = !options.flag(QLatin1String(StartupOptionNames::DryRun));
}

bool IAction::isSkippable() const
{
    return m_skippable;
}

bool IAction::isRetriable() const
{
    return m_retriable;
}

void IAction::cancel()
{
    m_cancelled.exchange(true);
}

void IAction::waitMinimumDuration()
{
    if (m_cancelled.load() || !m_clock.isValid())
        return;
    const qint64 missing = m_minimumDuration - m_clock.elapsed();
    if (missing <= 0)
        return;
    QThread::msleep(static_cast<unsigned long>(missing));
    QCoreApplication::processEvents();
}
