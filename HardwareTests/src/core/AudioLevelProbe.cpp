/*
 * Measures audio written to it: writeData reads the block sample by sample in the given format,
 * scales each one and emits the largest, starting from 0 so that negative samples do not count.
 * The device opens itself on construction, ready to be written to.
 */
#include "HardwareTests/src/core/AudioLevelProbe.h"

#include <algorithm>
#include <cstring>

namespace {

template <class Sample>
Sample sampleAt(const char* data, qint64 index)
{
    Sample value;
    // Copied rather than cast, since the buffer need not be aligned for Sample.
    std::memcpy(&value, data + index * qint64(sizeof(Sample)), sizeof(Sample));
    return value;
}

float sampleLevel(QAudioFormat::SampleFormat format, const char* data, qint64 index)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return float(sampleAt<quint8>(data, index) / 255.0);
    case QAudioFormat::Int16:
        return float(sampleAt<qint16>(data, index) / 32767.0);
    case QAudioFormat::Int32:
        return float(sampleAt<qint32>(data, index) * (1.0 / 2147483648.0));
    case QAudioFormat::Float:
        return sampleAt<float>(data, index);
    default:
        return 0.0f;
    }
}

} // namespace

AudioLevelProbe::AudioLevelProbe(const QAudioFormat& format, QObject* parent)
    : QIODevice(parent)
    , m_format(format)
{
    open(QIODevice::WriteOnly);
}

AudioLevelProbe::~AudioLevelProbe()
{
    close();
}

qint64 AudioLevelProbe::readData(char*, qint64)
{
    return 0;
}

qint64 AudioLevelProbe::writeData(const char* data, qint64 size)
{
    qint64 sampleSize = 0;
    switch (m_format.sampleFormat()) {
    case QAudioFormat::UInt8:
        sampleSize = 1;
        break;
    case QAudioFormat::Int16:
        sampleSize = 2;
        break;
    case QAudioFormat::Int32:
    case QAudioFormat::Float:
        sampleSize = 4;
        break;
    default:
        // Unsupported formats are consumed without emitting a level.
        return size;
    }
    // A format without channels has no frames to measure; it still reports silence.
    const qint64 channels = std::max(m_format.channelCount(), 0);
    // Counts whole frames: 10 bytes of stereo Int16 give 2 frames, 4 samples, and the last 2 bytes
    // are ignored.
    const qint64 samples = channels == 0 ? 0 : size / (channels * sampleSize) * channels;
    float level = 0.0f;
    for (qint64 i = 0; i < samples; ++i)
        level = std::max(level, sampleLevel(m_format.sampleFormat(), data, i));
    emit audioLevelUpdate(level);
    // Reports everything as taken, so the writer has no remainder to resend.
    return size;
}
