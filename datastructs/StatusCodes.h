#pragma once

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// The translated sentence of a finding's status code (100 to 607), "%1" left unfilled;
// empty for codes without a text.
std::string StatusCodeToText(std::int32_t code);

} // namespace Common::DataStructs

// The report status codes the engine records as findings (OperationException::Id); their
// sentences are StatusCodeToText's table (StatusCodes.cpp).
namespace StatusCodes {

inline constexpr std::int32_t StandardNotSupported = 100;
inline constexpr std::int32_t PasswordLocked = 101;
inline constexpr std::int32_t RestartRequired = 102;
inline constexpr std::int32_t TcgPasswordLocked = 103;
inline constexpr std::int32_t SelfTestCompleted = 200;
inline constexpr std::int32_t SelfTestCanceled = 201;
inline constexpr std::int32_t RemapThresholdReached = 300;
inline constexpr std::int32_t RemappedNotErased = 301;
inline constexpr std::int32_t RemappedErasureFailed = 303;
inline constexpr std::int32_t HpaNotRemoved = 304;
inline constexpr std::int32_t DcoNotRemoved = 305;
inline constexpr std::int32_t ShadowMbrNotErased = 312;
inline constexpr std::int32_t BootPartitionsNotErased = 315;
inline constexpr std::int32_t HasRpmb = 317;
inline constexpr std::int32_t DetachedNamespacesErased = 318;
inline constexpr std::int32_t DetachedNamespacesNotErased = 319;
inline constexpr std::int32_t RemappedErasureUnsupported = 322;
inline constexpr std::int32_t RemappedAreaErased = 323;
inline constexpr std::int32_t HpaErased = 325;
inline constexpr std::int32_t HpaRemoved = 326;
inline constexpr std::int32_t DcoErased = 327;
inline constexpr std::int32_t DcoRemoved = 328;
inline constexpr std::int32_t UserCancelled = 500;
inline constexpr std::int32_t NvmeDrive = 501;
inline constexpr std::int32_t SsdDrive = 502;
inline constexpr std::int32_t EmmcDrive = 503;
inline constexpr std::int32_t HybridDrive = 504;
inline constexpr std::int32_t CryptoErased = 505;
inline constexpr std::int32_t TcgFactoryReset = 506;
inline constexpr std::int32_t FormatUnitFailed = 508;
inline constexpr std::int32_t NvmeFormatUserDataFailed = 510;
inline constexpr std::int32_t NvmeFormatCryptoFailed = 511;
inline constexpr std::int32_t EnhancedSecureEraseFailed = 512;
inline constexpr std::int32_t SecureEraseFailed = 513;
inline constexpr std::int32_t BlockEraseFailed = 515;
inline constexpr std::int32_t CryptoScrambleFailed = 517;
inline constexpr std::int32_t OverwriteExtFailed = 519;
inline constexpr std::int32_t TcgCryptoEraseFailed = 523;
inline constexpr std::int32_t WriteErrorThreshold = 524;
inline constexpr std::int32_t DepopulatedAreasLeft = 525;
inline constexpr std::int32_t FailedToOverwrite = 528;
inline constexpr std::int32_t NistVerificationNotMet = 534;
inline constexpr std::int32_t IeeeVerificationNotMet = 599;
inline constexpr std::int32_t ReadErrorThreshold = 604;
inline constexpr std::int32_t FailedVerification = 605;

} // namespace StatusCodes
