#include "winapi/user/DeviceBroadcast.h"
#include "winapi/user/Dwm.h"

#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Keeps every volume broadcast: the event, the letters and the header's type.
class Recorder : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* msg = static_cast<const MSG*>(message);
        if (eventType != "windows_generic_MSG" || msg->message != WM_DEVICECHANGE)
            return false;
        const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(msg->lParam);
        seen.append({ msg->wParam, volume->dbcv_unitmask, volume->dbcv_devicetype });
        return false;
    }
    struct Seen {
        WPARAM event;
        DWORD letters;
        DWORD type;
    };
    QList<Seen> seen;
};

QJsonObject Stick(int number, const char* letter)
{
    return QJsonObject {
        { "number", number },
        { "personality", "usb-generic" },
        { "bus", "usb" },
        { "model", "Stick" },
        { "serial", QString("S%1").arg(number) },
        { "sizeBytes", 8 * 1024 * 1024 },
        { "removable", true },
        { "partitions",
          QJsonArray { QJsonObject { { "offset", 1024 * 1024 },
                                     { "length", 7 * 1024 * 1024 },
                                     { "volumeGuid", QString("{6d0c1a52-0000-4000-8000-00000000001%1}").arg(number) },
                                     { "letters", QJsonArray { letter } },
                                     { "fileSystem", "FAT32" } } } },
    };
}

bool WaitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

} // namespace

TEST(DeviceBroadcast, PulledAndReturnedDrivesBroadcastTheirLetters)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray { Stick(1, "E"), Stick(2, "F") });
    EXPECT_EQ(winapi::user::PresentVolumeLetters() & 0x30u, 0x30u);
    Recorder recorder;
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&recorder);
    {
        QObject subscriber;
        winapi::user::SubscribeDeviceBroadcasts(&subscriber);
        ASSERT_TRUE(StorageDrives::SetPresent(2, false));
        ASSERT_TRUE(WaitFor([&] {
            return recorder.seen.size() == 1;
        }));
        EXPECT_EQ(recorder.seen[0].event, DBT_DEVICEREMOVECOMPLETE);
        EXPECT_EQ(recorder.seen[0].letters, 1u << ('F' - 'A'));
        EXPECT_EQ(recorder.seen[0].type, DBT_DEVTYP_VOLUME);
        ASSERT_TRUE(StorageDrives::SetPresent(2, true));
        ASSERT_TRUE(WaitFor([&] {
            return recorder.seen.size() == 2;
        }));
        EXPECT_EQ(recorder.seen[1].event, DBT_DEVICEARRIVAL);
        EXPECT_EQ(recorder.seen[1].letters, 1u << ('F' - 'A'));
        winapi::user::UnsubscribeDeviceBroadcasts(&subscriber);
        // Nothing is watched any more.
        ASSERT_TRUE(StorageDrives::SetPresent(1, false));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 600);
        EXPECT_EQ(recorder.seen.size(), 2);
    }
    QAbstractEventDispatcher::instance()->removeNativeEventFilter(&recorder);
}

TEST(Dwm, DarkModeAttributeTakesAFourByteValue)
{
    const BOOL value = FALSE;
    EXPECT_EQ(DwmSetWindowAttribute(nullptr, DWMWA_USE_IMMERSIVE_DARK_MODE, &value, sizeof(value)), S_OK);
    EXPECT_EQ(DwmSetWindowAttribute(nullptr, DWMWA_USE_IMMERSIVE_DARK_MODE, &value, 1), E_INVALIDARG);
    EXPECT_EQ(DwmSetWindowAttribute(nullptr, DWMWA_USE_IMMERSIVE_DARK_MODE, nullptr, sizeof(value)), E_INVALIDARG);
    EXPECT_EQ(DwmSetWindowAttribute(nullptr, 33, &value, sizeof(value)), E_INVALIDARG);
}
