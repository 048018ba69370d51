#include "Gui/Widgets/GeneralSettings.h"

#include "Gui/Dialogs/FileDialog.h"
#include "Gui/Utils/Initialization.h"
#include "common/Options.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionNames.h"
#include "winapi/machine/PathMap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

namespace Name = Common::OptionNames;

namespace {

constexpr int SleepMinimum = 3;
constexpr int SleepMaximum = 15;
constexpr int SleepDefault = 5;

const char* const UtcOffsetPattern
    = R"((?:\+(?:0[0-9]|1[0-3]):[0-5][0-9]|\+14:00|-(?:0[0-9]|1[01]):[0-5][0-9]|-12:00))";

QWidget* MakeGroup(QBoxLayout* layout)
{
    auto* group = new QWidget;
    group->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    group->setLayout(layout);
    return group;
}

// The chooser and the options hold the machine's Windows paths; the folder listing needs
// the host's.
QString HostPath(const QString& path)
{
    const QString native = winapi::PathMap::NativePath(path);
    return native.isEmpty() ? path : native;
}

} // namespace

GeneralSettings::GeneralSettings(QWidget* parent)
    : SettingsWidget(parent)
{
    auto* page = Gui::Utils::CreateHBoxLayout(this);
    auto* left = Gui::Utils::CreateVBoxLayout();
    auto* right = Gui::Utils::CreateVBoxLayout();
    CreateTwoColumnLayout(page, left, right);

    AddSection(
        tr("General Options"), left,
        [this](QVBoxLayout* column) {
            auto box = [&](const QString& text, const QString& toolTip) {
                QCheckBox* check = Gui::Utils::CreateCheckBox(text, toolTip);
                connect(check, &QCheckBox::stateChanged, this, &SettingsWidget::SettingsModified);
                column->addWidget(check);
                return check;
            };
            disableCancel_ = box(tr("Disable Cancel"),
                                 tr("Disable the cancel button during any\nerasure, verification, or hardware testing "
                                    "operation."));
            screensaver_ = box(tr("Display Screensaver"),
                               tr("Enables a simplified screensaver to\nbe displayed "
                                  "during any idle time\nwhile running the software."));
            jobPerDrive_ = box(tr("Enable Job Per Storage Device"),
                               tr("Separates each operation on a storage\ndevice into its own job."));
            individualConfig_ = box(tr("Enable Individual Device Configuration"),
                                    tr("Enables the ability for a user\nto individually configure options for\neach "
                                       "storage device."));
            autoSave_ = box(tr("Automatically Save Reports"),
                            tr("Automatically saves all generated reports\nout to their configured destinations."));

            utcOffset_ = new QLineEdit;
            utcOffset_->setMaximumWidth(80);
            utcOffset_->setToolTip(tr("Specify the offset from UTC time for timestamps in generated reports, in the "
                                      "form +HH:MM or -HH:MM."));
            utcOffset_->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(UtcOffsetPattern)), utcOffset_));
            utcOffset_->setFocusPolicy(Qt::TabFocus);
            connect(utcOffset_, &QLineEdit::textChanged, this, [this] {
                if (utcOffset_->hasAcceptableInput()) {
                    emit SettingsModified();
                }
            });
            column->addLayout(CreateLabeledRow(tr("UTC Offset:"), utcOffset_, 0, 1));
        },
        true);

    AddSection(
        tr("Sleep Options"), right,
        [this](QVBoxLayout* column) {
            sleepMode_ = Gui::Utils::CreateComboBox();
            sleepMode_->setMinimumWidth(150);
            sleepMode_->addItem(tr("Skip"), QStringLiteral("skip"));
            sleepMode_->setItemData(0, tr("This setting skips all sleep mode attempts"), Qt::ToolTipRole);
            sleepMode_->addItem(tr("Prompt"), QStringLiteral("prompt"));
            sleepMode_->setItemData(
                1, tr("This setting will prompt the user to attempt sleep mode when it is necessary"), Qt::ToolTipRole);
            sleepMode_->addItem(tr("Auto"), QStringLiteral("auto"));
            sleepMode_->setItemData(2, tr("This setting will automatically attempt sleep mode when it is necessary"),
                                    Qt::ToolTipRole);
            sleepMode_->setToolTip(
                tr("Enables the ability to put the machine to sleep\nin an attempt to remove any DCO locks that "
                   "may\nbe present, or to help erase devices that are\nSecurity Frozen/Security Locked. This "
                   "feature\nmay not be supported on all hardware and should\nbe used with caution!"));
            connect(sleepMode_, &QComboBox::currentIndexChanged, this, &SettingsWidget::SettingsModified);
            column->addLayout(CreateLabeledRow(tr("Sleep Mode:"), sleepMode_, 0, 0));

            sleepDuration_ = Gui::Utils::CreateSlider();
            sleepDuration_->setOrientation(Qt::Horizontal);
            sleepDuration_->installEventFilter(this);
            sleepDuration_->setRange(SleepMinimum, SleepMaximum);
            sleepDuration_->setSingleStep(1);
            sleepDuration_->setPageStep(5);
            sleepDuration_->setSliderPosition(SleepDefault);
            sleepDuration_->setValue(SleepDefault);
            sleepDuration_->setToolTip(tr("A longer sleep duration may be needed on some devices,\nhowever the "
                                          "default duration of 5 seconds seems to be\nsuccessful in most cases."));
            connect(sleepDuration_, &QSlider::valueChanged, this, &GeneralSettings::OnSleepDurationChanged);
            sleepValue_ = new QLabel(QString::number(sleepDuration_->value()));
            column->addLayout(CreateLabeledRow(tr("Sleep Mode Duration (Seconds):"), sleepValue_, 0, 1));
            column->addWidget(sleepDuration_);
        },
        false);

    AddSection(
        tr("Workflow Options"), right,
        [this](QVBoxLayout* column) {
            workflowSource_ = Gui::Utils::CreateComboBox();
            workflowSource_->setMinimumWidth(150);
            workflowSource_->addItem(tr("None"), QStringLiteral("none"));
            workflowSource_->setItemData(0, tr("No workflow"), Qt::ToolTipRole);
            workflowSource_->addItem(tr("Corvane Management Portal"), QStringLiteral("cmc"));
            workflowSource_->setItemData(1, tr("Load a workflow from your Corvane Management Portal"), Qt::ToolTipRole);
            workflowSource_->addItem(tr("Local File"), QStringLiteral("local"));
            workflowSource_->setItemData(2, tr("Load a workflow file saved on this machine"), Qt::ToolTipRole);
            connect(workflowSource_, &QComboBox::currentIndexChanged, this, &GeneralSettings::OnWorkflowSourceChanged);
            column->addLayout(CreateRow(new QLabel(tr("Workflow Source:")), workflowSource_, 0, 0));

            auto* portalBox = Gui::Utils::CreateVBoxLayout();
            useDefault_ = Gui::Utils::CreateCheckBox(tr("Use Default"), tr("Loads default workflow from CMC"));
            workflowName_ = new QLineEdit;
            workflowName_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            workflowName_->setFocusPolicy(Qt::TabFocus);
            connect(useDefault_, &QCheckBox::toggled, this, [this](bool checked) {
                workflowName_->setEnabled(!checked);
                restartWarning_->show();
                emit SettingsModified();
            });
            connect(workflowName_, &QLineEdit::textChanged, this, &SettingsWidget::SettingsModified);
            portalBox->addWidget(useDefault_);
            portalBox->addLayout(CreateLabeledRow(tr("Workflow Name:"), workflowName_, 0, 1));
            portalGroup_ = MakeGroup(portalBox);
            column->addWidget(portalGroup_);

            auto* localBox = Gui::Utils::CreateVBoxLayout();
            localBox->addWidget(new QLabel(tr("Workflow File Path")));
            workflowPath_ = new QLineEdit;
            workflowPath_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            workflowPath_->setFocusPolicy(Qt::TabFocus);
            browse_ = Gui::Utils::CreatePushButton(tr("Browse"));
            connect(workflowPath_, &QLineEdit::textChanged, this, [this](const QString& text) {
                workflowPath_->setToolTip(text);
                restartWarning_->show();
                emit SettingsModified();
            });
            connect(browse_, &QPushButton::clicked, this, &GeneralSettings::OnBrowseWorkflowFile);
            localBox->addLayout(CreateRow(workflowPath_, browse_, 1, 0));
            fileListHeader_ = new QLabel;
            fileListHeader_->hide();
            fileList_ = new QLabel;
            fileList_->setWordWrap(true);
            localBox->addWidget(fileListHeader_);
            localBox->addWidget(fileList_);
            localGroup_ = MakeGroup(localBox);
            column->addWidget(localGroup_);

            auto* warningBox = Gui::Utils::CreateHBoxLayout();
            auto* icon = new QLabel;
            icon->setPixmap(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-warning-triangle.svg"), 24));
            auto* warningText
                = new QLabel(tr("Changes to Workflow settings will take effect after restarting the program."));
            warningText->setWordWrap(true);
            warningBox->addWidget(icon);
            warningBox->addSpacing(5);
            warningBox->addWidget(warningText, 1);
            warningBox->addStretch();
            restartWarning_ = MakeGroup(warningBox);
            restartWarning_->hide();
            column->addWidget(restartWarning_);
        },
        true);

    ShowWorkflowGroups();
}

void GeneralSettings::OnSleepDurationChanged(int newVal)
{
    sleepValue_->setText(QString::number(newVal));
    emit SettingsModified();
}

void GeneralSettings::ShowWorkflowGroups()
{
    const QString data = workflowSource_->currentData().toString();
    portalGroup_->setVisible(data == QLatin1String("cmc"));
    localGroup_->setVisible(data == QLatin1String("local"));
}

void GeneralSettings::OnWorkflowSourceChanged()
{
    ShowWorkflowGroups();
    restartWarning_->show();
    emit SettingsModified();
}

void GeneralSettings::SelectWorkflowSource(const QString& data)
{
    workflowSource_->setCurrentIndex(workflowSource_->findData(data));
}

void GeneralSettings::OnBrowseWorkflowFile()
{
    FileDialog dialog(tr("Select Workflow File"), this);
    dialog.SetFileMode(QFileDialog::ExistingFile);
    dialog.SetNameFilter(tr("Workflow Files (*.m3tson)"));
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedFiles().isEmpty()) {
        return;
    }
    const QString file = dialog.SelectedFiles().first();
    workflowPath_->setText(file);
    restartWarning_->show();
    emit SettingsModified();
    UpdateWorkflowFileList(file);
}

void GeneralSettings::UpdateWorkflowFileList(const QString& filePath)
{
    const QFileInfo chosen(HostPath(filePath));
    if (!chosen.isFile()) {
        fileListHeader_->hide();
        fileList_->clear();
        fileList_->hide();
        return;
    }
    fileListHeader_->show();
    QStringList entries;
    const QFileInfoList found
        = chosen.dir().entryInfoList({ QStringLiteral("*.m3tson") }, QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& entry : found) {
        QString name = entry.completeBaseName();
        if (name == chosen.completeBaseName()) {
            name += tr(" (Selected Workflow)");
        }
        entries << name;
    }
    if (entries.size() < 2) {
        fileListHeader_->setText(tr("No other workflow files found in this directory."));
        fileList_->clear();
        fileList_->hide();
    } else {
        fileListHeader_->setText(tr("Workflow files in this directory:"));
        fileList_->setText(entries.join(QLatin1Char('\n')));
        fileList_->show();
    }
}

void GeneralSettings::Load(Options& options)
{
    disableCancel_->setChecked(options.GetBool(Name::DisableCancel));
    screensaver_->setChecked(options.GetBool(Name::DisplayScreensaver));
    jobPerDrive_->setChecked(options.GetBool(Name::EnableJobPerDrive));
    individualConfig_->setChecked(!options.GetBool(Name::DisableIndividualConfig));
    autoSave_->setChecked(options.GetBool(Name::AutoSaveReports));
    utcOffset_->setText(QString::fromStdString(options.GetString(Name::ReportUtcOffset)));
    const Common::OperatingMode mode = Common::OperatingModeOf(options);

    if (options.IsSet(Name::DeviceSleepMode)) {
        const QString sleep = QString::fromStdString(options.GetString(Name::DeviceSleepMode)).toLower();
        sleepMode_->setCurrentIndex(sleepMode_->findData(
            sleep == QLatin1String("auto") || sleep == QLatin1String("skip") ? sleep : QStringLiteral("prompt")));
    }
    if (options.IsSet(Name::SleepSeconds)) {
        const int seconds = options.GetInt(Name::SleepSeconds);
        sleepDuration_->setSliderPosition(seconds);
        sleepDuration_->setValue(seconds);
        sleepValue_->setText(QString::number(sleepDuration_->value()));
    }

    if (mode == Common::OperatingMode::Volume) {
        jobPerDrive_->setEnabled(false);
        individualConfig_->setEnabled(false);
    }
    if (mode == Common::OperatingMode::Zkp) {
        if (options.IsSet(Name::ZkpWorkflowPath)) {
            SelectWorkflowSource(QStringLiteral("local"));
            const QString path = QString::fromStdString(options.GetString(Name::ZkpWorkflowPath));
            workflowPath_->setText(path);
            UpdateWorkflowFileList(path);
        }
        if (options.IsSet(Name::ZkpWorkflow) || options.IsSet(Name::ZkpWorkflowUseDefault)) {
            SelectWorkflowSource(QStringLiteral("cmc"));
            useDefault_->setChecked(options.GetBool(Name::ZkpWorkflowUseDefault));
            workflowName_->setText(QString::fromStdString(options.GetString(Name::ZkpWorkflow)));
        }
        restartWarning_->hide();
    }
}

void GeneralSettings::Save(Options& options)
{
    SaveCheckBox(disableCancel_, options, Name::DisableCancel, true, true);
    SaveCheckBox(screensaver_, options, Name::DisplayScreensaver, true, true);
    SaveCheckBox(jobPerDrive_, options, Name::EnableJobPerDrive, true, true);
    SaveCheckBox(individualConfig_, options, Name::DisableIndividualConfig, false, true);
    SaveCheckBox(autoSave_, options, Name::AutoSaveReports, true, false);

    // An incomplete offset is never stored: the stored one comes back into the edit.
    QString offset = utcOffset_->text();
    if (offset.isEmpty() || !utcOffset_->hasAcceptableInput()) {
        offset = QString::fromStdString(options.GetString(Name::ReportUtcOffset));
        utcOffset_->setText(offset);
    }
    options.SetString(Name::ReportUtcOffset, offset.toStdString());
    options.SetInt(Name::SleepSeconds, sleepDuration_->value());
    options.SetString(Name::DeviceSleepMode, sleepMode_->currentData().toString().toStdString());

    const QString source = workflowSource_->currentData().toString();
    if (source == QLatin1String("none")) {
        options.Remove(Name::ZkpWorkflow);
        options.Remove(Name::ZkpWorkflowPath);
        options.Remove(Name::ZkpWorkflowUseDefault);
        options.SetString(Name::OperatingMode, Common::OperatingModeText(Common::OperatingMode::Manual));
    } else if (source == QLatin1String("cmc")) {
        options.Remove(Name::ZkpWorkflowPath);
        if (useDefault_->isChecked()) {
            options.Remove(Name::ZkpWorkflow);
            options.SetBool(Name::ZkpWorkflowUseDefault, true);
        } else {
            options.Remove(Name::ZkpWorkflowUseDefault);
            options.SetString(Name::ZkpWorkflow, workflowName_->text().toStdString());
        }
        options.SetString(Name::OperatingMode, Common::OperatingModeText(Common::OperatingMode::Zkp));
    } else if (source == QLatin1String("local")) {
        options.Remove(Name::ZkpWorkflow);
        options.Remove(Name::ZkpWorkflowUseDefault);
        options.SetString(Name::ZkpWorkflowPath, workflowPath_->text().toStdString());
        options.SetString(Name::OperatingMode, Common::OperatingModeText(Common::OperatingMode::Zkp));
    }
    restartWarning_->hide();
}
