/*
 * Polls the audio outputs on a separate thread, sending the full list once at the start and again
 * after each change.
 */
#include "HardwareTests/src/core/PlaybackDeviceListener.h"

#include <QMediaDevices>

namespace zkq::vormish {

PlaybackDeviceListener::PlaybackDeviceListener(int pollMs, QObject* parent)
    : QThread(parent)
    , m_pollMs(pollMs)
{
}

bool PlaybackDeviceListener::differs(const QList<QAudioDevice>& outputs, const QList<QAudioDevice>& reported)
{
    if (outputs.size() != reported.size())
        return true;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        // Compares by position, so the same devices in another order count as a change.
        if (outputs.at(i).id() != reported.at(i).id())
            return true;
    }
    return false;
}

void PlaybackDeviceListener::run()
{
    m_reported = QMediaDevices::audioOutputs();
    emit devicesUpdated(m_reported);
    while (!isInterruptionRequested()) {
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        if (differs(outputs, m_reported)) {
            m_reported = outputs;
            emit devicesUpdated(m_reported);
        }
        // An interruption is noticed only after this sleep, up to 2000 ms by default.
        QThread::msleep(m_pollMs);
    }
}

} // namespace zkq::vormish
