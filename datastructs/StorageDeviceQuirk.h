#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// One per-drive override record: which drives it applies to (by model and, optionally,
// firmware) and what it corrects or forbids on them.
class StorageDeviceQuirk {
public:
    // Resets the record to the defaults, then takes every known member of the object.
    // Flags count only as the literal true; members of another type keep the default.
    bool FromJson(const rapidjson::Value& object);

    // Any of the five TCG flags forbids every TCG firmware erase.
    bool PreventsTcgRevert() const;

    std::string ModelMatch;
    std::string FirmwareMatch;
    bool OverrideAmax = false;
    bool OverrideDco = false;
    bool OverrideHpa = false;
    bool OverrideSecureErase = false;
    bool OverrideEnhancedSecureErase = false;
    bool OverrideTcgBlockErase = false;
    bool OverrideTcgCryptoErase = false;
    bool OverrideTcgOverwrite = false;
    bool OverrideTcgResetWritePointers = false;
    bool OverrideTcgUnmap = false;
    bool OverrideSanitizeDeviceBlockErase = false;
    bool OverrideSanitizeDeviceCryptoScramble = false;
    bool OverrideSanitizeDeviceOverwrite = false;
    bool OverrideFormatUnit = false;
    bool OverrideFormatUserDataErase = false;
    bool OverrideFormatCryptoErase = false;
    bool OverrideTrim = false;
    bool OverrideSmart = false;
    std::string OverrideManufacturer;
    std::int32_t OverrideMediaType = -1;
};

} // namespace Common::DataStructs
