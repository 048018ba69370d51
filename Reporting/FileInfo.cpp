/*
 * Fills in a report file's record and normalises two parts of it: .json is stored as json, and
 * only one leading dot is removed.
 */
#include "Reporting/FileInfo.h"

#include "common/Utils/String.h"

namespace Reporting {

FileInfo::FileInfo(const QString& target, const std::string& content, const QString& fileName, const QString& extension,
                   const QString& filePath)
    : target(target)
    , fileName(fileName)
    , extension(extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension)
    , filePath(filePath)
    , content(Common::Utils::String::Trim(content, " \n\r\t\v\f"))
{
}

} // namespace Reporting
