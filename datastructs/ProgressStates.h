#pragma once

#include <cstdint>

// The progress state codes: the State a device action publishes and an operation's snapshot
// shows. Their names are ProgressStateToString's table (WipeProgress.cpp), indexed by code.
namespace ProgressStates {

inline constexpr std::uint32_t Unknown = 1;
inline constexpr std::uint32_t Erase = 2;
inline constexpr std::uint32_t EnhancedSecureErase = 3;
inline constexpr std::uint32_t SanitizeBlockErase = 4;
inline constexpr std::uint32_t SanitizeCryptoScramble = 5;
inline constexpr std::uint32_t SanitizeOverwrite = 6;
inline constexpr std::uint32_t FusionIoSureErase = 8;
inline constexpr std::uint32_t EraseWriteSame = 9;
inline constexpr std::uint32_t Verify = 10;
inline constexpr std::uint32_t QuickVerify = 11;
inline constexpr std::uint32_t Waiting = 12;
inline constexpr std::uint32_t Done = 13;
inline constexpr std::uint32_t Success = 14;
inline constexpr std::uint32_t Failed = 15;
inline constexpr std::uint32_t Canceled = 16;
inline constexpr std::uint32_t Trim = 17;
inline constexpr std::uint32_t SmartTest = 18;
inline constexpr std::uint32_t SmartGather = 20;
inline constexpr std::uint32_t Cooling = 21;
inline constexpr std::uint32_t PreFirmwareErase = 22;
inline constexpr std::uint32_t PostSmartTest = 24;
inline constexpr std::uint32_t PostSmartGather = 25;
inline constexpr std::uint32_t PreflightCheck = 27;
inline constexpr std::uint32_t SmartTestShort = 28;
inline constexpr std::uint32_t SmartTestExtended = 29;
inline constexpr std::uint32_t SmartTestConveyance = 30;
inline constexpr std::uint32_t SmartTestSelective = 31;
inline constexpr std::uint32_t PsidRevert = 32;
inline constexpr std::uint32_t DepopulationRemove = 33;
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
inline constexpr std::uint32_t Initializing = 46;
inline constexpr std::uint32_t Analyzing = 47;
inline constexpr std::uint32_t FormattingDevice = 48;
inline constexpr std::uint32_t Processing = 49;
inline constexpr std::uint32_t InstallingDrivers = 50;
inline constexpr std::uint32_t InstallingBootloader = 51;
inline constexpr std::uint32_t Finalizing = 52;
inline constexpr std::uint32_t EnsuringRemappedErasure = 53;
inline constexpr std::uint32_t InstallingRecoveryEnvironment = 54;

} // namespace ProgressStates
