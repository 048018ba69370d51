// TCG level 0 discovery as a drive answers it: the header's announced length and every
// feature descriptor, then what erasure reads of the features kept. The first byte picks
// the bus (NVMe reads the exact length, the others whole sectors); the drive gives the
// same answer each time it is asked again, as a real one does.
#include "Device/Commands/OpalExt.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

namespace {

class AnswerCarrier final : public Opal::ISecurityCarrier {
public:
    AnswerCarrier(const std::uint8_t* data, std::size_t size, bool nvme)
        : m_data(data)
        , m_size(size)
        , m_nvme(nvme)
    {
    }
    Common::DataStructs::ErrorCode SecuritySend(std::uint8_t, std::uint16_t, void*, std::uint32_t) override
    {
        return Common::DataStructs::ErrorCode::DeviceError;
    }
    Common::DataStructs::ErrorCode SecurityReceive(std::uint8_t, std::uint16_t, void* buffer,
                                                   std::uint32_t length) override
    {
        std::memcpy(buffer, m_data, std::min<std::size_t>(m_size, length));
        return Common::DataStructs::ErrorCode::Success;
    }
    std::string GetName() const override { return "fuzz"; }
    Common::DataStructs::CommandSet GetCommandSet() const override
    {
        return m_nvme ? Common::DataStructs::CommandSet::Nvme : Common::DataStructs::CommandSet::Ata;
    }
    void Pause(std::chrono::milliseconds) override {}

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    bool m_nvme;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (QLoggingCategory::setFilterRules(QStringLiteral("*=false")), true);
    (void)quiet;
    if (size == 0)
        return 0;
    OpalExt tcg(std::make_shared<AnswerCarrier>(data + 1, size - 1, (data[0] & 1) != 0));
    for (Opal::Feature feature :
         { Opal::Feature::Tper, Opal::Feature::Locking, Opal::Feature::GeometryReporting, Opal::Feature::Enterprise,
           Opal::Feature::OpalV1, Opal::Feature::SingleUserMode, Opal::Feature::DataStore, Opal::Feature::OpalV2,
           Opal::Feature::Opalite, Opal::Feature::PyriteV1, Opal::Feature::PyriteV2, Opal::Feature::Ruby,
           Opal::Feature::BlockSidAuthentication, Opal::Feature::DataRemovalMechanism })
        (void)tcg.GetFeatureData(feature);
    for (FirmwareEraseType type : tcg.GetSupportedEraseTypes()) {
        std::uint64_t seconds = 0;
        (void)tcg.GetEraseTimeEstimate(type, seconds);
    }
    for (int type = 0; type <= 12; ++type) {
        std::uint64_t seconds = 0;
        (void)tcg.GetEraseTimeEstimate(static_cast<FirmwareEraseType>(type), seconds);
    }
    return 0;
}
