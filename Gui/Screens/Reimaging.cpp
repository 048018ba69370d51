#include "Gui/Screens/Reimaging.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Utils/OptionText.h"
#include "Gui/Utils/ScanIconExtent.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/ReimagingWidget.h"
#include "Gui/Widgets/ScrollArea.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options/OptionNames.h"
#include "datastructs/Enumerations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include <cmath>

namespace Name = Common::OptionNames;
using Common::DataStructs::OperationResult;
using Common::DataStructs::OperationType;

namespace {

bool IsReimaging(std::int32_t type)
{
    return type == static_cast<std::int32_t>(OperationType::Reimage);
}

void SetError(QWidget* widget, bool error)
{
    Gui::Utils::SetStyleProperty(widget, "error", QStringLiteral("%1").arg(error ? "true" : "false"));
}

} // namespace

Reimaging::Reimaging(const Options& globalOptions, const Controller* controller, QWidget* parent)
    : AbstractScreen(tr("Reimaging"), parent)
    , globalOptions_(globalOptions)
    , controller_(controller)
{
    layout()->setContentsMargins(20, 20, 20, 20);
    QVBoxLayout* column = ContentLayout();
    column->setSpacing(10);
    column->addSpacing(10);
    auto* container = new QWidget;
    auto* containerLayout = Gui::Utils::CreateVBoxLayout(container);
    containerLayout->setSizeConstraint(QLayout::SetMinimumSize);
    column->addWidget(Gui::Utils::CreateScrollArea(container, true), 1);

    panel_ = new ReimagingWidget(tr("Reimage"), tr("Reima&ge"));
    containerLayout->addWidget(panel_);
    containerLayout->addStretch();
    connect(panel_, &ReimagingWidget::StartPressed, this, &Reimaging::OnReimageButtonPressed);
    connect(panel_, &ReimagingWidget::CancelPressed, this, &Reimaging::OnCancelClicked);

    auto* content = Gui::Utils::CreateVBoxLayout();
    content->addWidget(new QLabel(tr("Target image:")));
    content->addSpacing(10);
    imageList_ = Gui::Utils::CreateComboBox(tr("No image selected"));
    imageList_->setToolTip(tr("Selected image (WIM file) to use during reimaging."));
    scanButton_ = new IconButton(QStringLiteral("icon-refresh.svg"), false);
    scanButton_->setIconSize(QSize(kScanIconExtent, kScanIconExtent));
    scanButton_->setToolTip(tr("Scan for images"));
    auto* row = Gui::Utils::CreateHBoxLayout();
    row->addWidget(imageList_, 1);
    row->addWidget(scanButton_);
    content->addLayout(row);
    statusLabel_ = new QLabel(tr("No images found at the configured location."));
    statusLabel_->setObjectName(QStringLiteral("Validation"));
    QSizePolicy policy = statusLabel_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    statusLabel_->setSizePolicy(policy);
    statusLabel_->hide();
    content->addWidget(statusLabel_);
    content->addSpacing(10);
    installDpk_ = Gui::Utils::CreateCheckBox(
        tr("Install Digital Product Key (DPK)"),
        tr("Generate and install a Windows Digital Product Key (DPK)\non the next reboot via the TOV startup app."));
    content->addWidget(installDpk_);
    content->addSpacing(10);
    citizenship_ = Gui::Utils::CreateCheckBox(
        tr("Use Citizenship License"),
        tr("Use a citizenship license when generating the DPK.\nOnly applies to 'Pro' editions of Windows."));
    citizenship_->setEnabled(false);
    auto* indented = Gui::Utils::CreateIndentedHBoxLayout();
    indented->addWidget(citizenship_);
    indented->addStretch();
    content->addLayout(indented);
    content->addStretch();
    panel_->SetContentLayout(content);

    connect(scanButton_, &QPushButton::clicked, this, &Reimaging::OnScanForImages);
    connect(installDpk_, &QCheckBox::toggled, this, &Reimaging::UpdateCitizenship);
    // Choosing another image re-evaluates the licence as the settings page does, so the
    // two never disagree about an edition.
    connect(imageList_, &QComboBox::currentIndexChanged, this, &Reimaging::UpdateCitizenship);
    // An image chosen answers "Please select an image file to continue": its red goes.
    connect(imageList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && imageList_->property("error").toString() == QLatin1String("true")) {
            SetError(imageList_, false);
            SetError(statusLabel_, false);
            statusLabel_->hide();
        }
    });

    panel_->SetState(ReimagingWidget::Idle);
    connect(this, &Reimaging::ScanForImages, this, &Reimaging::OnScanForImages);
    connect(this, &Reimaging::ScanForImagesFinished, this, &Reimaging::OnScanForImagesFinished);

    LoadChoices();
    imageLocation_ = OptionText(globalOptions_, Name::TovImagesPath);
    if (!imageLocation_.isEmpty()) {
        emit ScanForImages();
    }
}

Reimaging::~Reimaging()
{
    // The scan calls into the Controller; it must not outlive the screen.
    if (watcher_) {
        watcher_->waitForFinished();
    }
}

void Reimaging::LoadChoices()
{
    const bool installDpk = globalOptions_.GetBool(Name::TovInstallDpk);
    installDpk_->setChecked(installDpk);
    citizenship_->setEnabled(installDpk);
    citizenship_->setChecked(globalOptions_.GetBool(Name::TovUseCitizenshipLicense));
}

void Reimaging::UpdateCitizenship()
{
    Gui::ImageList::UpdateCitizenship(imageList_, installDpk_, citizenship_);
}

void Reimaging::EnterRunning()
{
    panel_->SetState(ReimagingWidget::Running);
    panel_->SetProgress(0);
    panel_->SetStatusText(QString());
    if (globalOptions_.GetBool(Name::DisableCancel)) {
        panel_->SetCancelEnabled(false);
    }
}

void Reimaging::OnReimageButtonPressed()
{
    if (panel_->State() == ReimagingWidget::Running) {
        return;
    }
    const QString image = imageList_->currentIndex() < 0 ? QString() : imageList_->currentText().trimmed();
    Options given = globalOptions_;
    if (image.isEmpty()) {
        SetError(imageList_, true);
        SetError(statusLabel_, true);
        statusLabel_->setText(tr("Please select an image file to continue"));
        statusLabel_->show();
        return;
    }
    given.SetString(Name::TovImageName, image.toStdString());
    // A chosen image ends an earlier refusal's look too, not only its text.
    SetError(imageList_, false);
    SetError(statusLabel_, false);
    statusLabel_->hide();
    bool citizenship = false;
    if (installDpk_->isChecked()) {
        given.SetBool(Name::TovInstallDpk, true);
        // The tick counts even on a disabled box.
        citizenship = citizenship_->isChecked();
    } else {
        given.Remove(Name::TovInstallDpk);
    }
    if (citizenship) {
        given.SetBool(Name::TovUseCitizenshipLicense, true);
    } else {
        given.Remove(Name::TovUseCitizenshipLicense);
    }
    EnterRunning();
    emit ReimagingStarted();
    emit StartReimage(given);
}

void Reimaging::OnCancelClicked()
{
    if (globalOptions_.GetBool(Name::DisableCancel)) {
        return;
    }
    // The Controller registers a re-imaging under the computer, not under a drive.
    emit CancelDeviceOperation(Common::Hardware::HardwareInfo::Instance().GetComputer().UUID);
}

void Reimaging::OnReimagingStarted(QString imageName, bool installDpk, bool useCitLicense)
{
    panel_->SetStartBlocked(false);
    {
        // The workflow's own choices stand; the edition rule must not undo them.
        const QSignalBlocker dpkBlocker(installDpk_);
        const QSignalBlocker listBlocker(imageList_);
        installDpk_->setChecked(installDpk);
        citizenship_->setEnabled(installDpk);
        citizenship_->setChecked(useCitLicense);
        if (imageList_->count() > 0 && !imageName.isEmpty()) {
            const int index = Gui::ImageList::IndexOf(imageList_, imageName);
            if (index >= 0) {
                imageList_->setCurrentIndex(index);
            }
        }
    }
    EnterRunning();
    emit ReimagingStarted();
}

void Reimaging::OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets)
{
    for (const Common::DataStructs::WipeProgress& packet : packets) {
        if (!IsReimaging(packet.Type) || panel_->State() != ReimagingWidget::Running) {
            continue;
        }
        const QString status
            = tr("%1 - Step %2/%3")
                  .arg(QString::fromStdString(Common::DataStructs::ProgressStateToString(packet.State)))
                  .arg(packet.CurrentStep)
                  .arg(packet.TotalSteps);
        const QString before = panel_->StatusLabel()->text();
        const QString percentBefore
            = panel_->PercentageLabel()->isHidden() ? QString() : panel_->PercentageLabel()->text();
        panel_->SetStatusText(status);
        panel_->SetIndeterminate(packet.IndeterminateStep);
        if (!packet.IndeterminateStep) {
            panel_->SetProgress(static_cast<int>(std::floor(packet.OverallPercent)));
        }
        const QString percent = panel_->PercentageLabel()->isHidden() ? QString() : panel_->PercentageLabel()->text();
        if (status != before || percent != percentBefore) {
            qCDebug(lcGui).noquote() << "Reimaging status:" << status << percent;
        }
    }
}

void Reimaging::OnDeviceOperationFinished(Common::DataStructs::Operation operation)
{
    if (!IsReimaging(operation.Type)) {
        return;
    }
    if (operation.Result == static_cast<std::int32_t>(OperationResult::Success)) {
        panel_->SetStatusText(tr("Reimaging successfully completed"));
        panel_->SetState(ReimagingWidget::Succeeded);
        emit ReimageFinished(tr("Successfully completed"), true);
    } else {
        panel_->SetStatusText(QString::fromStdString(operation.FailureReason));
        panel_->SetState(ReimagingWidget::Failed);
        emit ReimageFinished(tr("Failed"), false);
    }
    qCDebug(lcGui).noquote() << "Reimaging status:" << panel_->StatusLabel()->text();
    emit ReimagingCompleted();
}

void Reimaging::OnReimagingSettingsChanged()
{
    imageLocation_ = OptionText(globalOptions_, Name::TovImagesPath);
    const int state = panel_->State();
    if (state != ReimagingWidget::Idle && state != ReimagingWidget::Failed) {
        return;
    }
    LoadChoices();
    emit ScanForImages();
}

void Reimaging::OnScanForImages()
{
    if (scanning_ || imageLocation_.isEmpty()) {
        return;
    }
    scanButton_->setEnabled(false);
    SetError(imageList_, false);
    SetError(statusLabel_, false);
    statusLabel_->setText(tr("Scanning configured location for images..."));
    statusLabel_->show();
    {
        const QSignalBlocker blocker(imageList_);
        imageList_->clear();
    }
    std::string user;
    std::string password;
    if (globalOptions_.IsSet(Name::TovImagesShareUser)) {
        user = globalOptions_.GetString(Name::TovImagesShareUser);
        password = globalOptions_.GetString(Name::TovImagesSharePassword);
    }
    scanning_ = true;
    watcher_ = Gui::ImageList::Scan(this, controller_, imageLocation_.toStdString(), user, password,
                                    [this](Gui::ImageList::Images images) {
                                        watcher_ = nullptr;
                                        emit ScanForImagesFinished(std::move(images));
                                    });
}

void Reimaging::OnScanForImagesFinished(std::list<tov::imaging::ImageInfo> images)
{
    scanning_ = false;
    scanButton_->setEnabled(true);
    if (images.empty()) {
        SetError(imageList_, true);
        SetError(statusLabel_, true);
        statusLabel_->setText(tr("No images were found at the configured path"));
        statusLabel_->show();
        return;
    }
    SetError(statusLabel_, false);
    statusLabel_->clear();
    statusLabel_->hide();
    {
        const QSignalBlocker blocker(imageList_);
        Gui::ImageList::Fill(imageList_, images, true);
    }
    const QString configured = OptionText(globalOptions_, Name::TovImageName).trimmed();
    if (!configured.isEmpty()) {
        const QSignalBlocker blocker(imageList_);
        imageList_->setCurrentIndex(Gui::ImageList::IndexOf(imageList_, configured));
        UpdateCitizenship();
    }
}

void Reimaging::OnWorkflowStarted()
{
    panel_->SetStartBlocked(true);
}

void Reimaging::OnWorkflowFinished()
{
    panel_->SetStartBlocked(false);
}

void Reimaging::OnCaptureStarted()
{
    OnWorkflowStarted();
}

void Reimaging::OnCaptureCompleted()
{
    OnWorkflowFinished();
}
