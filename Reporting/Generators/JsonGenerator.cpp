/*
 * Turns a report into a json FileInfo with an empty filePath, taking name and target from
 * FileGenerator's shared methods.
 */
#include "Reporting/Generators/JsonGenerator.h"

namespace Reporting::Generators {

FileInfo JsonGenerator::Create(const Common::DataStructs::Report& report)
{
    const QString fileName = GetFileName(report);
    const std::string content = report.ToJson();
    return FileInfo(GetTarget(report), content, fileName, QStringLiteral("json"), {});
}

} // namespace Reporting::Generators
