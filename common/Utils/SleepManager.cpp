#include "common/Utils/SleepManager.h"

#include "common/Platform/Windows/System.h"

#include <QProcess>

namespace Common::Utils {

SleepManager& SleepManager::Instance()
{
    static SleepManager manager;
    return manager;
}

SleepManager::SleepManager(int tickMs, QObject* parent)
    : QObject(parent)
    , timer(this)
{
    timer.setInterval(tickMs);
    connect(&timer, &QTimer::timeout, this, &SleepManager::OnTimeout);
}

SleepManager::~SleepManager()
{
    minutesLeft = 0;
    timer.stop();
    if (token) {
        Platform::AllowIdleSleep(token);
        // No event loop may run again at program exit, so the token goes now.
        delete token;
        token = nullptr;
    }
}

void SleepManager::Start(int minutes)
{
    if (minutesLeft >= minutes + 1)
        return;
    timer.stop();
    minutesLeft = minutes + 1;
    if (!token)
        token = Platform::PreventIdleSleep();
    timer.start();
}

void SleepManager::OnTimeout()
{
    if (--minutesLeft > 0)
        return;
    minutesLeft = 0;
    timer.stop();
    if (!token)
        return;
    Platform::AllowIdleSleep(token);
    token->deleteLater();
    token = nullptr;
}

} // namespace Common::Utils
