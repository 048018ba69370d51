#include "Device/Actions/ActionBuilder.h"

#include "Device/Actions/EncryptionKeyReset.h"
#include "Device/Buffers/IBuffer.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/RepeatingBytes.h"
#include "Device/Buffers/VerifiableRandom.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <algorithm>

namespace Names = Common::OptionNames;

namespace {

constexpr double MinimumPercent = 1.0;
constexpr double MaximumPercent = 100.0;

} // namespace

ActionBuilder::ActionBuilder(device_ptr_t device, const Options* options)
    : m_device(std::move(device))
    , m_options(options)
{
    m_zeroPattern = CreateBuffer(IBuffer::KindRepeatingByte, { 0x00 }, false);
    m_onesPattern = CreateBuffer(IBuffer::KindRepeatingByte, { 0xFF }, false);
    m_randomPattern = CreateBuffer(IBuffer::KindVerifiableRandom, {}, false);
    m_checkPattern = CreateBuffer(IBuffer::KindVerifiableRandom, {}, true);
}

std::shared_ptr<IBuffer> ActionBuilder::CreateBuffer(std::int32_t kind, const std::vector<std::uint8_t>& bytes,
                                                     bool force) const
{
    switch (kind) {
    case IBuffer::KindRepeatingByte:
        return bytes.empty() ? std::make_shared<Buffers::RepeatingByte>()
                             : std::make_shared<Buffers::RepeatingByte>(bytes.front());
    case IBuffer::KindRepeatingBytes:
        return std::make_shared<Buffers::RepeatingBytes>(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    case IBuffer::KindVerifiableRandom:
        if (!force && m_options && m_options->GetBool(Names::SolidRandom)) {
            return std::make_shared<Buffers::RepeatingByte>();
        }
        return std::make_shared<Buffers::VerifiableRandom>();
    default:
        return nullptr;
    }
}

double ActionBuilder::GetVerificationPercent(double percent) const
{
    if (m_options && m_options->IsSet(Names::ErasureVerificationPercent)) {
        percent = std::max(static_cast<double>(m_options->GetInt(Names::ErasureVerificationPercent)), MinimumPercent);
    }
    return std::min(percent, MaximumPercent);
}

void ActionBuilder::AddEncryptionKeyReset()
{
    const auto permitted = [this](const char* name) { return m_options && m_options->GetBool(name); };
    m_actions.push_back(std::make_unique<EncryptionKeyReset>(m_device, permitted(Names::UseSanitizeDeviceCryptoScramble),
                                                             permitted(Names::UseTcgCryptoErase),
                                                             permitted(Names::UseNvmeFormatCryptoErase)));
}
