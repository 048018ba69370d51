#pragma once

#include <QMetaType>
#include <QString>

#include <string>

namespace Reporting {

// One generated report file: held in memory (content) or already on disk (filePath).
class FileInfo {
public:
    FileInfo() = default;
    // A leading "." of the extension is dropped; content is trimmed of white space at both
    // ends.
    FileInfo(const QString& target, const std::string& content, const QString& fileName, const QString& extension,
             const QString& filePath);

    // Device path of the report's only drive; empty for reports of several drives or the
    // whole computer.
    QString target;
    // Without extension.
    QString fileName;
    // Without a leading dot; "xml.enc" once encrypted.
    QString extension;
    QString filePath;
    std::string content;
    bool overwrite = false;
};

} // namespace Reporting

Q_DECLARE_METATYPE(Reporting::FileInfo)
