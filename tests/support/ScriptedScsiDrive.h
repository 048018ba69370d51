#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A SCSI drive of the current test machine whose every answer comes from the test's
// handler, and which keeps every command that reached it in order. For the cases an
// emulated drive will not produce: malformed pages, odd capacities, missing commands.
// Plain types only: tests above the stand-in never see the emulator's.
class ScriptedScsiDrive {
public:
    enum class Direction { None, In, Out };

    struct Command {
        std::vector<std::uint8_t> cdb;
        Direction direction = Direction::None;
        std::size_t dataLength = 0;
        std::vector<std::uint8_t> dataOut;
    };

    struct Answer {
        std::uint8_t status = 0; // GOOD
        std::vector<std::uint8_t> sense;
        std::vector<std::uint8_t> dataIn; // copied into the host buffer, as far as it goes
    };

    // GOOD with this data.
    static Answer Good(std::vector<std::uint8_t> data = {});
    // CHECK CONDITION, ILLEGAL REQUEST / INVALID COMMAND OPERATION CODE, fixed sense.
    static Answer InvalidOpCode();

    using Handler = std::function<Answer(const Command&)>;

    // Attaches \\.\PhysicalDrive<number> on the SAS bus (USB when `usb`) to the current
    // machine, reporting these sector sizes and capacity to the storage queries.
    static std::shared_ptr<ScriptedScsiDrive> Attach(int number, Handler handler, std::uint32_t logicalSectorSize = 512,
                                                     std::uint64_t capacityBytes = 1 << 20, bool usb = false);

    std::vector<Command> Commands() const;
    // The commands whose first CDB byte is opCode.
    std::vector<Command> CommandsOf(std::uint8_t opCode) const;
    void ClearCommands();

    struct State {
        mutable std::mutex lock;
        std::vector<Command> commands;
        Handler handler;
    };

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
