#include "winapi/storage/RealDrive.h"

#include "winapi/storage/SatTranslation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winapi::storage {

namespace {

// O_DIRECT wants buffers aligned to the logical block; a page covers every drive.
constexpr std::size_t kDirectAlignment = 4096;
constexpr std::uint8_t kAtaReadyStatus = emu::AtaStatus::Drdy | 0x10; // DRDY and seek complete
constexpr std::uint8_t kSenseRecoveredError = 0x01;
constexpr unsigned kHostNoConnect = 0x01;
constexpr unsigned kHostTimeOut = 0x03;
constexpr unsigned kSenseBufferSize = 64;

emu::IoStatus FromErrnoToIo(int error)
{
    switch (error) {
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return emu::IoStatus::NotPresent;
    case EACCES:
    case EPERM:
    case EROFS:
        return emu::IoStatus::AccessDenied;
    case EAGAIN:
    case EBUSY:
        return emu::IoStatus::NotReady;
    default:
        return emu::IoStatus::MediumError;
    }
}

emu::Transport FromErrnoToTransport(int error)
{
    switch (error) {
    case ENODEV:
    case ENXIO:
        return emu::Transport::NotPresent;
    case ETIMEDOUT:
        return emu::Transport::TimedOut;
    case ENOTTY:
    case EOPNOTSUPP:
    case ENOSYS:
        return emu::Transport::Refused;
    default:
        return emu::Transport::BadRequest;
    }
}

std::optional<QString> ReadSysfsText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromLatin1(file.readAll()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

struct AlignedFree {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

} // namespace

std::shared_ptr<RealDrive> RealDrive::Open(const QString& path, std::uint32_t imageSectorSize, int& error)
{
    const QByteArray native = QFile::encodeName(path);
    std::shared_ptr<RealDrive> drive(new RealDrive);
    drive->m_path = path;
    drive->m_fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_DIRECT);
    drive->m_direct = drive->m_fd >= 0;
    // tmpfs and some image folders refuse O_DIRECT; buffered I/O with a sync on every write still reaches the file.
    if (drive->m_fd < 0 && errno == EINVAL)
        drive->m_fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_DSYNC);
    if (drive->m_fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(drive->m_fd, &st) != 0) {
        error = errno;
        return nullptr;
    }
    drive->m_blockDevice = S_ISBLK(st.st_mode);
    if (drive->m_blockDevice) {
        std::uint64_t bytes = 0;
        int logical = 0;
        unsigned int physical = 0;
        if (::ioctl(drive->m_fd, BLKGETSIZE64, &bytes) != 0 || ::ioctl(drive->m_fd, BLKSSZGET, &logical) != 0) {
            error = errno;
            return nullptr;
        }
        if (::ioctl(drive->m_fd, BLKPBSZGET, &physical) != 0)
            physical = static_cast<unsigned int>(logical);
        // Only devices with a SCSI path (sd, sr, ...) know the SG version; loop and NVMe devices do not.
        int version = 0;
        drive->m_scsiGeneric = ::ioctl(drive->m_fd, SG_GET_VERSION_NUM, &version) == 0;
        drive->m_capacity = bytes;
        drive->m_logical = static_cast<std::uint32_t>(logical);
        drive->m_physical = physical;
    } else if (S_ISREG(st.st_mode)) {
        drive->m_logical = imageSectorSize ? imageSectorSize : 512;
        drive->m_physical = drive->m_logical;
        drive->m_capacity = static_cast<std::uint64_t>(st.st_size) / drive->m_logical * drive->m_logical;
    } else {
        error = ENODEV;
        return nullptr;
    }
    error = 0;
    return drive;
}

RealDrive::~RealDrive()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

RealDrive::Identity RealDrive::SysfsIdentity() const
{
    Identity identity;
    if (!m_blockDevice)
        return identity;
    const QString name = QFileInfo(QFileInfo(m_path).canonicalFilePath()).fileName();
    const QString block = QStringLiteral("/sys/class/block/") + name;
    identity.nvme = name.startsWith(QLatin1String("nvme"));
    identity.removable = ReadSysfsText(block + QStringLiteral("/removable")).value_or(QString()) == QLatin1String("1");
    const QString device = block + QStringLiteral("/device/");
    identity.vendor = ReadSysfsText(device + QStringLiteral("vendor"));
    identity.model = ReadSysfsText(device + QStringLiteral("model"));
    identity.revision = ReadSysfsText(device + QStringLiteral("rev"));
    if (!identity.revision)
        identity.revision = ReadSysfsText(device + QStringLiteral("firmware_rev"));
    identity.serial = ReadSysfsText(device + QStringLiteral("serial"));
    if (!identity.serial)
        identity.serial = ReadSysfsText(device + QStringLiteral("wwid"));
    return identity;
}

bool RealDrive::Present() const
{
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 && (!m_blockDevice || QFile::exists(m_path));
}

emu::IoResult RealDrive::Transfer(std::uint64_t offset, std::uint8_t* buffer, std::size_t length, bool write)
{
    emu::IoResult result;
    if (offset > m_capacity || length > m_capacity - offset) {
        result.status = emu::IoStatus::OutOfRange;
        return result;
    }
    // O_DIRECT needs an aligned buffer; callers' buffers usually are, the rest go through a bounce buffer.
    std::unique_ptr<std::uint8_t, AlignedFree> bounce;
    std::uint8_t* io = buffer;
    if (m_direct && reinterpret_cast<std::uintptr_t>(buffer) % kDirectAlignment != 0 && length) {
        const std::size_t rounded = (length + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
        bounce.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kDirectAlignment, rounded)));
        if (!bounce) {
            result.status = emu::IoStatus::NotReady;
            return result;
        }
        io = bounce.get();
        if (write)
            std::memcpy(io, buffer, length);
    }
    while (result.transferred < length) {
        const std::size_t left = length - result.transferred;
        const off_t at = static_cast<off_t>(offset + result.transferred);
        const ssize_t n = write ? ::pwrite(m_fd, io + result.transferred, left, at)
                                : ::pread(m_fd, io + result.transferred, left, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result.status = n == 0 ? emu::IoStatus::OutOfRange : FromErrnoToIo(errno);
            result.failingLba = (offset + result.transferred) / m_logical;
            break;
        }
        result.transferred += static_cast<std::size_t>(n);
    }
    if (!write && io != buffer)
        std::memcpy(buffer, io, result.transferred);
    return result;
}

emu::IoResult RealDrive::Read(std::uint64_t offset, std::span<std::uint8_t> out)
{
    return Transfer(offset, out.data(), out.size(), false);
}

emu::IoResult RealDrive::Write(std::uint64_t offset, std::span<const std::uint8_t> data)
{
    return Transfer(offset, const_cast<std::uint8_t*>(data.data()), data.size(), true);
}

emu::ScsiReply RealDrive::ExecuteScsi(std::span<const std::uint8_t> cdb, emu::DataDirection direction,
                                      std::span<std::uint8_t> data, std::uint32_t timeoutSeconds)
{
    emu::ScsiReply reply;
    if (!m_scsiGeneric) {
        reply.transport = emu::Transport::Refused;
        return reply;
    }
    std::uint8_t sense[kSenseBufferSize] = {};
    std::uint8_t command[16] = {};
    const std::size_t cdbLength = std::min(cdb.size(), sizeof(command));
    std::memcpy(command, cdb.data(), cdbLength);
    sg_io_hdr_t header {};
    header.interface_id = 'S';
    header.cmd_len = static_cast<unsigned char>(cdbLength);
    header.cmdp = command;
    header.mx_sb_len = sizeof(sense);
    header.sbp = sense;
    header.dxfer_direction = direction == emu::DataDirection::In ? SG_DXFER_FROM_DEV
        : direction == emu::DataDirection::Out                   ? SG_DXFER_TO_DEV
                                                                 : SG_DXFER_NONE;
    header.dxfer_len = direction == emu::DataDirection::None ? 0 : static_cast<unsigned int>(data.size());
    header.dxferp = header.dxfer_len ? data.data() : nullptr;
    header.timeout = (timeoutSeconds ? timeoutSeconds : 60) * 1000u;
    if (::ioctl(m_fd, SG_IO, &header) != 0) {
        reply.transport = FromErrnoToTransport(errno);
        return reply;
    }
    if (header.host_status == kHostNoConnect) {
        reply.transport = emu::Transport::NotPresent;
        return reply;
    }
    if (header.host_status == kHostTimeOut) {
        reply.transport = emu::Transport::TimedOut;
        return reply;
    }
    reply.status = header.status;
    reply.sense.assign(sense, sense + header.sb_len_wr);
    reply.transferred = header.dxfer_len - static_cast<unsigned int>(std::max(header.resid, 0));
    return reply;
}

emu::AtaReply RealDrive::ExecuteAta(const emu::AtaTaskFile& taskFile, bool is48Bit, bool dma,
                                    emu::DataDirection direction, std::span<std::uint8_t> data,
                                    std::uint32_t timeoutSeconds)
{
    emu::AtaReply reply;
    const auto cdb = Sat::BuildAtaPassThrough16(taskFile, is48Bit, dma, direction);
    const emu::ScsiReply scsi = ExecuteScsi(cdb, direction, data, timeoutSeconds);
    reply.transport = scsi.transport;
    if (scsi.transport != emu::Transport::Delivered)
        return reply;
    reply.transferred = scsi.transferred;
    if (const auto registers = Sat::DecodeAtaStatusReturn(scsi.sense)) {
        reply.registers = *registers;
        return reply;
    }
    const bool recovered = scsi.sense.size() > 2 && (scsi.sense[0] & 0x7F) >= 0x72
        ? (scsi.sense[1] & 0x0F) == kSenseRecoveredError
        : scsi.sense.size() > 2 && (scsi.sense[2] & 0x0F) == kSenseRecoveredError;
    if (scsi.status == emu::ScsiStatus::Good || recovered) {
        reply.registers.status = kAtaReadyStatus;
        return reply;
    }
    // The translation layer refused the command without ATA registers: report it as aborted.
    reply.registers.status = kAtaReadyStatus | emu::AtaStatus::Err;
    reply.registers.error = emu::AtaError::Abrt;
    return reply;
}

emu::NvmeReply RealDrive::ExecuteNvme(const emu::NvmeCommand& command, bool admin, emu::DataDirection direction,
                                      std::span<std::uint8_t> data, std::uint32_t timeoutSeconds)
{
    emu::NvmeReply reply;
    if (!m_blockDevice) {
        reply.transport = emu::Transport::Refused;
        return reply;
    }
    nvme_passthru_cmd cmd {};
    cmd.opcode = command.Opcode();
    cmd.nsid = command.Nsid();
    cmd.cdw2 = command.dw[2];
    cmd.cdw3 = command.dw[3];
    cmd.cdw10 = command.dw[10];
    cmd.cdw11 = command.dw[11];
    cmd.cdw12 = command.dw[12];
    cmd.cdw13 = command.dw[13];
    cmd.cdw14 = command.dw[14];
    cmd.cdw15 = command.dw[15];
    if (direction != emu::DataDirection::None && !data.empty()) {
        cmd.addr = reinterpret_cast<std::uintptr_t>(data.data());
        cmd.data_len = static_cast<std::uint32_t>(data.size());
    }
    cmd.timeout_ms = timeoutSeconds * 1000u;
    const int rc = ::ioctl(m_fd, admin ? NVME_IOCTL_ADMIN_CMD : NVME_IOCTL_IO_CMD, &cmd);
    if (rc < 0) {
        reply.transport = FromErrnoToTransport(errno);
        return reply;
    }
    // A positive return is the completion's status field (SCT and SC).
    reply.status = static_cast<std::uint16_t>(rc & 0x7FF);
    reply.dw0 = cmd.result;
    reply.transferred = rc == 0 ? cmd.data_len : 0;
    return reply;
}

bool RealDrive::Reset()
{
    if (!m_blockDevice)
        return false;
    int what = SG_SCSI_RESET_DEVICE;
    return ::ioctl(m_fd, SG_SCSI_RESET, &what) == 0;
}

} // namespace winapi::storage
