#pragma once

#include <QtGlobal>

#include <optional>

class QIODevice;

// Reading RIFF/WAVE files: where the samples of a file are, so that a player hands an
// audio output the samples alone and never the header or trailing metadata as sound.
namespace zkq::vormish::WaveFile {

struct Chunk {
    qint64 offset = 0; // of the chunk's first payload byte
    qint64 size = 0;
};

// The "data" chunk of a RIFF/WAVE file open for reading, found by walking the chunk
// headers; none when the file is not RIFF/WAVE, has no data chunk, or a chunk's size
// runs past the end of the file.
std::optional<Chunk> findDataChunk(QIODevice& file);

} // namespace zkq::vormish::WaveFile
