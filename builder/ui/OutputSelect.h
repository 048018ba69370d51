#pragma once

#include "builder/ui/IScreen.h"

class CardButton;
class FileSelect;
class QButtonGroup;
class QLabel;

// The medium the image goes to, and for the file kinds the file; asks before a file is
// overwritten.
class OutputSelect : public IScreen {
    Q_OBJECT

public:
    explicit OutputSelect(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isIncomplete(const Options& options) const override;

    // The path with the extension in place of its file name's suffix; an empty path gives
    // the Desktop's "corvane" file.
    static QString withExtension(const QString& path, const QString& extension);

    CardButton* card(DestinationType type) const;
    FileSelect* fileSelect() const { return m_fileSelect; }
    QLabel* locationLabel() const { return m_locationLabel; }

signals:
    void nextConfirmed();

public slots:
    void onNext();
    void onSelectionChanged(int id);
    void onBrowse();

private:
    QString extension() const;

    bool m_confirmed = false;
    CardButton* m_wimCard = nullptr;
    CardButton* m_isoCard = nullptr;
    CardButton* m_usbCard = nullptr;
    FileSelect* m_fileSelect = nullptr;
    QLabel* m_locationLabel = nullptr;
    DestinationType m_mediaType = DestinationType::None;
    QString m_path;
    QButtonGroup* m_group = nullptr;
};
