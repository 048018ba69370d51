#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace emu {

// The bytes of one drive: a sparse image file. Firmware erasure, host writes and read-back
// all go through here, so they see the same data.
//
// Two things make erasure honest and cheap. A media key: data is stored XORed with a
// key stream, and a crypto erase only replaces the key, after which every old byte reads
// as noise. A background: what unwritten (sparse) regions read as. Filling the whole
// medium drops its blocks and sets the background, so a block erase or an overwrite of
// a large drive costs nothing.
class Medium {
public:
    ~Medium();
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;

    // Opens or creates `imagePath` (and its state file beside it) as a medium of
    // `sizeBytes`. Returns nullptr and fills `error` on failure.
    static std::shared_ptr<Medium> Open(const QString& imagePath, uint64_t sizeBytes, uint32_t logicalSectorSize,
                                        uint32_t physicalSectorSize, QString* error = nullptr);

    uint64_t SizeBytes() const { return size_; }
    uint32_t LogicalSectorSize() const { return logical_; }
    uint32_t PhysicalSectorSize() const { return physical_; }
    uint64_t LogicalSectors() const { return size_ / logical_; }
    QString ImagePath() const { return path_; }

    // Byte-addressed I/O; false when the range lies outside the medium or the file fails.
    bool Read(uint64_t offset, std::span<uint8_t> out) const;
    bool Write(uint64_t offset, std::span<const uint8_t> data);

    // Fill [offset, offset+length) with zeroes or with `pattern` repeated from `offset`.
    bool FillZero(uint64_t offset, uint64_t length);
    bool FillPattern(uint64_t offset, uint64_t length, std::span<const uint8_t> pattern);

    // Crypto erase: a new media key, so everything stored before reads as noise, or, on a
    // drive that deallocates as it changes the key, as its look of deallocated sectors.
    bool ChangeMediaKey();
    enum class KeyErasedLook {
        Noise,   // the old data under the new key
        Zeros,   // every sector deallocated, reading as zeros
        Pattern, // every sector deallocated, reading as the pattern (from offset 0)
        Mixed,   // deallocated 64 KiB stripes of zeros, noise and the pattern in turn
    };
    void SetKeyErasedLook(KeyErasedLook look, std::vector<uint8_t> pattern)
    {
        keyErasedLook_ = look;
        keyErasedPattern_ = std::move(pattern);
    }
    // While set, fills and key changes report success and leave the data as it is: a drive
    // whose firmware erasure only pretends sets it around that erasure.
    void SetErasuresIgnored(bool ignored) { erasuresIgnored_ = ignored; }
    // Fills and key changes left undone while erasures were ignored, since the medium opened.
    uint64_t IgnoredErasures() const { return ignoredErasures_; }
    // One fill or key change left undone: a drive that erases only some sectors does it there.
    struct Erasure {
        uint64_t offset = 0;
        uint64_t length = 0;
        std::vector<uint8_t> pattern; // repeated from offset; empty for a new key
        bool newKey = false;
    };
    // Those left undone since the last call, in order.
    std::vector<Erasure> TakeIgnoredErasures();
    // Changes with every ChangeMediaKey(); 0 on a medium that was never crypto erased
    // or was wholly overwritten since.
    uint64_t MediaKeyGeneration() const;

private:
    enum class Background { Zero, Pattern, Noise, Mixed };

    Medium() = default;
    bool LoadState();
    bool SaveState() const;
    bool IsPlain() const; // key 0 and zero background: the image file is the data
    void Transform(uint64_t offset, std::span<uint8_t> bytes) const;
    void SynthesizeBackground(uint64_t offset, std::span<uint8_t> bytes) const;
    bool ReadLocked(uint64_t offset, std::span<uint8_t> out) const;
    bool WriteLocked(uint64_t offset, std::span<const uint8_t> data);
    bool WriteBlocks(uint64_t alignedOffset, std::span<uint8_t> plain);
    bool FillLocked(uint64_t offset, uint64_t length, std::span<const uint8_t> pattern);
    bool PunchHole(uint64_t offset, uint64_t length);
    bool DropAll();

    QString path_;
    QString statePath_;
    int fd_ = -1;
    uint64_t size_ = 0;
    uint32_t logical_ = 512;
    uint32_t physical_ = 512;

    // Guards the key, the background and read-modify-write cycles on the file.
    mutable std::mutex stateLock_;
    uint64_t key_ = 0;
    uint64_t generation_ = 0;
    Background background_ = Background::Zero;
    std::vector<uint8_t> pattern_;
    uint64_t noiseSeed_ = 0;
    std::atomic<bool> erasuresIgnored_ { false };
    std::atomic<uint64_t> ignoredErasures_ { 0 };
    std::vector<Erasure> ignored_; // under stateLock_
    KeyErasedLook keyErasedLook_ = KeyErasedLook::Noise;
    std::vector<uint8_t> keyErasedPattern_ { 0xDE, 0xAD, 0xBE, 0xEF };
};

} // namespace emu
