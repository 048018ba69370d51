/*
 * Polls the set of volume letters on a timer and turns each difference into device-change
 * messages. PresentVolumeLetters computes the set as a bit mask; a VolumeWatcher keeps the last
 * one, compares, and hands what changed to Broadcast, which runs the thread's native event
 * filters. Letters already there at subscription are not announced, and a change undone between
 * two looks goes unseen.
 */
#include "winapi/user/DeviceBroadcast.h"

#ifndef _WIN32

#include "winapi/storage/StorageMachine.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace winapi::user {

namespace {

// How often the letters are compared; a hot-plug notice takes about as long on Windows.
constexpr int WatchInterval = 250;

// The filters run before this returns, so both structures can live on the stack. A filter that
// needs the volume data later must copy it.
void Broadcast(QAbstractEventDispatcher* dispatcher, WPARAM event, DWORD letters)
{
    DEV_BROADCAST_VOLUME volume {};
    volume.dbcv_size = sizeof(volume);
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    volume.dbcv_unitmask = letters;
    MSG message {};
    message.message = WM_DEVICECHANGE;
    message.wParam = event;
    message.lParam = reinterpret_cast<LPARAM>(&volume);
    qintptr result = 0;
    dispatcher->filterNativeEvent(QByteArrayLiteral("windows_generic_MSG"), &message, &result);
}

// One watcher per subscriber, living on its thread.
class VolumeWatcher : public QObject {
public:
    // The timer fires on the thread that constructs the watcher, so subscribing has to happen on
    // the subscriber's own thread.
    explicit VolumeWatcher(QObject* subscriber)
        : QObject(subscriber)
        , m_letters(PresentVolumeLetters())
    {
        connect(&m_timer, &QTimer::timeout, this, &VolumeWatcher::look);
        m_timer.start(WatchInterval);
    }

private:
    void look()
    {
        const DWORD now = PresentVolumeLetters();
        // With C and D before (0xC) and C and E now (0x14), arrived is 0x10 and removed is 0x8.
        const DWORD arrived = now & ~m_letters;
        const DWORD removed = m_letters & ~now;
        m_letters = now;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
        if (!dispatcher)
            return;
        if (removed)
            Broadcast(dispatcher, DBT_DEVICEREMOVECOMPLETE, removed);
        if (arrived)
            Broadcast(dispatcher, DBT_DEVICEARRIVAL, arrived);
    }

    DWORD m_letters;
    QTimer m_timer;
};

} // namespace

DWORD PresentVolumeLetters()
{
    const auto machine = storage::StorageMachine::Current();
    DWORD mask = 0;
    // The lock is released on return, so it is not held while a broadcast's filters run.
    std::lock_guard<std::mutex> guard(machine->StateLock());
    for (const auto& volume : machine->Volumes()) {
        // One missing drive rules out a volume that spans several. A volume without extents counts
        // as present.
        bool present = true;
        for (const auto& extent : volume->extents) {
            const auto drive = machine->FindDrive(extent.diskNumber);
            present = present && drive && drive->Present();
        }
        if (!present)
            continue;
        for (const QString& mountPoint : volume->mountPoints)
            if (mountPoint.size() == 3 && mountPoint[0] >= QLatin1Char('A') && mountPoint[0] <= QLatin1Char('Z'))
                mask |= 1u << (mountPoint[0].unicode() - 'A');
    }
    return mask;
}

void SubscribeDeviceBroadcasts(QObject* subscriber)
{
    // A child of the subscriber: it goes with it, on its thread.
    new VolumeWatcher(subscriber);
}

void UnsubscribeDeviceBroadcasts(QObject* subscriber)
{
    for (QObject* child : subscriber->children())
        if (auto* watcher = dynamic_cast<VolumeWatcher*>(child))
            delete watcher;
}

} // namespace winapi::user

#endif
