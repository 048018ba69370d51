#include "datastructs/SmartAttribute.h"

#include <utility>

namespace Common::DataStructs {

SmartAttribute::SmartAttribute(std::string id, std::string name, std::string rawValue)
    : ID(std::move(id))
    , Name(std::move(name))
    , RawValue(std::move(rawValue))
{
}

std::uint16_t SmartAttribute::GetFlagBits() const
{
    std::uint16_t bits = 0;
    for (const char c : Flag) {
        switch (c) {
        case 'P':
            bits |= 0x0001;
            break;
        case 'O':
            bits |= 0x0002;
            break;
        case 'S':
            bits |= 0x0004;
            break;
        case 'R':
            bits |= 0x0008;
            break;
        case 'C':
            bits |= 0x0010;
            break;
        case 'K':
            bits |= 0x0020;
            break;
        case '+':
            bits |= 0xFFC0;
            break;
        default:
            break;
        }
    }
    return bits;
}

std::vector<std::string> SmartAttribute::ToStrings() const
{
    return { ID, Name, Flag, Value, Worst, Threshold, Type, Updated, WhenFailed, RawValue };
}

template <class W>
void SmartAttribute::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "ID", ID);
    Json::Field(writer, "Name", Name);
    Json::Field(writer, "Flag", Flag);
    Json::Field(writer, "Value", Value);
    Json::Field(writer, "Worst", Worst);
    Json::Field(writer, "Threshold", Threshold);
    Json::Field(writer, "Type", Type);
    Json::Field(writer, "Updated", Updated);
    Json::Field(writer, "WhenFailed", WhenFailed);
    Json::Field(writer, "RawValue", RawValue);
    writer.EndObject();
}

void SmartAttribute::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void SmartAttribute::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
