#include "ScriptedScsiDrive.h"

#include "winapi/storage/DriveBackend.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/WinIoCtl.h"

#include <algorithm>
#include <string>

namespace {

ScriptedScsiDrive::Direction FromEmulator(emu::DataDirection direction)
{
    switch (direction) {
    case emu::DataDirection::In:
        return ScriptedScsiDrive::Direction::In;
    case emu::DataDirection::Out:
        return ScriptedScsiDrive::Direction::Out;
    default:
        return ScriptedScsiDrive::Direction::None;
    }
}

class ScriptedBackend : public winapi::storage::DriveBackend {
public:
    ScriptedBackend(std::shared_ptr<ScriptedScsiDrive::State> state, std::uint32_t logical, std::uint64_t capacity)
        : m_state(std::move(state))
        , m_logical(logical)
        , m_capacity(capacity)
    {
    }

    bool Present() const override { return true; }
    std::uint64_t CapacityBytes() const override { return m_capacity; }
    std::uint32_t LogicalSectorSize() const override { return m_logical; }
    std::uint32_t PhysicalSectorSize() const override { return m_logical; }
    emu::IoResult Read(std::uint64_t, std::span<std::uint8_t> out) override
    {
        return { emu::IoStatus::Ok, out.size(), 0 };
    }
    emu::IoResult Write(std::uint64_t, std::span<const std::uint8_t> data) override
    {
        return { emu::IoStatus::Ok, data.size(), 0 };
    }

    emu::AtaReply ExecuteAta(const emu::AtaTaskFile&, bool, bool, emu::DataDirection, std::span<std::uint8_t>,
                             std::uint32_t) override
    {
        emu::AtaReply reply;
        reply.registers.status = 0x51;
        reply.registers.error = 0x04;
        return reply;
    }

    emu::ScsiReply ExecuteScsi(std::span<const std::uint8_t> cdb, emu::DataDirection direction,
                               std::span<std::uint8_t> data, std::uint32_t) override
    {
        ScriptedScsiDrive::Command command;
        command.cdb.assign(cdb.begin(), cdb.end());
        command.direction = FromEmulator(direction);
        command.dataLength = data.size();
        if (direction == emu::DataDirection::Out)
            command.dataOut.assign(data.begin(), data.end());
        ScriptedScsiDrive::Handler handler;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            m_state->commands.push_back(command);
            handler = m_state->handler;
        }
        const ScriptedScsiDrive::Answer answer = handler ? handler(command) : ScriptedScsiDrive::InvalidOpCode();
        emu::ScsiReply reply;
        reply.status = answer.status;
        reply.sense = answer.sense;
        if (direction == emu::DataDirection::In) {
            const std::size_t n = std::min(answer.dataIn.size(), data.size());
            std::copy_n(answer.dataIn.begin(), n, data.begin());
            reply.transferred = n;
        } else {
            reply.transferred = data.size();
        }
        return reply;
    }

    emu::NvmeReply ExecuteNvme(const emu::NvmeCommand&, bool, emu::DataDirection, std::span<std::uint8_t>,
                               std::uint32_t) override
    {
        emu::NvmeReply reply;
        reply.status = 0x0001; // invalid command opcode
        return reply;
    }

    bool Reset() override { return true; }

private:
    std::shared_ptr<ScriptedScsiDrive::State> m_state;
    std::uint32_t m_logical;
    std::uint64_t m_capacity;
};

} // namespace

ScriptedScsiDrive::Answer ScriptedScsiDrive::Good(std::vector<std::uint8_t> data)
{
    Answer answer;
    answer.dataIn = std::move(data);
    return answer;
}

ScriptedScsiDrive::Answer ScriptedScsiDrive::InvalidOpCode()
{
    Answer answer;
    answer.status = 0x02;
    answer.sense.assign(18, 0);
    answer.sense[0] = 0x70;
    answer.sense[2] = 0x05;
    answer.sense[7] = 10;
    answer.sense[12] = 0x20;
    return answer;
}

std::shared_ptr<ScriptedScsiDrive> ScriptedScsiDrive::Attach(int number, Handler handler,
                                                             std::uint32_t logicalSectorSize,
                                                             std::uint64_t capacityBytes, bool usb)
{
    auto scripted = std::make_shared<ScriptedScsiDrive>();
    scripted->m_state->handler = std::move(handler);
    auto drive = std::make_shared<winapi::storage::Drive>();
    drive->spec.number = number;
    drive->spec.sizeBytes = capacityBytes;
    drive->backend = std::make_shared<ScriptedBackend>(scripted->m_state, logicalSectorSize, capacityBytes);
    drive->busType = usb ? BusTypeUsb : BusTypeSas;
    drive->extendedSrb = true;
    drive->vendorId = "SCRIPTED";
    drive->productId = "Scripted SAS";
    drive->productRevision = "0001";
    drive->serialNumber = "SCR" + std::to_string(number);
    drive->instanceId = "SCSI\\DISK&VEN_SCRIPTED&PROD_SAS\\5&1&0&00000" + std::to_string(number);
    drive->parentId
        = usb ? "USB\\VID_1234&PID_5678\\SCR" + std::to_string(number) : "PCI\\VEN_1000&DEV_0097\\3&11583659&0&10";
    if (!winapi::storage::StorageMachine::Current()->AttachDrive(drive))
        return nullptr;
    return scripted;
}

std::vector<ScriptedScsiDrive::Command> ScriptedScsiDrive::Commands() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->commands;
}

std::vector<ScriptedScsiDrive::Command> ScriptedScsiDrive::CommandsOf(std::uint8_t opCode) const
{
    std::vector<Command> matching;
    for (const Command& command : Commands()) {
        if (!command.cdb.empty() && command.cdb[0] == opCode)
            matching.push_back(command);
    }
    return matching;
}

void ScriptedScsiDrive::ClearCommands()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->commands.clear();
}
