#pragma once

#include <QAudioFormat>
#include <QIODevice>

// The sink a recording streams into: each block written becomes one peak level, the
// largest positive sample on the scale 0 to 1. Nothing is kept between blocks.
class AudioLevelProbe : public QIODevice {
    Q_OBJECT

public:
    explicit AudioLevelProbe(const QAudioFormat& format, QObject* parent = nullptr);
    ~AudioLevelProbe() override;

signals:
    void audioLevelUpdate(float level);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QAudioFormat m_format;
};
