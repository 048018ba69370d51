#pragma once

#include <QtGlobal>

#include <cstdint>

// The progress states and report status codes that the firmware, health and
// preparation actions publish; their texts are the data model's
// (ProgressStateToString, StatusCodeToText).
namespace ProgressStates {

inline constexpr std::uint32_t EnhancedSecureErase = 3;
inline constexpr std::uint32_t SanitizeBlockErase = 4;
inline constexpr std::uint32_t SanitizeCryptoScramble = 5;
inline constexpr std::uint32_t SanitizeOverwrite = 6;
inline constexpr std::uint32_t Failed = 15;
inline constexpr std::uint32_t Trim = 17;
inline constexpr std::uint32_t SmartTest = 18;
inline constexpr std::uint32_t SmartGather = 20;
inline constexpr std::uint32_t PreFirmwareErase = 22;
inline constexpr std::uint32_t PreflightCheck = 27;
inline constexpr std::uint32_t SmartTestShort = 28;
inline constexpr std::uint32_t SmartTestExtended = 29;
inline constexpr std::uint32_t SmartTestConveyance = 30;
inline constexpr std::uint32_t SmartTestSelective = 31;
inline constexpr std::uint32_t PsidRevert = 32;
inline constexpr std::uint32_t DepopulationRestore = 34;
inline constexpr std::uint32_t FormatUnit = 35;
inline constexpr std::uint32_t FormatCryptoErase = 36;
inline constexpr std::uint32_t TcgCryptoErase = 37;
inline constexpr std::uint32_t TcgBlockErase = 38;
inline constexpr std::uint32_t TcgOverwrite = 39;
inline constexpr std::uint32_t TcgUnmap = 40;
inline constexpr std::uint32_t TcgResetWritePointers = 41;
inline constexpr std::uint32_t EncryptionKeyReset = 42;
inline constexpr std::uint32_t FormatUserDataErase = 43;
inline constexpr std::uint32_t SecureErase = 44;
inline constexpr std::uint32_t ResetMasterBootRecord = 45;
inline constexpr std::uint32_t EnsuringRemappedErasure = 53;

} // namespace ProgressStates

namespace StatusCodes {

inline constexpr std::int32_t PasswordLocked = 101;
inline constexpr std::int32_t RestartRequired = 102;
inline constexpr std::int32_t TcgPasswordLocked = 103;
inline constexpr std::int32_t SelfTestCompleted = 200;
inline constexpr std::int32_t SelfTestCanceled = 201;
inline constexpr std::int32_t RemapThresholdReached = 300;
inline constexpr std::int32_t RemappedErasureFailed = 303;
inline constexpr std::int32_t HpaNotRemoved = 304;
inline constexpr std::int32_t DcoNotRemoved = 305;
inline constexpr std::int32_t RemappedErasureUnsupported = 322;
inline constexpr std::int32_t RemappedAreaErased = 323;
inline constexpr std::int32_t HpaRemoved = 326;
inline constexpr std::int32_t DcoRemoved = 328;
inline constexpr std::int32_t HybridDrive = 504;
inline constexpr std::int32_t FormatUnitFailed = 508;
inline constexpr std::int32_t NvmeFormatUserDataFailed = 510;
inline constexpr std::int32_t NvmeFormatCryptoFailed = 511;
inline constexpr std::int32_t EnhancedSecureEraseFailed = 512;
inline constexpr std::int32_t SecureEraseFailed = 513;
inline constexpr std::int32_t BlockEraseFailed = 515;
inline constexpr std::int32_t CryptoScrambleFailed = 517;
inline constexpr std::int32_t OverwriteExtFailed = 519;
inline constexpr std::int32_t TcgCryptoEraseFailed = 523;
inline constexpr std::int32_t DepopulatedAreasLeft = 525;

} // namespace StatusCodes

// Failure texts that several of these actions show, in the actions' translation context.
namespace ActionTexts {

inline constexpr const char* NoFirmwareMethod
    = QT_TRANSLATE_NOOP("DeviceAction", "Device doesn't support any firmware-based erasure commands");
inline constexpr const char* WriteFailure = QT_TRANSLATE_NOOP("DeviceAction", "Failure writing data to device");
inline constexpr const char* ErrorThreshold
    = QT_TRANSLATE_NOOP("DeviceAction", "Read or write errors found in quantity exceeding set threshold.");
inline constexpr const char* ReadFailure = QT_TRANSLATE_NOOP("DeviceAction", "Failure reading data from device");
inline constexpr const char* DirtyOrErrors
    = QT_TRANSLATE_NOOP("DeviceAction", "Dirty Sectors or Errors were detected on your drive");
inline constexpr const char* DataNotCorrect
    = QT_TRANSLATE_NOOP("DeviceAction", "Data read from device was not correct");

} // namespace ActionTexts
