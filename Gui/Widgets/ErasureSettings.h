#pragma once

#include "Gui/Widgets/SettingsWidget.h"

#include <QList>

#include <utility>

class ErasureStandardSelector;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

// How drives are erased: the firmware commands allowed, the erasure switches, the
// standard (with one per media type in the general form), the verification share and
// the required classification levels. The device-specific form edits one drive's copy
// and leaves the TPM action and the per-type standards alone.
class ErasureSettings : public SettingsWidget {
    Q_OBJECT

public:
    explicit ErasureSettings(bool deviceSpecific = false, QWidget* parent = nullptr);

    Role GetRole() const override { return Role::Erasure; }

    void Load(Options& options) override;
    void Save(Options& options) override;

    ErasureStandardSelector* MainSelector() const { return main_; }
    ErasureStandardSelector* NvmeSelector() const { return nvme_; }
    ErasureStandardSelector* SsdSelector() const { return ssd_; }
    ErasureStandardSelector* SshdSelector() const { return sshd_; }

private slots:
    void OnPatternPerDriveTypeToggled(bool checked);
    void OnVerifyPercentChanged(int newVal);
    void OnMinimumVerifyPercentChanged(int percent);

private:
    using OptionBox = std::pair<QCheckBox*, const char*>;

    QCheckBox* AddBox(const QString& text, const QString& toolTip);
    void SetWarning(bool warning);

    bool deviceSpecific_ = false;
    ErasureStandardSelector* main_ = nullptr;
    ErasureStandardSelector* nvme_ = nullptr;
    ErasureStandardSelector* ssd_ = nullptr;
    ErasureStandardSelector* sshd_ = nullptr;
    int minimumVerifyPercent_ = 1;
    // Stored as true or false whatever their state.
    QList<OptionBox> alwaysStored_;
    // Stored when checked, removed when not.
    QList<OptionBox> storedWhenChecked_;
    QCheckBox* perType_ = nullptr;
    QComboBox* smart_ = nullptr;
    QComboBox* tpm_ = nullptr;
    QComboBox* nist_ = nullptr;
    QComboBox* ieee_ = nullptr;
    QLabel* percentLabel_ = nullptr;
    QSlider* percent_ = nullptr;
};
