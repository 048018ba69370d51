#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <span>
#include <vector>

// Which commands a SCSI drive supports: its REPORT SUPPORTED OPERATION CODES answer
// (SPC-5 6.35), or a table by device type and version for drives that give none.
namespace Scsi {

using OpCodeSet = std::set<std::uint8_t>;

// The operation codes listed by a reporting-options-0 answer. The walk stops at the end
// of COMMAND DATA LENGTH or of the buffer, whichever comes first; descriptors with a
// CDB LENGTH of 0 are not counted.
OpCodeSet DecodeAllOperationCodes(std::span<const std::uint8_t> data);

// Whether a reporting-options-1/2 answer says the command is supported (SUPPORT 3, or
// 5 for a vendor-specific manner). False for an answer too short to hold SUPPORT.
bool DecodeOneOperationCode(std::span<const std::uint8_t> data);

// What the fallback table says for drives that do not report their commands.
struct FallbackOpCodes {
    enum class Note {
        None,
        UnhandledVersion,       // direct access, SPC version 0 to 3
        SimplifiedDirectAccess, // peripheral type 0Eh
        HostManagedZoned,       // peripheral type 14h
        UnhandledDeviceType,
    };
    std::vector<std::uint8_t> codes; // always starts with TEST UNIT READY, INQUIRY, REPORT LUNS
    Note note = Note::None;
    bool hostManagedZoned = false;
};
FallbackOpCodes GetFallbackOpCodes(std::uint8_t peripheralType, std::uint8_t version);

// Widest forms first.
constexpr std::initializer_list<std::uint8_t> ReadCandidates = { 0x88, 0xA8, 0x28, 0x08 };
constexpr std::initializer_list<std::uint8_t> WriteCandidates = { 0x8A, 0xAA, 0x2A, 0x0A };
constexpr std::initializer_list<std::uint8_t> WriteSameCandidates = { 0x93, 0x41 };
constexpr std::uint8_t NoOpCode = 0xFF;

// The first candidate that is in the set, else NoOpCode.
std::uint8_t ChooseBestOpCode(const OpCodeSet& supported, std::initializer_list<std::uint8_t> candidates);

} // namespace Scsi
