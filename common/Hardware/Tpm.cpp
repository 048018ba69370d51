#include "common/Hardware/Tpm.h"

#include "common/Hardware/TpmImpl.h"

namespace Common::Hardware {

namespace {

// TCG Physical Presence Interface operation: clear.
constexpr std::uint32_t kPhysicalPresenceClear = 14;

} // namespace

Tpm::Tpm(const std::string& ownerPassPhrase)
    : impl(std::make_unique<TpmImpl>(ownerPassPhrase))
{
}

Tpm::~Tpm() = default;

bool Tpm::IsPresent()
{
    return impl->IsPresent();
}

bool Tpm::Claim()
{
    return impl->Claim();
}

bool Tpm::Clear()
{
    return impl->Clear();
}

bool Tpm::RequestPhysicalPresenceClear()
{
    return impl->SetPhysicalPresenceRequest(kPhysicalPresenceClear);
}

} // namespace Common::Hardware
