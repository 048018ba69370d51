#pragma once

#include "builder/image/ImageSource.h"

#include <QIODevice>
#include <QString>

// The running Windows's recovery image, winre.wim: where ReAgent.xml says it is, else
// on a recovery, EFI system or unmounted partition, else on the system drive. Each
// partition is mounted in the working folder only while its image is copied.
class WinReSource : public ImageSource {
public:
    // Reads ReAgent.xml anew.
    WinReSource();

    bool isAvailable() const override;
    // The host's architecture alone, when the recovery environment is installed.
    QList<::Architecture> supportedArchitectures() const override;
    ErrorStatus prepare(::Architecture architecture, WorkingImage* image) override;
    QStringList featurePackages(::Architecture architecture) const override;

    bool installed() const { return m_installed; }
    const QString& winRePath() const { return m_winRePath; }
    const QString& diskIdentifier() const { return m_diskIdentifier; }
    quint64 partitionOffset() const { return m_partitionOffset; }

    // Reads a recovery configuration into the members; what was read before an error
    // stays.
    void readConfiguration(QIODevice* file);

private:
    bool m_installed = false;
    QString m_winRePath;
    QString m_diskIdentifier;
    quint64 m_partitionOffset = 0;
};
