#include "Device/Actions/FirmwareMethodSelection.h"

#include "common/Options.h"
#include "common/Options/FirmwareMethodOptions.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"

#include <algorithm>

namespace Names = Common::OptionNames;

namespace {

// In the order the methods are tried.
constexpr std::array<FirmwareMethodSelection::Method, FirmwareMethodSelection::Count> methodTable { {
    { Names::UseTcgCryptoErase, FirmwareEraseType::TcgCrypto, ProgressStates::TcgCryptoErase,
      StatusCodes::TcgCryptoEraseFailed },
    { Names::UseTcgOverwrite, FirmwareEraseType::TcgOverwrite, ProgressStates::TcgOverwrite, 0 },
    { Names::UseTcgBlockErase, FirmwareEraseType::TcgBlock, ProgressStates::TcgBlockErase, 0 },
    { Names::UseTcgResetWritePointers, FirmwareEraseType::TcgResetWritePointers, ProgressStates::TcgResetWritePointers,
      0 },
    { Names::UseTcgUnmap, FirmwareEraseType::TcgUnmap, ProgressStates::TcgUnmap, 0 },
    { Names::UseSecureErase, FirmwareEraseType::SecureErase, ProgressStates::SecureErase,
      StatusCodes::SecureEraseFailed },
    { Names::UseEnhancedSecureErase, FirmwareEraseType::Enhanced, ProgressStates::EnhancedSecureErase,
      StatusCodes::EnhancedSecureEraseFailed },
    { Names::UseSanitizeDeviceOverwrite, FirmwareEraseType::SanitizeOverwrite, ProgressStates::SanitizeOverwrite,
      StatusCodes::OverwriteExtFailed },
    { Names::UseSanitizeDeviceBlockErase, FirmwareEraseType::SanitizeBlock, ProgressStates::SanitizeBlockErase,
      StatusCodes::BlockEraseFailed },
    { Names::UseSanitizeDeviceCryptoScramble, FirmwareEraseType::SanitizeCrypto, ProgressStates::SanitizeCryptoScramble,
      StatusCodes::CryptoScrambleFailed },
    { Names::UseNvmeFormatCryptoErase, FirmwareEraseType::NvmeFormatCrypto, ProgressStates::FormatCryptoErase,
      StatusCodes::NvmeFormatCryptoFailed },
    { Names::UseNvmeFormatUserDataErase, FirmwareEraseType::NvmeFormatUserData, ProgressStates::FormatUserDataErase,
      StatusCodes::NvmeFormatUserDataFailed },
    { Names::UseScsiFormatUnit, FirmwareEraseType::ScsiFormatUnit, ProgressStates::FormatUnit,
      StatusCodes::FormatUnitFailed },
} };

static_assert(Names::IsOrderOfFirmwareMethods(methodTable, &FirmwareMethodSelection::Method::option));

} // namespace

const std::array<FirmwareMethodSelection::Method, FirmwareMethodSelection::Count>& FirmwareMethodSelection::Methods()
{
    return methodTable;
}

std::size_t FirmwareMethodSelection::IndexOf(FirmwareEraseType type)
{
    const auto& methods = Methods();
    const auto found = std::find_if(methods.begin(), methods.end(), [type](const Method& method) {
        return method.type == type;
    });
    return static_cast<std::size_t>(found - methods.begin());
}

const FirmwareMethodSelection::Method& FirmwareMethodSelection::Describe(FirmwareEraseType type)
{
    const std::size_t index = IndexOf(type);
    return Methods()[index < Count ? index : 0];
}

FirmwareMethodSelection FirmwareMethodSelection::FromOptions(const Options& options)
{
    FirmwareMethodSelection selection;
    for (std::size_t i = 0; i < Count; ++i) {
        selection.m_allowed[i] = options.GetBool(Methods()[i].option);
    }
    return selection;
}

bool FirmwareMethodSelection::Allows(FirmwareEraseType type) const
{
    const std::size_t index = IndexOf(type);
    return index < Count && m_allowed[index];
}

void FirmwareMethodSelection::Set(FirmwareEraseType type, bool allowed)
{
    const std::size_t index = IndexOf(type);
    if (index < Count) {
        m_allowed[index] = allowed;
    }
}

bool FirmwareMethodSelection::Any() const
{
    return std::any_of(m_allowed.begin(), m_allowed.end(), [](bool allowed) {
        return allowed;
    });
}
