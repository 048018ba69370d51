#pragma once

#include "builder/ui/IScreen.h"

class FileSelect;
class QLabel;

// A preferences file from the product's configuration tool, placed into the image over the
// product's own. It is read as the build reads it: one the build would refuse (another
// user's, one others may write, a FIFO, too large) is shown refused and Next does not go on
// until another is chosen or the choice cleared. Its version is compared with the default
// file's; Next asks before it goes on with a file of another version.
class PreferencesImport : public IScreen {
    Q_OBJECT

public:
    explicit PreferencesImport(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;
    bool isIncomplete(const Options& options) const override;

    // The version attribute of the first start element with a non-empty one; empty at the
    // first error or when none has it. No DTD is read and no entity expanded.
    static QString readVersionAttribute(const QString& text);
    // The package entry of the product's default preferences file, beside its start item.
    static QString defaultPreferencesEntry(const QString& startItem);

    FileSelect* fileSelect() const { return m_fileSelect; }
    QLabel* productLabel() const { return m_productLabel; }
    QLabel* warningLabel() const { return m_warningLabel; }
    QString expectedVersion() const { return m_expectedVersion; }
    QString importedVersion() const { return m_importedVersion; }
    bool versionMismatch() const { return m_versionMismatch; }
    // Why the chosen file cannot be imported; empty when it can or none is chosen.
    QString refusal() const { return m_refusal; }

signals:
    void nextConfirmed();

public slots:
    void onNext();

private:
    void onBrowse();
    void onCleared();
    void checkVersion();

    FileSelect* m_fileSelect = nullptr;
    QLabel* m_productLabel = nullptr;
    QLabel* m_warningLabel = nullptr;
    QString m_expectedVersion;
    QString m_importedVersion;
    bool m_versionMismatch = false;
    QString m_refusal;
};
