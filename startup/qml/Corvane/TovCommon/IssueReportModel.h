#pragma once

#include <QObject>
#include <QString>

namespace TovCommon {

// Behind the issue-report dialog: proposes where to save a report and saves one in the
// background. What a report holds is the program's business: a subclass builds the text.
// The model must outlive every save it started.
class IssueReportModel : public QObject {
    Q_OBJECT
public:
    // The codes of saveReportCompleted; empty means saved.
    static constexpr const char* ReservedName = "ReservedName";
    static constexpr const char* NoAccess = "NoAccess";
    static constexpr const char* NoSpace = "NoSpace";
    static constexpr const char* ArchiveFailed = "ArchiveFailed";
    static constexpr const char* BuildFailed = "BuildFailed";
    static constexpr const char* FileNameSuffix = "_issue_report.xml";
    static constexpr const char* TimeFormat = "yyyyMMdd-hhmmss";

    explicit IssueReportModel(QObject* parent = nullptr);

    // <Documents>/yyyyMMdd-hhmmss_issue_report.xml, local time; creates nothing.
    Q_INVOKABLE virtual QString getDefaultFullFilePath() const;
    // Returns at once; the save runs on the global thread pool and ends with one
    // saveReportCompleted.
    Q_INVOKABLE void saveIssueReport(const QString& filePath, const QString& descriptionText);

signals:
    // Emitted from the pool thread.
    void saveReportCompleted(bool success, const QString& errorCode = QString());

protected:
    // The complete document for the description; called on the pool thread. May throw:
    // IssueReportArchiveError fails the save as ArchiveFailed, anything else as
    // BuildFailed.
    virtual QString buildReportData(const QString& descriptionText) = 0;

private:
    // Whether the file's name (up to its first full stop) or a folder of the path is a
    // device name Windows reserves.
    static bool isReservedPath(const QString& filePath);
    // The code the save ended with.
    QString save(const QString& filePath, const QString& descriptionText);
};

} // namespace TovCommon
