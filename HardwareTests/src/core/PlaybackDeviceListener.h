#pragma once

#include <QAudioDevice>
#include <QList>
#include <QThread>

namespace zkq::vormish {

// Watches the audio outputs while a speaker test runs and reports the list whenever its
// length or the device at any position changes.
class PlaybackDeviceListener : public QThread {
    Q_OBJECT

public:
    static constexpr int PollMs = 2000;

    explicit PlaybackDeviceListener(int pollMs = PollMs, QObject* parent = nullptr);

    // Whether a list of outputs differs from the one reported before: another length, or
    // another device at some position.
    static bool differs(const QList<QAudioDevice>& outputs, const QList<QAudioDevice>& reported);

signals:
    void devicesUpdated(const QList<QAudioDevice>& devices);

protected:
    void run() override;

private:
    int m_pollMs;
    QList<QAudioDevice> m_reported;
};

} // namespace zkq::vormish
