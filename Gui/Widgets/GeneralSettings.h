#pragma once

#include "Gui/Widgets/SettingsWidget.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// Options of the whole program: cancel, screensaver, jobs, per-device configuration,
// automatic report saving, the report time offset, sleep mode and the unattended
// workflow.
class GeneralSettings : public SettingsWidget {
    Q_OBJECT

public:
    explicit GeneralSettings(QWidget* parent = nullptr);

    void Load(Options& options) override;
    void Save(Options& options) override;

    // Lists the other workflow files beside the chosen one.
    void UpdateWorkflowFileList(const QString& filePath);

public slots:
    void OnSleepDurationChanged(int newVal);

private:
    void OnWorkflowSourceChanged();
    void OnBrowseWorkflowFile();
    void ShowWorkflowGroups();
    void SelectWorkflowSource(const QString& data);

    QCheckBox* disableCancel_ = nullptr;
    QCheckBox* screensaver_ = nullptr;
    QCheckBox* jobPerDrive_ = nullptr;
    QCheckBox* individualConfig_ = nullptr;
    QCheckBox* autoSave_ = nullptr;
    QLineEdit* utcOffset_ = nullptr;
    QComboBox* sleepMode_ = nullptr;
    QSlider* sleepDuration_ = nullptr;
    QLabel* sleepValue_ = nullptr;
    QComboBox* workflowSource_ = nullptr;
    QCheckBox* useDefault_ = nullptr;
    QLineEdit* workflowName_ = nullptr;
    QLineEdit* workflowPath_ = nullptr;
    QPushButton* browse_ = nullptr;
    QLabel* fileListHeader_ = nullptr;
    QLabel* fileList_ = nullptr;
    QWidget* portalGroup_ = nullptr;
    QWidget* localGroup_ = nullptr;
    QWidget* restartWarning_ = nullptr;
};
