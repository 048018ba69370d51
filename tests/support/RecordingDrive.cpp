#include "RecordingDrive.h"

#include "winapi/storage/DriveBackend.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/WinIoCtl.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr std::uint64_t kCapacity = 1 << 20;

RecordingDrive::Direction FromEmulator(emu::DataDirection direction)
{
    switch (direction) {
    case emu::DataDirection::In:
        return RecordingDrive::Direction::In;
    case emu::DataDirection::Out:
        return RecordingDrive::Direction::Out;
    default:
        return RecordingDrive::Direction::None;
    }
}

std::size_t CopyIn(const std::vector<std::uint8_t>& answer, std::span<std::uint8_t> data)
{
    const std::size_t n = std::min(answer.size(), data.size());
    std::copy_n(answer.begin(), n, data.begin());
    return n;
}

class RecordingBackend : public winapi::storage::DriveBackend {
public:
    RecordingBackend(std::shared_ptr<RecordingDrive::State> state, std::uint32_t logical, std::uint32_t physical)
        : m_state(std::move(state))
        , m_logical(logical)
        , m_physical(physical)
    {
    }

    bool Present() const override { return true; }
    std::uint64_t CapacityBytes() const override { return kCapacity; }
    std::uint32_t LogicalSectorSize() const override { return m_logical; }
    std::uint32_t PhysicalSectorSize() const override { return m_physical; }
    emu::IoResult Read(std::uint64_t, std::span<std::uint8_t> out) override
    {
        return { emu::IoStatus::Ok, out.size(), 0 };
    }
    emu::IoResult Write(std::uint64_t, std::span<const std::uint8_t> data) override
    {
        return { emu::IoStatus::Ok, data.size(), 0 };
    }

    emu::AtaReply ExecuteAta(const emu::AtaTaskFile& taskFile, bool is48Bit, bool dma, emu::DataDirection direction,
                             std::span<std::uint8_t> data, std::uint32_t timeoutSeconds) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        ++m_state->commands;
        m_state->ata
            = { taskFile.command,        taskFile.feature, taskFile.count, taskFile.lba, taskFile.device, is48Bit, dma,
                FromEmulator(direction), data.size(),      timeoutSeconds };
        const RecordingDrive::AtaAnswer& a = m_state->ataAnswer;
        emu::AtaReply reply;
        reply.registers = { a.status, a.error, a.count, a.lba, a.device };
        reply.transferred = data.size();
        return reply;
    }

    emu::ScsiReply ExecuteScsi(std::span<const std::uint8_t> cdb, emu::DataDirection direction,
                               std::span<std::uint8_t> data, std::uint32_t timeoutSeconds) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        ++m_state->commands;
        RecordingDrive::Scsi& s = m_state->scsi;
        s.cdb.assign(cdb.begin(), cdb.end());
        s.direction = FromEmulator(direction);
        s.dataLength = data.size();
        s.dataOut.assign(direction == emu::DataDirection::Out ? data.begin() : data.end(), data.end());
        s.timeoutSeconds = timeoutSeconds;
        emu::ScsiReply reply;
        reply.status = m_state->scsiAnswer.status;
        reply.sense = m_state->scsiAnswer.sense;
        reply.transferred
            = direction == emu::DataDirection::In ? CopyIn(m_state->scsiAnswer.dataIn, data) : data.size();
        return reply;
    }

    emu::NvmeReply ExecuteNvme(const emu::NvmeCommand& command, bool admin, emu::DataDirection direction,
                               std::span<std::uint8_t> data, std::uint32_t timeoutSeconds) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        ++m_state->commands;
        RecordingDrive::Nvme& n = m_state->nvme;
        std::memcpy(n.dw, command.dw, sizeof(n.dw));
        n.admin = admin;
        n.direction = FromEmulator(direction);
        n.dataLength = data.size();
        n.dataOut.assign(direction == emu::DataDirection::Out ? data.begin() : data.end(), data.end());
        n.timeoutSeconds = timeoutSeconds;
        emu::NvmeReply reply;
        reply.dw0 = m_state->nvmeAnswer.dw0;
        reply.status = m_state->nvmeAnswer.status;
        reply.transferred
            = direction == emu::DataDirection::In ? CopyIn(m_state->nvmeAnswer.dataIn, data) : data.size();
        if (direction == emu::DataDirection::In && reply.transferred == 0)
            reply.transferred = data.size();
        return reply;
    }

    bool Reset() override { return true; }

private:
    std::shared_ptr<RecordingDrive::State> m_state;
    std::uint32_t m_logical;
    std::uint32_t m_physical;
};

} // namespace

std::shared_ptr<RecordingDrive> RecordingDrive::Attach(int number, bool nvme, bool extendedSrb,
                                                       std::uint32_t logicalSectorSize,
                                                       std::uint32_t physicalSectorSize)
{
    auto recording = std::make_shared<RecordingDrive>();
    auto drive = std::make_shared<winapi::storage::Drive>();
    drive->spec.number = number;
    drive->spec.sizeBytes = kCapacity;
    drive->backend = std::make_shared<RecordingBackend>(recording->m_state, logicalSectorSize, physicalSectorSize);
    drive->nvme = nvme;
    drive->busType = nvme ? BusTypeNvme : BusTypeSata;
    drive->extendedSrb = extendedSrb;
    drive->vendorId = nvme ? "" : "ATA";
    drive->productId = "Recording Drive";
    drive->serialNumber = "REC" + std::to_string(number);
    drive->instanceId = "SCSI\\DISK&VEN_REC&PROD_RECORDING\\5&1&0&00000" + std::to_string(number);
    drive->parentId = "PCI\\VEN_8086&DEV_2822\\3&11583659&0&FA";
    if (!winapi::storage::StorageMachine::Current()->AttachDrive(drive))
        return nullptr;
    return recording;
}

RecordingDrive::Ata RecordingDrive::LastAta() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->ata;
}

RecordingDrive::Scsi RecordingDrive::LastScsi() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->scsi;
}

RecordingDrive::Nvme RecordingDrive::LastNvme() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->nvme;
}

int RecordingDrive::Commands() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->commands;
}

void RecordingDrive::SetAtaAnswer(const AtaAnswer& answer)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->ataAnswer = answer;
}

void RecordingDrive::SetScsiAnswer(const ScsiAnswer& answer)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->scsiAnswer = answer;
}

void RecordingDrive::SetNvmeAnswer(const NvmeAnswer& answer)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->nvmeAnswer = answer;
}
