#include "datastructs/StorageDeviceQuirk.h"

#include <utility>

namespace Common::DataStructs {

namespace {

void ReadText(const rapidjson::Value& object, const char* key, std::string& field)
{
    const auto member = object.FindMember(key);
    if (member != object.MemberEnd() && member->value.IsString())
        field.assign(member->value.GetString(), member->value.GetStringLength());
}

void ReadFlag(const rapidjson::Value& object, const char* key, bool& field)
{
    const auto member = object.FindMember(key);
    if (member != object.MemberEnd())
        field = member->value.IsTrue();
}

} // namespace

bool StorageDeviceQuirk::FromJson(const rapidjson::Value& object)
{
    *this = StorageDeviceQuirk();
    if (!object.IsObject())
        return true;
    ReadText(object, "ModelMatch", ModelMatch);
    ReadText(object, "FirmwareMatch", FirmwareMatch);
    const std::pair<const char*, bool*> flags[] = {
        { "OverrideAmax", &OverrideAmax },
        { "OverrideDco", &OverrideDco },
        { "OverrideHpa", &OverrideHpa },
        { "OverrideSecureErase", &OverrideSecureErase },
        { "OverrideEnhancedSecureErase", &OverrideEnhancedSecureErase },
        { "OverrideTcgBlockErase", &OverrideTcgBlockErase },
        { "OverrideTcgCryptoErase", &OverrideTcgCryptoErase },
        { "OverrideTcgOverwrite", &OverrideTcgOverwrite },
        { "OverrideTcgResetWritePointers", &OverrideTcgResetWritePointers },
        { "OverrideTcgUnmap", &OverrideTcgUnmap },
        { "OverrideSanitizeDeviceBlockErase", &OverrideSanitizeDeviceBlockErase },
        { "OverrideSanitizeDeviceCryptoScramble", &OverrideSanitizeDeviceCryptoScramble },
        { "OverrideSanitizeDeviceOverwrite", &OverrideSanitizeDeviceOverwrite },
        { "OverrideFormatUnit", &OverrideFormatUnit },
        { "OverrideFormatUserDataErase", &OverrideFormatUserDataErase },
        { "OverrideFormatCryptoErase", &OverrideFormatCryptoErase },
        { "OverrideTrim", &OverrideTrim },
        { "OverrideSmart", &OverrideSmart },
    };
    for (const auto& [key, field] : flags)
        ReadFlag(object, key, *field);
    ReadText(object, "OverrideManufacturer", OverrideManufacturer);
    const auto mediaType = object.FindMember("OverrideMediaType");
    if (mediaType != object.MemberEnd() && mediaType->value.IsInt())
        OverrideMediaType = mediaType->value.GetInt();
    return true;
}

bool StorageDeviceQuirk::PreventsTcgRevert() const
{
    return OverrideTcgBlockErase || OverrideTcgCryptoErase || OverrideTcgOverwrite || OverrideTcgResetWritePointers
        || OverrideTcgUnmap;
}

} // namespace Common::DataStructs
