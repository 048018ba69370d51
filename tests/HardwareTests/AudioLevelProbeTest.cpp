/*
 * Feeds hand-built sample blocks to an audio level probe and compares the level it signals with
 * one worked out beforehand. A table runs through four sample formats with silence, negative-only
 * input, full scale and blocks that end inside a frame, using a new probe for every row. A second
 * test writes with an unknown format and expects no signal. No audio device takes part: the two
 * helpers below build the format and the bytes.
 */
#include "HardwareTests/src/core/AudioLevelProbe.h"

#include <QByteArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the samples' memory as it stands, so the bytes are in the machine's own order; three
// qint16 values give 6 bytes.
template <class Sample>
QByteArray block(const std::vector<Sample>& samples)
{
    QByteArray bytes(qsizetype(samples.size() * sizeof(Sample)), '\0');
    std::memcpy(bytes.data(), samples.data(), size_t(bytes.size()));
    return bytes;
}

QAudioFormat format(QAudioFormat::SampleFormat sampleFormat, int channels)
{
    QAudioFormat result;
    result.setSampleRate(8000);
    result.setChannelCount(channels);
    result.setSampleFormat(sampleFormat);
    return result;
}

// Each block is consumed whole and gives one level: the largest positive sample of its
// whole frames on each format's own scale.
TEST(AudioLevelProbeTest, PeakOfEachBlock)
{
    struct Case {
        const char* name;
        QAudioFormat::SampleFormat format;
        int channels;
        QByteArray data;
        // Int16 is divided by 32767 and UInt8 by 255, so their top values give exactly 1. Int32 is
        // divided by 2147483648, so 1 << 30 gives exactly 0.5.
        float level;
    };
    const Case cases[] = {
        { "Int16 silence", QAudioFormat::Int16, 1, block<qint16>({ 0, 0, 0, 0 }), 0.0f },
        { "Int16 only negative", QAudioFormat::Int16, 1, block<qint16>({ -32768, -5, -30000 }), 0.0f },
        { "Int16 full scale", QAudioFormat::Int16, 1, block<qint16>({ 100, 32767, -32768 }), 1.0f },
        { "Int16 a tenth", QAudioFormat::Int16, 2, block<qint16>({ 0, 3277, -3277, 0 }), 3277 / 32767.0f },
        // One whole frame; the lone last byte would read as a loud sample with any byte after it.
        { "Int16 3 bytes", QAudioFormat::Int16, 1, block<qint16>({ 1000 }) + QByteArray("\x7f", 1), 1000 / 32767.0f },
        { "Int16 stereo partial frame", QAudioFormat::Int16, 2, block<qint16>({ 10, 20, 32767 }), 20 / 32767.0f },
        { "Int16 shorter than a frame", QAudioFormat::Int16, 2, block<qint16>({ 32767 }), 0.0f },
        { "empty block", QAudioFormat::Int16, 1, QByteArray(), 0.0f },
        { "UInt8 silence reads half", QAudioFormat::UInt8, 1, QByteArray(3, char(128)), 128 / 255.0f },
        { "UInt8 full scale", QAudioFormat::UInt8, 1, QByteArray("\x00\xff\x10", 3), 1.0f },
        { "Int32 half", QAudioFormat::Int32, 1, block<qint32>({ 1 << 30, -(1 << 30) }), 0.5f },
        { "Int32 full scale", QAudioFormat::Int32, 1, block<qint32>({ 2147483647 }), 2147483647 / 2147483648.0f },
        { "Float as is", QAudioFormat::Float, 2, block<float>({ 0.25f, -0.9f, 0.5f, 0.125f }), 0.5f },
        { "Float only negative", QAudioFormat::Float, 1, block<float>({ -0.5f }), 0.0f },
    };
    for (const Case& c : cases) {
        AudioLevelProbe probe(format(c.format, c.channels));
        QSignalSpy levels(&probe, &AudioLevelProbe::audioLevelUpdate);
        // The count includes bytes that are not measured: the 3-byte row must return 3 although
        // only its first 2 bytes form a frame.
        EXPECT_EQ(probe.write(c.data), c.data.size()) << c.name;
        // Even an empty block must signal once, with level 0. The assertion stops here on a
        // missing signal, because at(0) below needs an entry.
        ASSERT_EQ(levels.count(), 1) << c.name;
        EXPECT_FLOAT_EQ(levels.at(0).at(0).toFloat(), c.level) << c.name;
    }
}

TEST(AudioLevelProbeTest, OtherFormatsAreConsumedWithoutALevel)
{
    AudioLevelProbe probe(format(QAudioFormat::Unknown, 1));
    QSignalSpy levels(&probe, &AudioLevelProbe::audioLevelUpdate);
    const QByteArray loud = block<qint16>({ 32767, 32767 });
    // The probe still reports the whole block as written, 4 bytes here, so a writer would not see
    // a short write.
    EXPECT_EQ(probe.write(loud), loud.size());
    EXPECT_EQ(levels.count(), 0);
}

} // namespace
