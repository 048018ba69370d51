#pragma once

#include "Gui/Widgets/SettingsWidget.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Which report files are written, the fingerprint, one file or many, the password, the
// file-name pattern, and where the files go.
class ReportSettings : public SettingsWidget {
    Q_OBJECT

public:
    explicit ReportSettings(QWidget* parent = nullptr);

    void Load(Options& options) override;
    void Save(Options& options) override;

public slots:
    void OnBrowseDirectories();

private:
    // The destinations only mean something while some file type is written.
    void UpdateDestinations();

    QCheckBox* xml_ = nullptr;
    QCheckBox* json_ = nullptr;
    QCheckBox* pdf_ = nullptr;
    QCheckBox* hardwareDetails_ = nullptr;
    QCheckBox* fingerprint_ = nullptr;
    QLineEdit* sector_ = nullptr;
    QCheckBox* consolidated_ = nullptr;
    QCheckBox* encrypt_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* pattern_ = nullptr;
    QCheckBox* removable_ = nullptr;
    QLabel* directoryLabel_ = nullptr;
    QLineEdit* directory_ = nullptr;
    QPushButton* browse_ = nullptr;
};
