#pragma once

#include "Device/Commands/AtaCommand.h"

#include <cstddef>
#include <cstdint>

// The input of the AtaLogs target: the drive's answers to the device class's ATA commands,
// one after another. Each answer is a control byte, then (with RegistersFollow) the
// returned error, count and LBA registers, then (for a data-in command) as many bytes as
// the command's buffer holds. The seed generator writes the same form from an emulated
// drive, so its seeds reach every read the harness makes.
namespace AtaAnswerStream {

constexpr std::uint8_t Failed = 0x01;
constexpr std::uint8_t RegistersFollow = 0x02;
// error (1), count (2, low byte first), LBA (6, low byte first)
constexpr std::size_t RegisterBytes = 9;

inline bool WantsData(const Ata::Command& command)
{
    return (command.flags & Ata::Command::FlagDataIn) != 0 && command.data != nullptr;
}

} // namespace AtaAnswerStream
