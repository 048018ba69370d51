#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace Workflows {

// What the Play Sound step needs of a media player; the program plays through Qt
// Multimedia, tests replace it to see what the step asks for.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SoundPlayer() override = default;

    virtual void Load(const QUrl& source) = 0;
    // Plays the loaded sound loops times in a row.
    virtual void Play(int loops) = 0;

signals:
    void Loaded(qint64 durationMilliseconds);
    void Stopped();
    // A playback error or media that cannot be played.
    void Failed(int error, QString text);
};

} // namespace Workflows
