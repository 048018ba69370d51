#pragma once

#include "Reporting/Destinations/FileDestination.h"

#include <QString>

namespace Reporting::Destinations {

// Turns the drive of every erasure and verification of a report into a small bootable
// disk that shows the result: one FAT32 partition made with diskpart, GRUB, the result
// picture, and, when asked, the report files in "logs". Uses the drive letter B:, so
// saves must not overlap (the caller serialises them).
class BootableImageDestination : public FileDestination {
    Q_DECLARE_TR_FUNCTIONS(BootableImageDestination)

public:
    // bootLoaderFolder: where the GRUB set lies; empty for "\boot-loaders\grub" on the
    // drive of the program's folder.
    explicit BootableImageDestination(bool saveReportsToPartition, const QString& bootLoaderFolder = {});

    void SetQrCodeTemplate(const QString& qrCodeTemplate);

    Common::DataStructs::StatusMessageList Save(const Common::DataStructs::Report& report,
                                                const QList<FileInfo>& files) override;
    Common::DataStructs::StatusMessage Test() override { return IDestination::Test(); }

    // Draws the operation's picture into imagePath; false when it cannot be drawn or stored.
    bool RenderReportImage(const Common::DataStructs::Job& job, const Common::DataStructs::Operation& operation,
                           int successfulCount, int otherCount, const Common::DataStructs::Report& report);
    void PrepareBootDrive(const QString& devicePath, const QString& serial, const QString& picturePath,
                          Common::DataStructs::StatusMessageList& result, const QList<FileInfo>& files);

private:
    QString BootLoaderFolder() const;
    bool RunScript(const QString& text);

    QString imagePath;
    QString scriptPath;
    QString qrCodeTemplate;
    bool hasQrCode = false;
    bool saveReportsToPartition = false;
    QString bootLoaderFolder;
};

} // namespace Reporting::Destinations
