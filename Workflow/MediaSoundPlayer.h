#pragma once

#include "Workflow/SoundPlayer.h"

class QAudioOutput;
class QMediaPlayer;

namespace Workflows {

// Plays through QMediaPlayer on the default audio output at full volume; without any
// audio output it fails at once. Made on the thread that waits for it, which must
// process its events.
class MediaSoundPlayer : public SoundPlayer {
    Q_OBJECT
public:
    explicit MediaSoundPlayer(QObject* parent = nullptr);

    void Load(const QUrl& source) override;
    void Play(int loops) override;

private:
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
};

} // namespace Workflows
