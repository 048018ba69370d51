#pragma once

#include "Device/Actions/IoAction.h"

#include <array>
#include <cstdint>
#include <memory>

// The base of every pass that reads sectors for a check to judge: the verification (and
// with it the marking pass's read-back, the reads into the host protected area and the
// overlay, and the check after a firmware erase) and the samples read beside it. Its
// subclasses never read the drive themselves: each read, retries and single reads too,
// goes through Read, which first writes a marker at the start of every sector of the block.
// A sector that still holds it after a read that reported success was not delivered, and
// the read fails as if the drive had said so: what such a sector holds (the marker, and
// whatever the block held before) is neither erased nor kept data, and never reaches a
// check that passes.
class ReadPass : public IoAction {
public:
    ReadPass(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer);

    // Random bytes, drawn for each pass object: no content on the medium holds them but by
    // a chance of 2^-128 per sector.
    static constexpr std::size_t MarkerBytes = 16;
    using Marker = std::array<std::uint8_t, MarkerBytes>;
    const Marker& GetMarker() const { return m_marker; }

    // The sectors of a block (of sectorSize bytes each) that still hold the marker.
    static std::uint64_t Undelivered(const std::uint8_t* block, std::uint64_t sectors, std::uint32_t sectorSize,
                                     const Marker& marker);

protected:
    bool TransferReads() const final { return true; }
    ErrorCode Transfer(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) final;
    // After each read of the pass into the block, on the thread that read it, beside the
    // other chunks' reads: read is the read's result (a failure where a sector was not
    // delivered), and the result returned is the transfer's.
    virtual ErrorCode Delivered(AlignedBuffer& io, std::uint64_t start, std::uint64_t count, ErrorCode read);

    // Reads the block (its first sector and count) under the marker rule.
    ErrorCode Read(AlignedBuffer& io);

private:
    Marker m_marker {};
};
