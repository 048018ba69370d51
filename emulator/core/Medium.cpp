/*
 * Stores a drive's bytes in a sparse file and works out on each access what they look like through
 * the current key and background. The public calls check the range, take the state lock and pass
 * to the Locked methods, which call one another without locking again. Reads walk the file's data
 * and holes: data goes through the key stream, holes are computed from the background. Writes skip
 * all that while the medium is plain, and otherwise rewrite whole blocks. Erasures change the key
 * or background, drop blocks and save the state beside the image, so the next Open can still
 * decode the file.
 */
#include "emulator/core/Medium.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <utility>

namespace emu {

namespace {

// Granule of the key stream and of read-modify-write; holes are dropped in these units.
constexpr uint64_t kBlock = 4096;
constexpr uint64_t kChunk = 1 << 20;
// Stripes cycle through zeros, noise and pattern, so offset 131072 lies in stripe 2 and reads as
// pattern.
constexpr uint64_t kMixedStripe = 64 * 1024;

uint64_t Mix(uint64_t x)
{
    // splitmix64 finaliser: cheap and well spread, enough to make old data unrecognisable.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Each word depends only on the seed and its index, so a read can start anywhere without
// generating the stream before it.
uint64_t StreamWord(uint64_t seed, uint64_t wordIndex)
{
    return Mix(seed ^ Mix(wordIndex));
}

// Applies `op(byte, streamByte)` over the key stream of `seed`, one stream word per 8 bytes.
template <typename Op>
void ForStream(uint64_t seed, uint64_t offset, std::span<uint8_t> bytes, Op op)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const uint64_t position = offset + i;
        // Word and lane come from the absolute position, so a byte gets the same stream byte
        // however a transfer is split. Offset 13, for example, starts in word 1 at lane 5, a shift
        // of 40 bits.
        const uint64_t word = StreamWord(seed, position >> 3);
        for (uint64_t lane = position & 7; lane < 8 && i < bytes.size(); ++lane, ++i)
            bytes[i] = op(bytes[i], static_cast<uint8_t>(word >> (8 * lane)));
    }
}

uint64_t NewKey()
{
    std::random_device device;
    uint64_t key = 0;
    // Zero stands for "no key" in Transform and IsPlain, so it must not come out as a real key.
    while (key == 0)
        key = (static_cast<uint64_t>(device()) << 32) ^ device();
    return key;
}

// Loops because pread may return fewer bytes than asked or be interrupted by a signal. On false,
// part of the buffer may already be filled.
bool FullPread(int fd, uint8_t* data, size_t length, uint64_t offset)
{
    while (length > 0) {
        const ssize_t got = ::pread(fd, data, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0) { // past the end of a file shorter than the medium: unwritten
            std::fill(data, data + length, 0);
            return true;
        }
        data += got;
        length -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

bool FullPwrite(int fd, const uint8_t* data, size_t length, uint64_t offset)
{
    while (length > 0) {
        const ssize_t put = ::pwrite(fd, data, length, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure too, since retrying it could loop forever.
        if (put <= 0)
            return false;
        data += put;
        length -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
    return true;
}

} // namespace

Medium::~Medium()
{
    // fd_ is still -1 when Open gave up before or at opening the image.
    if (fd_ >= 0)
        ::close(fd_);
}

std::shared_ptr<Medium> Medium::Open(const QString& imagePath, uint64_t sizeBytes, uint32_t logicalSectorSize,
                                     uint32_t physicalSectorSize, QString* error)
{
    auto fail = [&](const QString& why) -> std::shared_ptr<Medium> {
        if (error)
            *error = why;
        return nullptr;
    };
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 520 & 519 is
    // 512 and is refused.
    if (logicalSectorSize < 512 || (logicalSectorSize & (logicalSectorSize - 1)) != 0)
        return fail(
            QStringLiteral("logical sector size %1 is not a power of two of at least 512").arg(logicalSectorSize));
    if (physicalSectorSize < logicalSectorSize || (physicalSectorSize & (physicalSectorSize - 1)) != 0)
        return fail(QStringLiteral("physical sector size %1 is not a power of two at least the logical one")
                        .arg(physicalSectorSize));
    if (sizeBytes == 0 || sizeBytes % logicalSectorSize != 0)
        return fail(QStringLiteral("size %1 is not a positive multiple of the sector size").arg(sizeBytes));

    // The constructor is private, which rules out make_shared. Holding the object from here on
    // also lets the destructor close the descriptor on each failing return below.
    std::shared_ptr<Medium> medium(new Medium());
    medium->path_ = imagePath;
    medium->statePath_ = imagePath + QStringLiteral(".medium");
    medium->size_ = sizeBytes;
    medium->logical_ = logicalSectorSize;
    medium->physical_ = physicalSectorSize;
    const QByteArray native = QFile::encodeName(imagePath);
    medium->fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (medium->fd_ < 0)
        return fail(QStringLiteral("cannot open image %1: %2").arg(imagePath, QString::fromLocal8Bit(strerror(errno))));
    // Extending a shorter image adds a hole, which costs no space and reads as the background; a
    // longer image is cut to size.
    if (::ftruncate(medium->fd_, static_cast<off_t>(sizeBytes)) != 0)
        return fail(QStringLiteral("cannot size image %1: %2").arg(imagePath, QString::fromLocal8Bit(strerror(errno))));
    if (!medium->LoadState())
        return fail(QStringLiteral("unreadable medium state %1").arg(medium->statePath_));
    return medium;
}

bool Medium::LoadState()
{
    // No state file means a new medium: the member defaults (key 0, zero background) already
    // describe it. No lock is needed, as Open has not yet handed the object out.
    QFile file(statePath_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    key_ = state.value("key").toString().toULongLong(nullptr, 16);
    generation_ = state.value("generation").toString().toULongLong(nullptr, 16);
    noiseSeed_ = state.value("noiseSeed").toString().toULongLong(nullptr, 16);
    const QString background = state.value("background").toString();
    const QByteArray pattern = QByteArray::fromHex(state.value("pattern").toString().toLatin1());
    pattern_.assign(pattern.begin(), pattern.end());
    // Pattern and mixed backgrounds take offsets modulo the pattern's length, so an empty pattern
    // must not get through; such a state loads as zero background.
    if (background == QLatin1String("pattern") && !pattern_.empty())
        background_ = Background::Pattern;
    else if (background == QLatin1String("noise"))
        background_ = Background::Noise;
    else if (background == QLatin1String("mixed") && !pattern_.empty())
        background_ = Background::Mixed;
    else
        background_ = Background::Zero;
    return true;
}

bool Medium::SaveState() const
{
    QJsonObject state;
    // Hex strings keep all 64 bits, which a JSON number held as a double would not.
    state["key"] = QString::number(key_, 16);
    state["generation"] = QString::number(generation_, 16);
    state["noiseSeed"] = QString::number(noiseSeed_, 16);
    state["background"] = background_ == Background::Pattern ? QStringLiteral("pattern")
        : background_ == Background::Noise                   ? QStringLiteral("noise")
        : background_ == Background::Mixed                   ? QStringLiteral("mixed")
                                                             : QStringLiteral("zero");
    state["pattern"] = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(pattern_.data()), static_cast<qsizetype>(pattern_.size())).toHex());
    // QSaveFile replaces the old state only on commit, so a failed save leaves the previous file
    // whole.
    QSaveFile file(statePath_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
    return file.commit();
}

bool Medium::IsPlain() const
{
    return key_ == 0 && background_ == Background::Zero;
}

// XOR undoes itself, so this one method both encodes and decodes. The offset must be the bytes'
// place on the medium, or the wrong part of the stream is applied.
void Medium::Transform(uint64_t offset, std::span<uint8_t> bytes) const
{
    if (key_ == 0)
        return;
    ForStream(key_, offset, bytes, [](uint8_t byte, uint8_t stream) {
        return static_cast<uint8_t>(byte ^ stream);
    });
}

// Produces what the host sees, so the result must not go through Transform as well.
void Medium::SynthesizeBackground(uint64_t offset, std::span<uint8_t> bytes) const
{
    switch (background_) {
    case Background::Zero:
        std::fill(bytes.begin(), bytes.end(), 0);
        break;
    case Background::Pattern:
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = pattern_[(offset + i) % pattern_.size()];
        break;
    case Background::Noise:
        ForStream(noiseSeed_, offset, bytes, [](uint8_t, uint8_t stream) {
            return stream;
        });
        break;
    case Background::Mixed:
        for (size_t i = 0; i < bytes.size();) {
            const uint64_t at = offset + i;
            const uint64_t stripe = at / kMixedStripe;
            // Stops at the stripe's end: from offset 65000 the first piece is at most 536 bytes,
            // up to 65536.
            const size_t piece
                = static_cast<size_t>(std::min<uint64_t>(bytes.size() - i, (stripe + 1) * kMixedStripe - at));
            const auto part = bytes.subspan(i, piece);
            if (stripe % 3 == 0) {
                std::fill(part.begin(), part.end(), 0);
            } else if (stripe % 3 == 1) {
                ForStream(noiseSeed_, at, part, [](uint8_t, uint8_t stream) {
                    return stream;
                });
            } else {
                for (size_t k = 0; k < piece; ++k)
                    part[k] = pattern_[(at + k) % pattern_.size()];
            }
            i += piece;
        }
        break;
    }
}

bool Medium::Read(uint64_t offset, std::span<uint8_t> out) const
{
    // Subtracting avoids the overflow that offset + size could run into with a huge offset.
    if (offset > size_ || out.size() > size_ - offset)
        return false;
    std::lock_guard lock(stateLock_);
    return ReadLocked(offset, out);
}

// The caller must hold stateLock_, which is not recursive: WriteLocked comes here in the middle of
// its own update.
bool Medium::ReadLocked(uint64_t offset, std::span<uint8_t> out) const
{
    if (IsPlain())
        return FullPread(fd_, out.data(), out.size(), offset);
    // Walk data and holes: holes read as the background, data is stored under the key.
    const uint64_t end = offset + out.size();
    uint64_t position = offset;
    while (position < end) {
        // SEEK_DATA finds the next stored byte at or after position. ENXIO means there is none, so
        // the rest of the range is one hole; other errors fail the read.
        const off_t data = ::lseek(fd_, static_cast<off_t>(position), SEEK_DATA);
        uint64_t holeEnd = end;
        if (data >= 0)
            holeEnd = std::min<uint64_t>(end, static_cast<uint64_t>(data));
        else if (errno != ENXIO)
            return false;
        if (holeEnd > position) {
            SynthesizeBackground(position, out.subspan(position - offset, holeEnd - position));
            position = holeEnd;
            continue;
        }
        const off_t hole = ::lseek(fd_, static_cast<off_t>(position), SEEK_HOLE);
        // If the hole lookup fails, the rest of the range is treated as data.
        const uint64_t dataEnd = hole < 0 ? end : std::min<uint64_t>(end, static_cast<uint64_t>(hole));
        auto piece = out.subspan(position - offset, dataEnd - position);
        if (!FullPread(fd_, piece.data(), piece.size(), position))
            return false;
        Transform(position, piece);
        position = dataEnd;
    }
    return true;
}

bool Medium::Write(uint64_t offset, std::span<const uint8_t> data)
{
    if (offset > size_ || data.size() > size_ - offset)
        return false;
    std::lock_guard lock(stateLock_);
    return WriteLocked(offset, data);
}

bool Medium::WriteLocked(uint64_t offset, std::span<const uint8_t> data)
{
    if (IsPlain())
        return FullPwrite(fd_, data.data(), data.size(), offset);
    // Whole blocks only, so no block is ever half stored and half background.
    const uint64_t end = offset + data.size();
    std::vector<uint8_t> buffer;
    uint64_t position = offset;
    while (position < end) {
        // A write of 512 bytes at 5000 gives blockStart 4096, stop 5512 and alignedEnd 8192, so
        // one block is read, patched and written back. The last block is cut at the medium's end
        // when the size is no multiple of 4096.
        const uint64_t blockStart = position / kBlock * kBlock;
        const uint64_t stop = std::min(end, blockStart + kChunk);
        const uint64_t alignedEnd = std::min<uint64_t>(size_, (stop + kBlock - 1) / kBlock * kBlock);
        buffer.resize(alignedEnd - blockStart);
        // Only the first and last rounds can be partial, because a full chunk ends on a block
        // boundary. Other rounds overwrite the whole buffer, which still holds encoded bytes from
        // the round before.
        const bool partial = blockStart < position || alignedEnd > stop;
        if (partial && !ReadLocked(blockStart, buffer))
            return false;
        std::copy(data.begin() + static_cast<ptrdiff_t>(position - offset),
                  data.begin() + static_cast<ptrdiff_t>(stop - offset),
                  buffer.begin() + static_cast<ptrdiff_t>(position - blockStart));
        if (!WriteBlocks(blockStart, buffer))
            return false;
        position = stop;
    }
    return true;
}

// Encodes in place: afterwards the caller's buffer holds the stored form, not the plain data.
bool Medium::WriteBlocks(uint64_t alignedOffset, std::span<uint8_t> plain)
{
    Transform(alignedOffset, plain);
    return FullPwrite(fd_, plain.data(), plain.size(), alignedOffset);
}

bool Medium::FillZero(uint64_t offset, uint64_t length)
{
    static constexpr uint8_t kZero[1] = { 0 };
    return FillPattern(offset, length, kZero);
}

bool Medium::FillPattern(uint64_t offset, uint64_t length, std::span<const uint8_t> pattern)
{
    // Checked before erasures are ignored, so a bad range or an empty pattern fails in either
    // mode.
    if (pattern.empty() || offset > size_ || length > size_ - offset)
        return false;
    if (erasuresIgnored_) {
        ++ignoredErasures_;
        std::lock_guard lock(stateLock_);
        // The pattern is copied because the span belongs to the caller and the record outlives
        // this call.
        ignored_.push_back(Erasure { offset, length, { pattern.begin(), pattern.end() }, false });
        return true;
    }
    std::lock_guard lock(stateLock_);
    return FillLocked(offset, length, pattern);
}

bool Medium::FillLocked(uint64_t offset, uint64_t length, std::span<const uint8_t> pattern)
{
    const bool zero = std::all_of(pattern.begin(), pattern.end(), [](uint8_t b) {
        return b == 0;
    });
    if (offset == 0 && length == size_) {
        // Blocks go first: if that fails, the key and background are still the old ones. With the
        // key back at 0, a zero fill makes the medium plain again.
        if (!DropAll())
            return false;
        key_ = 0;
        background_ = zero ? Background::Zero : Background::Pattern;
        pattern_.assign(pattern.begin(), pattern.end());
        return SaveState();
    }
    // A zero range over a zero background needs no data: drop the whole blocks inside it.
    if (zero && background_ == Background::Zero) {
        // Rounds inwards to whole blocks. Offset 1000 and length 10000 give first 4096 and last
        // 8192: that block is punched, and 3096 bytes before it and 2808 after it are written as
        // zeros. With no whole block inside, or if punching fails, the loop below writes the
        // entire range.
        const uint64_t first = (offset + kBlock - 1) / kBlock * kBlock;
        const uint64_t last = (offset + length) / kBlock * kBlock;
        if (last > first && PunchHole(first, last - first)) {
            std::vector<uint8_t> zeros(kBlock, 0);
            return (first == offset || WriteLocked(offset, std::span(zeros).first(first - offset)))
                && (last == offset + length || WriteLocked(last, std::span(zeros).first(offset + length - last)));
        }
    }
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(length, kChunk)));
    for (uint64_t done = 0; done < length;) {
        const uint64_t piece = std::min<uint64_t>(chunk.size(), length - done);
        // The pattern's phase runs on from the fill's start across chunks: with 3 bytes, the
        // second chunk starts at pattern byte 1, as 1048576 % 3 is 1.
        for (uint64_t i = 0; i < piece; ++i)
            chunk[i] = pattern[(done + i) % pattern.size()];
        if (!WriteLocked(offset + done, std::span(chunk).first(piece)))
            return false;
        done += piece;
    }
    return true;
}

bool Medium::PunchHole(uint64_t offset, uint64_t length)
{
    // Linux accepts PUNCH_HOLE only together with KEEP_SIZE.
    return ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                       static_cast<off_t>(length))
        == 0;
}

bool Medium::DropAll()
{
    // Cutting the file to nothing frees its blocks; growing it again leaves a single hole that
    // reads as the background.
    return ::ftruncate(fd_, 0) == 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) == 0;
}

bool Medium::ChangeMediaKey()
{
    if (erasuresIgnored_) {
        ++ignoredErasures_;
        std::lock_guard lock(stateLock_);
        // Recorded as covering the whole medium, with no pattern and newKey set, which tells it
        // apart from a fill.
        ignored_.push_back(Erasure { 0, size_, {}, true });
        return true;
    }
    std::lock_guard lock(stateLock_);
    // Stored bytes stay as they are; decoding them with a different stream is what turns them into
    // noise.
    key_ = NewKey();
    ++generation_;
    noiseSeed_ = NewKey();
    if (keyErasedLook_ == KeyErasedLook::Noise) {
        // Unwritten regions must not keep their old look either.
        background_ = Background::Noise;
        return SaveState();
    }
    // Deallocated as the key changes: nothing stored is left to read.
    if (!DropAll())
        return false;
    background_ = keyErasedLook_ == KeyErasedLook::Zeros ? Background::Zero
        : keyErasedLook_ == KeyErasedLook::Pattern       ? Background::Pattern
                                                         : Background::Mixed;
    // The new key stays in force after deallocation: later writes are stored under it, while the
    // holes show this background directly.
    pattern_ = keyErasedPattern_;
    return SaveState();
}

std::vector<Medium::Erasure> Medium::TakeIgnoredErasures()
{
    std::lock_guard lock(stateLock_);
    // Empties the list as it hands it over; the ignoredErasures_ count keeps running.
    return std::exchange(ignored_, {});
}

uint64_t Medium::MediaKeyGeneration() const
{
    std::lock_guard lock(stateLock_);
    return generation_;
}

} // namespace emu
