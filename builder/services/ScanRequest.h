#pragma once

#include <QString>
#include <QStringList>

// What one dependency scan starts from.
struct ScanRequest {
    // Files the caller has just written into the image.
    QStringList stagedFiles;
    // The image's Windows\System32 folder.
    QString imageSystemFolder;
    // The build machine's system folder, %WINDIR% followed by "/System32".
    QString hostSystemFolder;
};
