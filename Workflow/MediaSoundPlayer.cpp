/*
 * Plays a sound from a URL and tells its owner by signals how that goes. Load creates the player,
 * Play starts it, and Stopped follows when playback ends. Without an audio output there is no
 * player, and Play does nothing.
 */
#include "Workflow/MediaSoundPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>

namespace Workflows {

MediaSoundPlayer::MediaSoundPlayer(QObject* parent)
    : SoundPlayer(parent)
{
}

void MediaSoundPlayer::Load(const QUrl& source)
{
    // Without an audio output this Qt's media back ends crash in their constructors or
    // render threads: nothing is played then.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        // Posted to the event loop, so a caller that connects to Failed only after Load returns
        // still gets it.
        QTimer::singleShot(0, this, [this] {
            emit Failed(static_cast<int>(QMediaPlayer::ResourceError), tr("No audio output is available"));
        });
        return;
    }
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_output->setVolume(1.0F);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // The playback check keeps Loaded from being emitted again while the sound is already
        // playing.
        if (status == QMediaPlayer::LoadedMedia && m_player->playbackState() != QMediaPlayer::PlayingState)
            emit Loaded(m_player->duration());
        else if (status == QMediaPlayer::InvalidMedia)
            emit Failed(static_cast<int>(QMediaPlayer::FormatError), tr("The media cannot be played"));
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::StoppedState)
            emit Stopped();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        emit Failed(static_cast<int>(error), text);
    });
    // Set last, so that no signal from loading is emitted before its handler is connected.
    m_player->setSource(source);
}

void MediaSoundPlayer::Play(int loops)
{
    if (!m_player)
        return;
    m_player->setLoops(loops);
    m_player->play();
}

} // namespace Workflows
