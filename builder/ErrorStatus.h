#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// The outcome of a builder operation: 0 success, 1 to 46 a failure of the fixed table, -1
// one of no known kind, with a free detail (a path, a name, a Windows message).
class ErrorStatus {
public:
    // The codes of the fixed table.
    enum Code : qint32 {
        Success = 0,
        PackageOperationFailed = 1,
        ArchitectureNotSupported = 2,
        InvalidParameter = 3,
        InvalidResource = 4,
        ResourceUpdateFailed = 5,
        ResourceExtractFailed = 6,
        NotADirectory = 7,
        DirectoryMissing = 8,
        DirectoryCreateFailed = 9,
        NotAFile = 10,
        FileMissing = 11,
        UnsupportedFileType = 12,
        FileOpenFailed = 13,
        FileReadFailed = 14,
        FileCopyFailed = 15,
        FileRemoveFailed = 16,
        MountFailed = 17,
        UnmountFailed = 18,
        SessionStartFailed = 19,
        SessionEndFailed = 20,
        DriverEmbedFailed = 21,
        FeaturePackageEmbedFailed = 22,
        DriverExtractFailed = 23,
        UnknownSource = 24,
        SourceUnavailable = 25,
        SourceNotAllowed = 26,
        AdkCopyFailed = 27,
        WinReNotFound = 28,
        WimDownloadFailed = 29,
        WimCopyFailed = 30,
        UnknownDestination = 31,
        DestinationUnavailable = 32,
        UsbCopyFailed = 33,
        UsbFormatFailed = 34,
        UsbCreateFailed = 35,
        BootloadersUnavailable = 36,
        IsoCreateFailed = 37,
        ImageExportFailed = 38,
        ImageConfigureFailed = 39,
        RegistryEditFailed = 40,
        BcdEditFailed = 41,
        KernelVersionMismatch = 42,
        PeParseFailed = 43,
        PeDependencyUnresolved = 44,
        SystemError = 45,
        // The medium's architecture has no boot image carried: no firmware could start it.
        BootImageMissing = 46,
        LastCode = BootImageMissing,
        Unknown = -1,
    };

    ErrorStatus() = default;
    ErrorStatus(qint32 code, QString detail);

    // The code's fixed text, then ": " and the detail when asked for and not empty. A code
    // outside the table starts from an empty text.
    QString message(bool withDetail) const;

    // The codes' fixed texts, "" for a code outside the table.
    static QString fixedText(qint32 code);

    // Registers both meta-types for queued signals; called once before a build starts.
    static void registerMetaTypes();

    qint32 code = 0;
    QString detail;
};

Q_DECLARE_METATYPE(ErrorStatus)
Q_DECLARE_METATYPE(QList<ErrorStatus>)
