#pragma once

#include "Reporting/FileInfo.h"
#include "datastructs/Report.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcReportingHelper)

namespace Reporting {

// Report file names from templates, encryption of finished report files, and the small
// texts the reports share.
class ReportingHelper {
    Q_DECLARE_TR_FUNCTIONS(ReportingHelper)

public:
    // The template with every {placeholder} filled from the report; values that cannot be
    // found read "Unavailable". The result is raw: it may hold characters no file name may.
    // A template is read in one pass; past 4,096 characters it is cut, with a warning.
    static QString ResolveFileName(const Common::DataStructs::Report& report, const QString& pattern);

    // One path element that is safe in every destination: characters that file systems
    // refuse or that would reach another folder become "_", trailing dots and blanks go, an
    // empty result (or "." or "..") becomes "report", and the name is cut to 180 bytes of
    // UTF-8 without splitting a character.
    static QString SanitizeFileName(const QString& name);

    // Encrypts the file in place with a password and appends ".enc" to its extension. On
    // failure the record is emptied (no content, no path), so every destination fails it, a
    // file on disk keeps its clear text where it was, and the answer is false.
    static bool EncryptFileInfo(const std::string& keyText, FileInfo& file);

    // A drive's estimated remaining life as shown to the operator.
    static QString RemainingDaysText(int days);
};

} // namespace Reporting
