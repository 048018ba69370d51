#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A drive of the current test machine that answers every command from a script and
// keeps what reached it, so tests see the exact request a Windows call turned into.
// Plain types only: tests above the stand-in never see the emulator's.
class RecordingDrive {
public:
    enum class Direction { None, In, Out };

    struct Ata {
        std::uint8_t command = 0;
        std::uint16_t feature = 0;
        std::uint16_t count = 0;
        std::uint64_t lba = 0;
        std::uint8_t device = 0;
        bool is48Bit = false;
        bool dma = false;
        Direction direction = Direction::None;
        std::size_t dataLength = 0;
        std::uint32_t timeoutSeconds = 0;
    };
    struct Scsi {
        std::vector<std::uint8_t> cdb;
        Direction direction = Direction::None;
        std::size_t dataLength = 0;
        std::vector<std::uint8_t> dataOut;
        std::uint32_t timeoutSeconds = 0;
    };
    struct Nvme {
        std::uint32_t dw[16] = {};
        bool admin = false;
        Direction direction = Direction::None;
        std::size_t dataLength = 0;
        std::vector<std::uint8_t> dataOut;
        std::uint32_t timeoutSeconds = 0;
    };

    // What the drive answers.
    struct AtaAnswer {
        std::uint8_t status = 0x50;
        std::uint8_t error = 0;
        std::uint16_t count = 0;
        std::uint64_t lba = 0;
        std::uint8_t device = 0;
    };
    struct ScsiAnswer {
        std::uint8_t status = 0;
        std::vector<std::uint8_t> sense;
        std::vector<std::uint8_t> dataIn; // copied into the host buffer, as far as it goes
    };
    struct NvmeAnswer {
        std::uint32_t dw0 = 0;
        std::uint16_t status = 0; // SCT << 8 | SC
        std::vector<std::uint8_t> dataIn;
    };

    // Attaches \\.\PhysicalDrive<number> to the current machine. `nvme` gives it the NVMe
    // bus; `extendedSrb` says whether its adapter takes storage request blocks. The sector
    // sizes are what the drive reports, 0 included.
    static std::shared_ptr<RecordingDrive> Attach(int number, bool nvme, bool extendedSrb,
                                                  std::uint32_t logicalSectorSize = 512,
                                                  std::uint32_t physicalSectorSize = 512);

    Ata LastAta() const;
    Scsi LastScsi() const;
    Nvme LastNvme() const;
    int Commands() const;

    void SetAtaAnswer(const AtaAnswer& answer);
    void SetScsiAnswer(const ScsiAnswer& answer);
    void SetNvmeAnswer(const NvmeAnswer& answer);

    // Shared with the backend the stand-in calls.
    struct State {
        mutable std::mutex lock;
        Ata ata;
        Scsi scsi;
        Nvme nvme;
        int commands = 0;
        AtaAnswer ataAnswer;
        ScsiAnswer scsiAnswer;
        NvmeAnswer nvmeAnswer;
    };

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
