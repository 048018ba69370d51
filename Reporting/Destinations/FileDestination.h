#pragma once

#include "Reporting/IDestination.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <string>

namespace Reporting::Destinations {

// Writes every report file into one folder (the temporary folder when none is given).
// A file that cannot be written is one failed entry and never stops the others. Each
// file is written beside its target and renamed onto it when complete, so a full,
// read-only or vanishing target leaves no partial file under the final name and an
// earlier file that is overwritten stays until the new one is whole; the caller still
// holds the report.
class FileDestination : public IDestination {
    Q_DECLARE_TR_FUNCTIONS(FileDestination)

public:
    explicit FileDestination(const QString& directory);

    Common::DataStructs::StatusMessageList Save(const Common::DataStructs::Report& report,
                                                const QList<FileInfo>& files) override;
    // Writes and removes a test file; the folder is not created.
    Common::DataStructs::StatusMessage Test() override;

    // Whether the written file holds at least the expected bytes; a bad one is removed.
    bool ValidateSavedFile(const std::string& path, std::uint64_t expectedSize) const;

protected:
    QString directory;
};

} // namespace Reporting::Destinations
