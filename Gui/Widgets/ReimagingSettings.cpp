#include "Gui/Widgets/ReimagingSettings.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Utils/OptionText.h"
#include "Gui/Utils/ScanIconExtent.h"
#include "Gui/Widgets/IconButton.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/Network.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace Name = Common::OptionNames;

namespace {

// A UNC path, a drive path (its root, a folder with or without a trailing backslash), or a
// relative path of names; a drive letter alone is not yet a path.
const char* const kWindowsPathPattern
    = R"re(^(?:\\\\[^\\/:*?"<>|\r\n]+\\[^\\/:*?"<>|\r\n]+(?:\\[^\\/:*?"<>|\r\n]*)*|[a-zA-Z]:(?:\\(?:[^\\/:*?"<>|\r\n]+\\)*[^\\/:*?"<>|\r\n]*|[^\\/:*?"<>|\r\n]+(?:\\[^\\/:*?"<>|\r\n]+)*)|[^\\/:*?"<>|\r\n]+(?:\\[^\\/:*?"<>|\r\n]+)*)$)re";

void SetOrRemove(Options& options, const char* name, const QString& value)
{
    if (value.isEmpty()) {
        options.Remove(name);
    } else {
        options.SetString(name, value.toStdString());
    }
}

void KeepSpaceWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// Fills one share's fields: the box shows only with a share user.
void LoadShare(const Options& options, const char* pathName, const char* userName, const char* passwordName,
               QLineEdit* path, QCheckBox* credentials, QWidget* box, QLineEdit* user, QLineEdit* password)
{
    path->setText(OptionText(options, pathName));
    const QString shareUser = OptionText(options, userName);
    credentials->setChecked(!shareUser.isEmpty());
    box->setVisible(!shareUser.isEmpty());
    if (!shareUser.isEmpty()) {
        user->setText(shareUser);
        password->setText(OptionText(options, passwordName));
    }
}

// A share's path and account; the password as typed, since a share compares it exactly.
void SaveShare(Options& options, const char* pathName, const char* userName, const char* passwordName,
               const QLineEdit* path, const QCheckBox* credentials, const QLineEdit* user, const QLineEdit* password)
{
    const QString location = path->text().trimmed();
    if (location.isEmpty()) {
        options.Remove(pathName);
        options.Remove(userName);
        options.Remove(passwordName);
        return;
    }
    options.SetString(pathName, location.toStdString());
    if (credentials->isChecked()) {
        options.SetString(userName, user->text().trimmed().toStdString());
        options.SetString(passwordName, password->text().toStdString());
    } else {
        options.Remove(userName);
        options.Remove(passwordName);
    }
}

} // namespace

ReimagingSettings::ReimagingSettings(const Options& globalOptions, const Controller* controller, QWidget* parent)
    : SettingsWidget(parent)
    , globalOptions_(globalOptions)
    , controller_(controller)
{
    pathValidator_
        = new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kWindowsPathPattern)), this);

    auto* page = Gui::Utils::CreateHBoxLayout(this);
    auto* left = Gui::Utils::CreateVBoxLayout();
    auto* right = Gui::Utils::CreateVBoxLayout();
    CreateTwoColumnLayout(page, left, right);

    AddSection(
        tr("Imaging Paths"), left,
        [this](QVBoxLayout* column) {
            imageCredentialsBox_ = BuildShare(
                column, tr("Image Path:"),
                tr("Path to the directory where captured images\nwill be saved to and where stored images\nwill be "
                   "pulled from for reimaging."),
                QStringLiteral("\\\\10.0.0.1\\Images"),
                tr("Includes credentials if 'Image Path' is on a network share\nthat requires authentication in "
                   "order to connect"),
                &imagePath_, &imageCredentials_, &imageShareUser_, &imageSharePassword_);
            column->addSpacing(30);
            driverCredentialsBox_ = BuildShare(
                column, tr("Driver Path:"), tr("Path to the directory where drivers are saved/stored."),
                QStringLiteral("\\\\10.0.0.1\\Drivers"),
                tr("Includes credentials if 'Driver Path' is on a network share\nthat requires authentication in "
                   "order to connect"),
                &driverPath_, &driverCredentials_, &driverShareUser_, &driverSharePassword_);
        },
        false);

    AddSection(
        tr("Reimaging"), left,
        [this](QVBoxLayout* column) {
            column->addWidget(new QLabel(tr("Target image:")));
            column->addSpacing(5);
            targetImage_ = Gui::Utils::CreateComboBox(tr("No image selected"));
            targetImage_->setToolTip(tr("Selected image (WIM file) to use during reimaging."));
            scanButton_ = new IconButton(QStringLiteral("icon-refresh.svg"), false);
            scanButton_->setIconSize(QSize(kScanIconExtent, kScanIconExtent));
            scanButton_->setToolTip(tr("Scan the configured location for images."));
            auto* row = Gui::Utils::CreateHBoxLayout();
            row->addWidget(targetImage_, 1);
            row->addWidget(scanButton_);
            column->addLayout(row);
            scanStatus_ = new QLabel;
            scanStatus_->setObjectName(QStringLiteral("Validation"));
            KeepSpaceWhenHidden(scanStatus_);
            scanStatus_->hide();
            column->addWidget(scanStatus_);
            installDpk_ = Gui::Utils::CreateCheckBox(
                tr("Install Digital Product Key (DPK)"),
                tr("Generate and install a Windows Digital Product Key (DPK)\non the next reboot via the TOV "
                   "Startup app."));
            column->addWidget(installDpk_);
            citizenship_ = Gui::Utils::CreateCheckBox(
                tr("Use Citizenship License"),
                tr("Use a citizenship license when generating the DPK.\nOnly applies to 'Pro' editions of Windows."));
            citizenship_->setEnabled(false);
            auto* indented = Gui::Utils::CreateIndentedHBoxLayout();
            indented->addWidget(citizenship_);
            indented->addStretch();
            column->addLayout(indented);
        },
        true);

    AddSection(
        tr("MDOS Smart Client Details"), right,
        [this](QVBoxLayout* column) {
            businessId_ = new QLineEdit;
            businessId_->setToolTip(tr("The MDOS Smart Client (MSC) business identification number."));
            column->addLayout(CreateLabeledRow(tr("Business ID:"), businessId_, 0, 1));
            serverIp_ = new QLineEdit;
            serverIp_->setToolTip(tr("IP address of the MDOS Smart Client (MSC) server."));
            serverIp_->setPlaceholderText(QStringLiteral("192.168.0.1"));
            column->addLayout(CreateLabeledRow(tr("Server IP:"), serverIp_, 0, 1));
            ipError_ = new QLabel(tr("Invalid IP Address."));
            Gui::Utils::SetStyleProperty(ipError_, "error", true);
            ipError_->hide();
            column->addWidget(ipError_);
        },
        true);

    for (QLineEdit* edit : { imagePath_, imageShareUser_, imageSharePassword_, driverPath_, driverShareUser_,
                             driverSharePassword_, businessId_, serverIp_ }) {
        connect(edit, &QLineEdit::textChanged, this, &SettingsWidget::SettingsModified);
    }
    for (QCheckBox* box : { imageCredentials_, driverCredentials_, installDpk_, citizenship_ }) {
        connect(box, &QCheckBox::toggled, this, &SettingsWidget::SettingsModified);
    }
    connect(imageCredentials_, &QCheckBox::toggled, imageCredentialsBox_, &QWidget::setVisible);
    connect(driverCredentials_, &QCheckBox::toggled, driverCredentialsBox_, &QWidget::setVisible);
    connect(installDpk_, &QCheckBox::toggled, this, &ReimagingSettings::UpdateCitizenship);
    connect(targetImage_, &QComboBox::currentIndexChanged, this, [this] {
        UpdateCitizenship();
        emit SettingsModified();
    });
    connect(serverIp_, &QLineEdit::editingFinished, this, &ReimagingSettings::CheckServerIp);
    connect(scanButton_, &QPushButton::clicked, this, &ReimagingSettings::OnScanForImages);
    connect(this, &ReimagingSettings::ScanForImages, this, &ReimagingSettings::OnScanForImages);
    connect(this, &ReimagingSettings::ScanForImagesFinished, this, &ReimagingSettings::OnScanForImagesFinished);
}

ReimagingSettings::~ReimagingSettings()
{
    // The scan calls into the Controller; it must not outlive the page.
    if (watcher_) {
        watcher_->waitForFinished();
    }
}

QWidget* ReimagingSettings::BuildShare(QVBoxLayout* column, const QString& pathLabel, const QString& pathTip,
                                       const QString& placeholder, const QString& credentialsTip, QLineEdit** path,
                                       QCheckBox** credentials, QLineEdit** user, QLineEdit** password)
{
    *path = new QLineEdit;
    (*path)->setValidator(pathValidator_);
    (*path)->setToolTip(pathTip);
    (*path)->setPlaceholderText(placeholder);
    column->addLayout(CreateLabeledRow(pathLabel, *path, 0, 1));
    *credentials = Gui::Utils::CreateCheckBox(tr("Include Credentials"), credentialsTip);
    column->addWidget(*credentials);
    auto* box = new QWidget;
    auto* rows = Gui::Utils::CreateVBoxLayout(box);
    *user = new QLineEdit;
    rows->addLayout(CreateLabeledRow(tr("Share User:"), *user, 0, 1));
    *password = new QLineEdit;
    (*password)->setEchoMode(QLineEdit::Password);
    rows->addLayout(CreateLabeledRow(tr("Share Password:"), *password, 0, 1));
    box->hide();
    column->addWidget(box);
    return box;
}

void ReimagingSettings::Load(Options& options)
{
    LoadShare(options, Name::TovImagesPath, Name::TovImagesShareUser, Name::TovImagesSharePassword, imagePath_,
              imageCredentials_, imageCredentialsBox_, imageShareUser_, imageSharePassword_);
    LoadShare(options, Name::TovDriversPath, Name::TovDriversShareUser, Name::TovDriversSharePassword, driverPath_,
              driverCredentials_, driverCredentialsBox_, driverShareUser_, driverSharePassword_);
    businessId_->setText(OptionText(options, Name::TovMscBusinessId));
    serverIp_->setText(OptionText(options, Name::TovMscServerIp));
    installDpk_->setChecked(options.GetBool(Name::TovInstallDpk));
    citizenship_->setChecked(options.GetBool(Name::TovUseCitizenshipLicense));
}

void ReimagingSettings::Save(Options& options)
{
    SaveShare(options, Name::TovImagesPath, Name::TovImagesShareUser, Name::TovImagesSharePassword, imagePath_,
              imageCredentials_, imageShareUser_, imageSharePassword_);
    SaveShare(options, Name::TovDriversPath, Name::TovDriversShareUser, Name::TovDriversSharePassword, driverPath_,
              driverCredentials_, driverShareUser_, driverSharePassword_);
    SetOrRemove(options, Name::TovImageName,
                targetImage_->currentIndex() < 0 ? QString() : targetImage_->currentText().trimmed());
    if (installDpk_->isChecked()) {
        options.SetBool(Name::TovInstallDpk, true);
        if (citizenship_->isEnabled() && citizenship_->isChecked()) {
            options.SetBool(Name::TovUseCitizenshipLicense, true);
        } else {
            options.Remove(Name::TovUseCitizenshipLicense);
        }
    } else {
        options.Remove(Name::TovInstallDpk);
        options.Remove(Name::TovUseCitizenshipLicense);
    }
    SetOrRemove(options, Name::TovMscBusinessId, businessId_->text());
    const QString ip = serverIp_->text();
    SetOrRemove(options, Name::TovMscServerIp, Common::Utils::Network::IsValidIpv4Address(ip) ? ip : QString());
    emit ScanForImages();
}

void ReimagingSettings::showEvent(QShowEvent* event)
{
    // A location that held nothing is not scanned again each time the tab is shown.
    const bool emptyBefore
        = scanStatus_->isVisibleTo(this) && Gui::Utils::GetStyleProperty(scanStatus_, "error").toBool();
    if (!scanning_ && targetImage_->count() == 0 && !imagePath_->text().trimmed().isEmpty() && !emptyBefore) {
        emit ScanForImages();
    }
    SettingsWidget::showEvent(event);
}

void ReimagingSettings::OnScanForImages()
{
    const QString path = imagePath_->text().trimmed();
    if (scanning_ || path.isEmpty()) {
        return;
    }
    scanButton_->setEnabled(false);
    Gui::Utils::SetStyleProperty(scanStatus_, "error", false);
    scanStatus_->setText(tr("Scanning configured location for images..."));
    scanStatus_->show();
    const bool withAccount = imageCredentials_->isChecked();
    const std::string user = withAccount ? imageShareUser_->text().trimmed().toStdString() : std::string();
    const std::string password = withAccount ? imageSharePassword_->text().toStdString() : std::string();
    scanning_ = true;
    watcher_ = Gui::ImageList::Scan(this, controller_, path.toStdString(), user, password,
                                    [this](Gui::ImageList::Images images) {
                                        watcher_ = nullptr;
                                        emit ScanForImagesFinished(std::move(images));
                                    });
}

void ReimagingSettings::OnScanForImagesFinished(std::list<tov::imaging::ImageInfo> images)
{
    scanning_ = false;
    scanButton_->setEnabled(true);
    const QSignalBlocker blocker(targetImage_);
    targetImage_->clear();
    if (images.empty()) {
        Gui::Utils::SetStyleProperty(scanStatus_, "error", true);
        scanStatus_->setText(tr("No images were found at the configured location."));
        scanStatus_->show();
        return;
    }
    scanStatus_->hide();
    Gui::ImageList::Fill(targetImage_, images, true);
    const QString configured = OptionText(globalOptions_, Name::TovImageName).trimmed();
    if (!configured.isEmpty()) {
        targetImage_->setCurrentIndex(Gui::ImageList::IndexOf(targetImage_, configured));
        UpdateCitizenship();
    }
}

void ReimagingSettings::UpdateCitizenship()
{
    Gui::ImageList::UpdateCitizenship(targetImage_, installDpk_, citizenship_);
}

void ReimagingSettings::CheckServerIp()
{
    const QString ip = serverIp_->text().trimmed();
    ipError_->setVisible(!ip.isEmpty() && !Common::Utils::Network::IsValidIpv4Address(ip));
}
