#include "common/Networking/WCWebSocket.h"

#include "support/PeakMemory.h"
#include "support/WebSocketListener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

namespace {

constexpr qint64 MiB = 1024 * 1024;
// The peak the process may reach while a listener pushes a huge message at it.
constexpr qint64 PeakLimitMiB = 300;

} // namespace

// A listener's message is never read by the progress link; a huge one is refused while
// it arrives (the client closes with 1009), whether it comes in small frames or one
// frame over the limit, so it is never held.
TEST(WCWebSocketTest, HugeMessageFromTheListenerIsRefusedAsItArrives)
{
    const struct {
        const char* name;
        qint64 frameBytes;
    } rows[] = {
        { "frames of 64 KiB", 64 * 1024 },
        { "frames of 4 MiB", 4 * MiB },
    };
    for (const auto& row : rows) {
        WebSocketListener listener;
        listener.SendOnConnect(512 * MiB, row.frameBytes);
        ASSERT_TRUE(listener.Start()) << row.name;
        const PeakMemory peak;
        WCWebSocket client(0);
        client.Open(QUrl(listener.Url()), QStringLiteral("{\"hello\":1}"));
        const QDeadlineTimer deadline(120000);
        while (listener.CloseCodes().isEmpty() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(10);
        }
        // The client closes with the rest of the message unread, so its TCP reset may reach
        // the listener before the close frame does: the listener then records 1006.
        ASSERT_EQ(listener.CloseCodes().size(), 1) << row.name;
        EXPECT_EQ(client.GetCloseCode(), 1009) << row.name;
        std::cout << row.name << ": peak " << peak.PeakMiB() << " MiB from " << peak.StartMiB() << " MiB"
                  << (peak.Reset() ? "" : " (peak of the whole process)") << std::endl;
        EXPECT_LT(peak.PeakMiB(), PeakLimitMiB) << row.name;
    }
}
