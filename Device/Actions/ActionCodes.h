#pragma once

#include <QtGlobal>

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
