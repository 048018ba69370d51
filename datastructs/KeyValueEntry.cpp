#include "datastructs/KeyValueEntry.h"

#include <utility>

namespace Common::DataStructs {

KeyValueEntry::KeyValueEntry(std::string key, std::string value, std::string type)
    : Key(std::move(key))
    , Value(std::move(value))
    , Type(std::move(type))
{
}

template <class W>
void KeyValueEntry::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Key", Key);
    Json::Field(writer, "Value", Value);
    Json::Field(writer, "Type", Type);
    writer.EndObject();
}

void KeyValueEntry::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void KeyValueEntry::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
