#include "Device/Utils/SmartAttributes.h"

#include "common/Utils/String.h"

std::string FindSmartAttributeValue(const std::vector<Common::DataStructs::SmartAttribute>& attributes,
                                    const std::string& id)
{
    for (const auto& attribute : attributes) {
        if (attribute.ID != id)
            continue;
        std::string value = attribute.RawValue;
        Common::Utils::String::Strip(value, " \t,");
        return value;
    }
    return {};
}
