#include "HardwareTests/src/core/PlaybackDeviceListener.h"

#include <QMediaDevices>

namespace zkq::vormish {

PlaybackDeviceListener::PlaybackDeviceListener(int pollMs, QObject* parent)
    : QThread(parent)
    , m_pollMs(pollMs)
{
}

bool PlaybackDeviceListener::changed(const QList<QAudioDevice>& outputs) const
{
    if (outputs.size() != m_reported.size())
        return true;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        if (outputs.at(i).id() != m_reported.at(i).id())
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
        if (changed(outputs)) {
            m_reported = outputs;
            emit devicesUpdated(m_reported);
        }
        QThread::msleep(m_pollMs);
    }
}

} // namespace zkq::vormish
