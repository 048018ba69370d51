#pragma once

#include "Gui/Widgets/SettingsWidget.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// How a verification reads devices back: the share of each device, the content it
// expects, the byte-value count and the sector ranges skipped at both ends.
class VerifySettings : public SettingsWidget {
    Q_OBJECT

public:
    explicit VerifySettings(QWidget* parent = nullptr);

    void Load(Options& options) override;
    void Save(Options& options) override;

public slots:
    void OnSkipPartOfDriveValueChanged(bool newValue);

private:
    QLineEdit* percentage_ = nullptr;
    QButtonGroup* patterns_ = nullptr;
    QRadioButton* autoDetect_ = nullptr;
    QRadioButton* random_ = nullptr;
    QRadioButton* sameSectors_ = nullptr;
    QRadioButton* zeros_ = nullptr;
    QRadioButton* ones_ = nullptr;
    QRadioButton* repeating_ = nullptr;
    QLabel* patternLabel_ = nullptr;
    QLineEdit* pattern_ = nullptr;
    QCheckBox* byteDistribution_ = nullptr;
    QCheckBox* skipRange_ = nullptr;
    QLabel* beginningLabel_ = nullptr;
    QLineEdit* beginning_ = nullptr;
    QLabel* endLabel_ = nullptr;
    QLineEdit* end_ = nullptr;
};
