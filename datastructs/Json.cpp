#include "datastructs/Json.h"

#include "common/Utils/String.h"

namespace Common::DataStructs {

std::string JsonValueToText(const rapidjson::Value& value)
{
    if (value.IsObject() || value.IsArray()) {
        return {};
    }
    JsonBuffer buffer;
    MessageWriter writer(buffer);
    value.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    Common::Utils::String::Strip(text, " \"");
    return text;
}

} // namespace Common::DataStructs
