#include "datastructs/ConnectionStartup.h"

namespace Common::DataStructs {

void ConnectionStartup::WriteJson(MessageWriter& writer) const
{
    writer.StartObject();
    Json::Field(writer, "SessionId", SessionId);
    Json::Field(writer, "Product", Product);
    Json::Field(writer, "ProductVersion", ProductVersion);
    Json::Field(writer, "ProductBuildDate", ProductBuildDate);
    Json::Field(writer, "Hardware", Hardware);
    writer.EndObject();
}

std::string ConnectionStartup::ToJson() const
{
    return Json::ToMessageText(*this);
}

} // namespace Common::DataStructs
