#include "datastructs/UserField.h"

namespace Common::DataStructs {

void UserField::Reset()
{
    *this = UserField();
}

bool UserField::operator==(const UserField& other) const
{
    return Index == other.Index && Name == other.Name && EntityId == other.EntityId;
}

bool UserField::operator<(const UserField& other) const
{
    return Index < other.Index;
}

void UserField::WriteJson(ReportWriter& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Index", Index);
    Json::Field(writer, "Name", Name);
    Json::Field(writer, "Value", Value);
    Json::Field(writer, "ValidationPattern", ValidationPattern);
    Json::Field(writer, "PatternHint", PatternHint);
    Json::Field(writer, "DefaultValue", DefaultValue);
    Json::Field(writer, "UseDefaultValue", UseDefaultValue);
    Json::Field(writer, "ShowInEditor", ShowInEditor);
    writer.EndObject();
}

void UserField::WriteJson(MessageWriter& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Index", Index);
    Json::Field(writer, "Name", Name);
    Json::Field(writer, "Value", Value);
    Json::Field(writer, "Required", Required);
    Json::Field(writer, "IsTextField", IsTextField);
    Json::Field(writer, "IsMultiSelect", IsMultiSelect);
    Json::Field(writer, "MaxLength", MaxLength);
    Json::Field(writer, "PromptOptions", PromptOptions);
    Json::Field(writer, "ValidationPattern", ValidationPattern);
    Json::Field(writer, "PatternHint", PatternHint);
    Json::Field(writer, "DefaultValue", DefaultValue);
    Json::Field(writer, "UseDefaultValue", UseDefaultValue);
    Json::Field(writer, "ShowInEditor", ShowInEditor);
    Json::Field(writer, "Locked", Locked);
    Json::Field(writer, "PerDevice", PerDevice);
    Json::Field(writer, "EntityId", EntityId);
    writer.EndObject();
}

} // namespace Common::DataStructs
