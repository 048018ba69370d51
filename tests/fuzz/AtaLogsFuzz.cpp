// What the ATA device class reads from a drive, answer after answer: IDENTIFY DEVICE
// (its checksum made right, so the reads behind it are reached), the IDENTIFY DEVICE data
// log pages, device statistics, zoned information, TCG discovery, SMART data, thresholds,
// the error and self-test logs, and the physical element status; the input's form is in
// AtaAnswerStream.h. Past the input's end the drive answers zeros.
#include "AtaAnswerStream.h"

#include "Device/Actions/ActionClock.h"
#include "Device/AtaDevice.h"

#include "datastructs/Smart.h"
#include "datastructs/StorageDevice.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

class NoWaitClock final : public ActionClock {
public:
    void Sleep(std::chrono::milliseconds) override {}
    void Yield() override {}
};

class AnsweringDrive final : public AtaDevice {
public:
    AnsweringDrive(const std::uint8_t* data, std::size_t size)
        : AtaDevice(Common::DataStructs::StorageDevice {}, false, false)
        , m_data(data)
        , m_size(size)
    {
        SetClock(std::make_shared<NoWaitClock>());
    }

    ErrorCode Passthrough(Ata::Command& command) override
    {
        const std::uint8_t control = Next();
        if (control & AtaAnswerStream::Failed)
            return ErrorCode::DeviceError;
        command.resultStatus = 0x50;
        if (control & AtaAnswerStream::RegistersFollow) {
            std::uint8_t r[AtaAnswerStream::RegisterBytes];
            for (std::uint8_t& byte : r)
                byte = Next();
            command.resultError = r[0];
            command.SetResultCount(r[1], r[2]);
            command.SetResultLba(r[3], r[4], r[5], r[6], r[7], r[8]);
        }
        if (AtaAnswerStream::WantsData(command)) {
            auto* out = static_cast<std::uint8_t*>(command.data);
            const std::size_t count = std::min<std::size_t>(command.dataLength, m_size - m_position);
            std::memcpy(out, m_data + m_position, count);
            std::memset(out + count, 0, command.dataLength - count);
            m_position += count;
            if (command.command == 0xEC && command.dataLength >= 512) {
                out[510] = 0xA5;
                out[511] = static_cast<std::uint8_t>(-std::accumulate(out, out + 511, 0u));
            }
        }
        return ErrorCode::Success;
    }

private:
    std::uint8_t Next() { return m_position < m_size ? m_data[m_position++] : 0; }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (QLoggingCategory::setFilterRules(QStringLiteral("*=false")), true);
    (void)quiet;
    AnsweringDrive drive(data, size);
    if (drive.Identify() != Common::DataStructs::ErrorCode::Success)
        return 0;
    Common::DataStructs::Smart smart;
    (void)drive.GatherSmartData(smart);
    std::uint64_t errors = 0;
    (void)drive.GetErrorLogCount(errors);
    (void)drive.GetSelfTestLog(smart);
    (void)drive.CheckSelfTestStatus();
    (void)drive.CountDepopulatedElements();
    (void)drive.GetElementDepopulationState(1);
    return 0;
}
