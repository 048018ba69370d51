#include "datastructs/OperationException.h"

#include "datastructs/StatusCodes.h"

#include <QString>

namespace Common::DataStructs {

OperationException::OperationException(std::int32_t code)
    : Id(code)
    , Message(StatusCodeToText(code))
{
}

OperationException OperationException::WithType1(std::int32_t code, const std::string& information)
{
    OperationException entry(code);
    entry.Type = 1;
    entry.Information = information;
    return entry;
}

OperationException OperationException::WithType2(std::int32_t code, const std::string& information)
{
    OperationException entry(code);
    entry.Type = 2;
    entry.Information = information;
    return entry;
}

OperationException OperationException::WithSectorCount(std::int32_t code, std::uint64_t sectors)
{
    OperationException entry(code);
    entry.Type = 3;
    entry.Message = QString::fromStdString(entry.Message).arg(static_cast<qulonglong>(sectors)).toStdString();
    entry.Sectors = sectors;
    return entry;
}

bool OperationException::operator==(const OperationException& other) const
{
    return Id == other.Id && Type == other.Type && Message == other.Message && Information == other.Information
        && Sectors == other.Sectors;
}

void OperationException::WriteJson(ReportWriter& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Id", Id);
    Json::Field(writer, "Message", Message);
    writer.EndObject();
}

void OperationException::WriteJson(MessageWriter& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Type", Type);
    Json::Field(writer, "Id", Id);
    Json::Field(writer, "Message", Message);
    Json::Field(writer, "Information", Information);
    Json::Field(writer, "Sectors", Sectors);
    writer.EndObject();
}

} // namespace Common::DataStructs
