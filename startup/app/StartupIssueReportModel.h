#pragma once

#include "startup/qml/Corvane/TovCommon/IssueReportModel.h"

#include <QString>
#include <QStringList>

class StartupOptions;
namespace Common::Trust {
class PrivateFolder;
}
namespace TovCommon {
class IssueReportWriter;
}

// The start-up program's issue report: its identity, its keys and what it gathers from the
// restored system into the encrypted archive.
class StartupIssueReportModel : public TovCommon::IssueReportModel {
    Q_OBJECT

public:
    static constexpr const char* ProductName = "Corvane Tov Reimaging - Startup";
    static constexpr const char* ProductId = "19";
    static constexpr const char* IntegrityKeyId = "1128";
    static constexpr std::uint16_t EncryptionKeyId = 1400;
    static constexpr std::uint16_t SigningKeyId = 1405;
    static constexpr int CommandTimeoutMs = 30000;
    static constexpr int SystemReportTimeoutMs = 600000;
    // The entry that names the members left out because their file was not this user's own.
    static constexpr const char* LeftOutEntry = "left_out.txt";

    explicit StartupIssueReportModel(QObject* parent = nullptr);

    void setDpkDirectory(const QString& path);

protected:
    QString buildReportData(const QString& descriptionText) override;

private:
    static void addData(TovCommon::IssueReportWriter& writer, const QString& path, const QString& text);
    // Only a regular file of this user with one link, opened without following a link, is
    // taken; another is left out and named in LeftOutEntry.
    void addFile(TovCommon::IssueReportWriter& writer, const QString& path, const QString& filePath);
    // As addFile reads a file, into bytes; false when it is missing or left out.
    bool readFile(const QString& path, const QString& filePath, QByteArray& bytes);
    // The options file the run read (its text when it read none), its secrets redacted.
    void addOptions(TovCommon::IssueReportWriter& writer, const QString& path, const StartupOptions& options);
    void addDirectory(TovCommon::IssueReportWriter& writer, const QString& path, const QString& folderPath);
    static void addCommandOutput(TovCommon::IssueReportWriter& writer, const QString& path, const QString& program,
                                 const QStringList& arguments, int timeoutMs);
    void addSystemReport(TovCommon::IssueReportWriter& writer, const Common::Trust::PrivateFolder& folder);
    static void addDiskList(TovCommon::IssueReportWriter& writer, const Common::Trust::PrivateFolder& folder);

    QString m_dpkDirectory;
    QStringList m_leftOut;
};
