// Writes fuzz seeds from the emulated drives' own answers: the demo machine's drives (ATA,
// SAT behind SAS, USB, SCSI, NVMe and SCSI with TCG) are probed by the device layer as the
// eraser probes them, and every answer is filed under the target that decodes it. An ATA
// drive is also walked once in the AtaLogs target's order, so that seed is the whole stream.
//   fuzz_seed_generator <corpus folder>   (tests/fuzz/corpus)
#include "../AtaAnswerStream.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include "Device/Actions/ActionClock.h"
#include "Device/AtaDevice.h"
#include "Device/DeviceManager.h"
#include "datastructs/Smart.h"
#include "datastructs/StorageDevice.h"
#include "emulator/core/EmulatedDrive.h"
#include "winapi/storage/DemoDrives.h"
#include "winapi/storage/StorageMachine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Seeds by target, each kept once.
class Seeds {
public:
    // Duplicates are judged by content within one target, not by name: two drives that give the
    // same answer leave one seed, under the name of the drive that answered first, while the same
    // bytes filed under another target are kept there too.
    void Add(const QString& target, const QString& name, const Bytes& bytes)
    {
        if (bytes.empty())
            return;
        // Write reads the maps without taking this lock, so it must run when no drive command can
        // still reach Add.
        std::lock_guard<std::mutex> guard(m_lock);
        const QByteArray content(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        // The insert fails when the digest is already in the target's set, and that ends the call.
        // m_files therefore gets an entry for a target only together with its first seed, and
        // Write creates no empty folders.
        if (!m_seen[target].insert(QCryptographicHash::hash(content, QCryptographicHash::Sha256)).second)
            return;
        m_files[target].push_back({ name, content });
    }

    // Makes one folder per target below the corpus folder. It stops at the first folder or file
    // that fails, and what was written before that stays on disk.
    bool Write(const QString& corpus) const
    {
        for (const auto& [target, files] : m_files) {
            const QDir folder(QDir(corpus).filePath(target));
            if (!QDir().mkpath(folder.path()))
                return false;
            std::map<QString, int> used;
            for (const auto& [name, content] : files) {
                // The first seed of a name gets no number and later ones count from 1: a second
                // answer named drive0-ata becomes emulated-drive0-ata1.bin. The count starts again
                // for each target, since each has its own folder.
                const int n = used[name]++;
                QFile file(
                    folder.filePath(QStringLiteral("emulated-%1%2.bin").arg(name, n ? QString::number(n) : QString())));
                // Opening for writing empties a file left by an earlier run, so a shorter seed
                // does not keep the old one's tail.
                if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                    return false;
            }
            std::printf("%-16s %zu seeds\n", qPrintable(target), files.size());
        }
        return true;
    }

private:
    std::mutex m_lock;
    std::map<QString, std::set<QByteArray>> m_seen;
    std::map<QString, std::vector<std::pair<QString, QByteArray>>> m_files;
};

// Keeps the part of the buffer the drive filled. The reported count is capped at the buffer's
// size: 600 bytes reported for a 512-byte buffer give 512, and a count of 0 gives an empty answer,
// which Add drops.
Bytes Received(std::span<const std::uint8_t> data, std::size_t transferred)
{
    return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(transferred, data.size())));
}

// Sits between the stand-in and a drive's model and files each answer by what asked it.
class TapBackend final : public winapi::storage::DriveBackend {
public:
    TapBackend(std::shared_ptr<winapi::storage::DriveBackend> inner, QString name, Seeds& seeds)
        : m_inner(std::move(inner))
        , m_name(std::move(name))
        , m_seeds(seeds)
    {
    }

    // The drive's properties, its reads and writes of sectors and its reset pass straight through;
    // seeds come from the three Execute calls alone.
    bool Present() const override { return m_inner->Present(); }
    std::uint64_t CapacityBytes() const override { return m_inner->CapacityBytes(); }
    std::uint32_t LogicalSectorSize() const override { return m_inner->LogicalSectorSize(); }
    std::uint32_t PhysicalSectorSize() const override { return m_inner->PhysicalSectorSize(); }
    emu::IoResult Read(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        return m_inner->Read(offset, out);
    }
    emu::IoResult Write(std::uint64_t offset, std::span<const std::uint8_t> data) override
    {
        return m_inner->Write(offset, data);
    }
    bool Reset() override { return m_inner->Reset(); }

    emu::AtaReply ExecuteAta(const emu::AtaTaskFile& taskFile, bool is48Bit, bool dma, emu::DataDirection direction,
                             std::span<std::uint8_t> data, std::uint32_t timeoutSeconds) override
    {
        const emu::AtaReply reply = m_inner->ExecuteAta(taskFile, is48Bit, dma, direction, data, timeoutSeconds);
        // The status register is not looked at: an answer that was delivered with an error is
        // filed as well, as far as data came with it.
        if (reply.transport == emu::Transport::Delivered && direction == emu::DataDirection::In)
            FileAta(taskFile, Received(data, reply.transferred));
        return reply;
    }

    emu::ScsiReply ExecuteScsi(std::span<const std::uint8_t> cdb, emu::DataDirection direction,
                               std::span<std::uint8_t> data, std::uint32_t timeoutSeconds) override
    {
        const emu::ScsiReply reply = m_inner->ExecuteScsi(cdb, direction, data, timeoutSeconds);
        // The return on an empty command block also protects FileScsi, which reads cdb[0] without
        // a check of its own.
        if (reply.transport != emu::Transport::Delivered || cdb.empty())
            return reply;
        // Sense is filed whatever the direction of the transfer, so commands without data leave
        // seeds too.
        if (!reply.sense.empty()) {
            m_seeds.Add(QStringLiteral("ScsiSense"), m_name + QStringLiteral("-sense"), reply.sense);
            if (cdb[0] == 0x85) { // ATA PASS-THROUGH (16): the registers come back in the sense
                // Bit 0 of byte 1 is the EXTEND bit of the pass-through command, which marks a
                // 48-bit command. It is put in front of the sense because the sense alone does not
                // say which kind was sent. Reading cdb[1] relies on the block having the 16 bytes
                // this opcode calls for.
                Bytes input { static_cast<std::uint8_t>(cdb[1] & 0x01) };
                input.insert(input.end(), reply.sense.begin(), reply.sense.end());
                m_seeds.Add(QStringLiteral("SatReturn"), m_name, input);
            }
        }
        if (direction == emu::DataDirection::In)
            FileScsi(cdb, Received(data, reply.transferred));
        return reply;
    }

    emu::NvmeReply ExecuteNvme(const emu::NvmeCommand& command, bool admin, emu::DataDirection direction,
                               std::span<std::uint8_t> data, std::uint32_t timeoutSeconds) override
    {
        const emu::NvmeReply reply = m_inner->ExecuteNvme(command, admin, direction, data, timeoutSeconds);
        // Answers to I/O commands are left out: they carry sectors, not structures to decode.
        if (reply.transport == emu::Transport::Delivered && admin && direction == emu::DataDirection::In)
            FileNvme(command, Received(data, reply.transferred));
        return reply;
    }

private:
    // Shared by the three buses once they have taken the protocol and ComID out of their own
    // command form. Protocol 1 with ComID 1 is level 0 discovery; other ComIDs of protocol 1 carry
    // session answers, and other protocols are not filed.
    void FileSecurity(std::uint8_t protocol, std::uint16_t comId, bool nvme, const Bytes& data)
    {
        if (protocol == 1 && comId == 1) {
            // The discovery target takes bit 0 of its first byte as the bus, so this byte must be
            // 1 for NVMe and 0 for the others. With it in front, even an empty answer makes a seed
            // of one byte.
            Bytes input { static_cast<std::uint8_t>(nvme ? 1 : 0) };
            input.insert(input.end(), data.begin(), data.end());
            m_seeds.Add(QStringLiteral("TcgDiscovery"), m_name, input);
        } else if (protocol == 1) {
            m_seeds.Add(QStringLiteral("OpalResponse"), m_name, data);
        }
    }

    void FileAta(const emu::AtaTaskFile& taskFile, const Bytes& data)
    {
        switch (taskFile.command) {
        case 0xEC: // IDENTIFY DEVICE
            m_seeds.Add(QStringLiteral("AtaIdentify"), m_name, data);
            break;
        case 0xB0: // SMART: data, then thresholds make one input
            // The two halves arrive as separate commands, so the data is held until thresholds
            // follow. Thresholds with no data read before them are dropped, and a second read of
            // the thresholds is joined to the latest data.
            if (taskFile.feature == 0xD0)
                m_smart = data;
            else if (taskFile.feature == 0xD1 && !m_smart.empty()) {
                Bytes input = m_smart;
                input.insert(input.end(), data.begin(), data.end());
                m_seeds.Add(QStringLiteral("AtaSmart"), m_name, input);
            }
            break;
        case 0x5C: // TRUSTED RECEIVE: protocol in FEATURE, ComID in LBA 23:8
        case 0x5D:
            // An LBA of 0x07FE00 gives ComID 0x07FE: the shift drops the low byte, and the cast
            // drops what lies above bit 23.
            FileSecurity(static_cast<std::uint8_t>(taskFile.feature), static_cast<std::uint16_t>(taskFile.lba >> 8),
                         false, data);
            break;
        default:
            break;
        }
    }

    void FileScsi(std::span<const std::uint8_t> cdb, const Bytes& data)
    {
        switch (cdb[0]) {
        case 0x12: // INQUIRY
            // Bit 0 of byte 1 asks for a vital product data page. The standard inquiry answer has
            // another layout and is not filed.
            if (cdb.size() > 1 && (cdb[1] & 0x01))
                m_seeds.Add(QStringLiteral("ScsiVpd"), m_name, data);
            break;
        case 0x4D: // LOG SENSE
            m_seeds.Add(QStringLiteral("ScsiLogPage"), m_name, data);
            break;
        case 0x25: // READ CAPACITY (10)
        case 0x9E: // SERVICE ACTION IN: READ CAPACITY (16)
        case 0x5A: // MODE SENSE (10)
        case 0xA3: // MAINTENANCE IN: REPORT SUPPORTED OPERATION CODES
            m_seeds.Add(QStringLiteral("ScsiCapacity"), m_name, data);
            break;
        case 0xA2: // SECURITY PROTOCOL IN
            // The ComID stands in bytes 2 and 3, high byte first: 0x07 and 0xFE give 0x07FE. A
            // block too short to hold them is passed over.
            if (cdb.size() > 3)
                FileSecurity(cdb[1], static_cast<std::uint16_t>(cdb[2] << 8 | cdb[3]), false, data);
            break;
        default:
            break;
        }
    }

    void FileNvme(const emu::NvmeCommand& command, const Bytes& data)
    {
        switch (command.Opcode()) {
        case 0x06: { // Identify: namespace data and lists, or the identification descriptors
            // The low byte of CDW10 says which structure was asked for. The descriptors go to the
            // target that also takes the log pages, under a name of their own; values matched by
            // neither branch, such as 0x01 for the controller, are not filed.
            const std::uint32_t cns = command.Cdw(10) & 0xFF;
            if (cns == 0x00 || cns == 0x02)
                m_seeds.Add(QStringLiteral("NvmeIdentify"), m_name, data);
            else if (cns == 0x03)
                m_seeds.Add(QStringLiteral("NvmeLogs"), m_name + QStringLiteral("-descriptors"), data);
            break;
        }
        case 0x02: // Get Log Page
            m_seeds.Add(QStringLiteral("NvmeLogs"), m_name, data);
            break;
        case 0x82: // Security Receive: protocol in CDW10 31:24, ComID in 23:8
            // For example, a CDW10 of 0x0107FE00 gives protocol 1 and ComID 0x07FE.
            FileSecurity(static_cast<std::uint8_t>(command.Cdw(10) >> 24),
                         static_cast<std::uint16_t>(command.Cdw(10) >> 8), true, data);
            break;
        default:
            break;
        }
    }

    std::shared_ptr<winapi::storage::DriveBackend> m_inner;
    QString m_name;
    // Held by reference, so the Seeds object has to outlive every drive that has a tap; main
    // declares it before the machine for that.
    Seeds& m_seeds;
    // The last SMART data answer of this drive, waiting for its thresholds.
    Bytes m_smart;
};

// Returns from waits at once, so a walk that pauses between commands does not spend real time on
// it.
class NoWaitClock final : public ActionClock {
public:
    void Sleep(std::chrono::milliseconds) override {}
    void Yield() override {}
};

// An ATA device class whose commands go straight to a drive model, writing its answers in
// the AtaLogs target's form.
class StreamRecorder final : public AtaDevice {
public:
    explicit StreamRecorder(std::shared_ptr<emu::EmulatedDrive> drive)
        : AtaDevice(Common::DataStructs::StorageDevice {}, false, false)
        , m_drive(std::move(drive))
    {
        SetClock(std::make_shared<NoWaitClock>());
    }

    // Turns the command into a task file, runs it on the model and appends one record: a flag
    // byte, then nine register bytes if they are announced (error 1, count 2, LBA 6), then the
    // data if the command wants any. The layout has to match what AtaAnswerStream reads back, or
    // later answers are taken from the wrong place.
    ErrorCode Passthrough(Ata::Command& command) override
    {
        emu::AtaTaskFile taskFile;
        taskFile.command = command.command;
        taskFile.feature = command.feature;
        taskFile.count = command.count;
        taskFile.lba = command.lba;
        taskFile.device = command.device;
        emu::DataDirection direction = emu::DataDirection::None;
        std::span<std::uint8_t> data;
        // Without a buffer the direction stays None, whatever the flags say.
        if (command.data && command.dataLength) {
            data = { static_cast<std::uint8_t*>(command.data), command.dataLength };
            direction = (command.flags & Ata::Command::FlagDataIn) ? emu::DataDirection::In
                : (command.flags & Ata::Command::FlagDataOut)      ? emu::DataDirection::Out
                                                                   : emu::DataDirection::None;
        }
        const emu::AtaReply reply = m_drive->ExecuteAta(taskFile, data, direction);
        // Bit 0 of the status register is the error bit, so a command that was delivered but
        // refused counts as failed too.
        const bool failed = reply.transport != emu::Transport::Delivered || (reply.registers.status & 0x01) != 0;
        if (failed) {
            // A failed command is this one byte: neither registers nor data follow, and the
            // command's result fields are left as they were.
            stream.push_back(AtaAnswerStream::Failed);
            return ErrorCode::DeviceError;
        }
        const emu::AtaRegisters& r = reply.registers;
        // When all three are zero the nine bytes are saved, and the command's result fields are
        // not written either.
        const bool registers = r.error != 0 || r.count != 0 || r.lba != 0;
        stream.push_back(registers ? AtaAnswerStream::RegistersFollow : 0);
        // The status is a fixed value and not the model's, as the record has no place for one.
        command.resultStatus = 0x50;
        if (registers) {
            stream.push_back(r.error);
            stream.push_back(static_cast<std::uint8_t>(r.count));
            stream.push_back(static_cast<std::uint8_t>(r.count >> 8));
            // The LBA goes out low byte first: 0x010203 becomes 03 02 01 00 00 00.
            for (int shift = 0; shift < 48; shift += 8)
                stream.push_back(static_cast<std::uint8_t>(r.lba >> shift));
            command.resultError = r.error;
            command.resultCount = r.count;
            command.resultLba = r.lba;
        }
        if (AtaAnswerStream::WantsData(command)) {
            const auto* in = static_cast<const std::uint8_t*>(command.data);
            // The whole requested length is written, not the count the model reports, so the size
            // of this part follows from the command alone.
            stream.insert(stream.end(), in, in + command.dataLength);
        }
        return ErrorCode::Success;
    }

    Bytes stream;

private:
    std::shared_ptr<emu::EmulatedDrive> m_drive;
};

} // namespace

// Puts a tap on each drive, lets the device layer probe them all, then writes what was collected.
// Returns 2 for wrong arguments, and 1 when no drive could be probed or a seed could not be
// written.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    Seeds seeds;
    TestMachine machine;
    StorageDrives::Set(machine, winapi::storage::DemoDrivesDocument().object().value("drives").toArray(), 60.0);

    const auto storage = winapi::storage::StorageMachine::Current();
    for (const auto& drive : storage->Drives()) {
        if (!drive->backend)
            continue;
        const QString name = QStringLiteral("drive%1-%2")
                                 .arg(drive->Number())
                                 .arg(emu::DriveSpec::PersonalityName(drive->spec.personality));
        // The taps go in before the device manager exists, so the first commands of a probe are
        // recorded as well. The old backend lives on inside the tap.
        drive->backend = std::make_shared<TapBackend>(drive->backend, name, seeds);
    }

    DeviceManager manager;
    int probed = 0;
    for (const auto& drive : storage->Drives()) {
        const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(drive->Number());
        const auto device = manager.CreateDriveForPath(path);
        if (!device)
            continue;
        // The results of the three calls below do not matter here; they are made for the commands
        // they send through the tap.
        ++probed;
        (void)device->PredictErasureLevels();
        (void)device->GatherSmartData(device->GetStorageDevice().PreWipeSmartData);
        (void)device->GetInfoText();
        if (drive->emulated && drive->spec.personality == emu::Personality::Ata) {
            // The AtaLogs target's own order of reads, recorded from the same model.
            StreamRecorder recorder(drive->emulated);
            // The recorder talks to the model directly, past the tap, so this walk adds only the
            // one stream. Without an identified drive there is no stream to keep.
            if (recorder.Identify() == Common::DataStructs::ErrorCode::Success) {
                Common::DataStructs::Smart smart;
                (void)recorder.GatherSmartData(smart);
                std::uint64_t errors = 0;
                (void)recorder.GetErrorLogCount(errors);
                (void)recorder.GetSelfTestLog(smart);
                (void)recorder.CheckSelfTestStatus();
                (void)recorder.CountDepopulatedElements();
                (void)recorder.GetElementDepopulationState(1);
                // Reads that failed on the way are part of the stream as failure bytes, so the
                // walk is filed whatever its calls returned.
                seeds.Add(QStringLiteral("AtaLogs"), QStringLiteral("drive%1-ata").arg(drive->Number()),
                          recorder.stream);
            }
        }
    }
    if (probed == 0) {
        std::fprintf(stderr, "no emulated drive could be probed\n");
        return 1;
    }
    return seeds.Write(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
