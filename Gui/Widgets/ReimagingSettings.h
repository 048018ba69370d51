#pragma once

#include "Gui/Widgets/ImageList.h"
#include "Gui/Widgets/SettingsWidget.h"

#include <list>

class Controller;
class IconButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRegularExpressionValidator;

// Where images and drivers are kept and with which share accounts, the image to restore,
// and what the restored Windows does about its product key. The target list is filled by
// scans of the image location, not by Load.
class ReimagingSettings : public SettingsWidget {
    Q_OBJECT

public:
    // The scans list through the controller (none without one); the configured image is
    // looked up in the global option set.
    explicit ReimagingSettings(const Options& globalOptions, const Controller* controller = nullptr,
                               QWidget* parent = nullptr);
    ~ReimagingSettings() override;

    Role GetRole() const override { return Role::Reimaging; }

    void Load(Options& options) override;
    void Save(Options& options) override;

    QLineEdit* ImagePath() const { return imagePath_; }
    QCheckBox* ImageCredentials() const { return imageCredentials_; }
    QWidget* ImageCredentialsBox() const { return imageCredentialsBox_; }
    QLineEdit* ImageShareUser() const { return imageShareUser_; }
    QLineEdit* ImageSharePassword() const { return imageSharePassword_; }
    QLineEdit* DriverPath() const { return driverPath_; }
    QCheckBox* DriverCredentials() const { return driverCredentials_; }
    QWidget* DriverCredentialsBox() const { return driverCredentialsBox_; }
    QLineEdit* DriverShareUser() const { return driverShareUser_; }
    QLineEdit* DriverSharePassword() const { return driverSharePassword_; }
    QComboBox* TargetImage() const { return targetImage_; }
    IconButton* ScanButton() const { return scanButton_; }
    QLabel* ScanStatus() const { return scanStatus_; }
    QCheckBox* InstallDpk() const { return installDpk_; }
    QCheckBox* CitizenshipLicense() const { return citizenship_; }
    QLineEdit* BusinessId() const { return businessId_; }
    QLineEdit* ServerIp() const { return serverIp_; }
    QLabel* IpError() const { return ipError_; }
    const QRegularExpressionValidator* PathValidator() const { return pathValidator_; }
    bool IsScanning() const { return scanning_; }

signals:
    void ScanForImages();
    void ScanForImagesFinished(std::list<tov::imaging::ImageInfo> images);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void OnScanForImages();
    void OnScanForImagesFinished(std::list<tov::imaging::ImageInfo> images);

private:
    // The path field, its credentials box and the box of user and password below it.
    QWidget* BuildShare(QVBoxLayout* column, const QString& pathLabel, const QString& pathTip,
                        const QString& placeholder, const QString& credentialsTip, QLineEdit** path,
                        QCheckBox** credentials, QLineEdit** user, QLineEdit** password);
    void UpdateCitizenship();
    void CheckServerIp();

    const Options& globalOptions_;
    const Controller* controller_;
    QRegularExpressionValidator* pathValidator_ = nullptr;
    QLineEdit* imagePath_ = nullptr;
    QCheckBox* imageCredentials_ = nullptr;
    QWidget* imageCredentialsBox_ = nullptr;
    QLineEdit* imageShareUser_ = nullptr;
    QLineEdit* imageSharePassword_ = nullptr;
    QLineEdit* driverPath_ = nullptr;
    QCheckBox* driverCredentials_ = nullptr;
    QWidget* driverCredentialsBox_ = nullptr;
    QLineEdit* driverShareUser_ = nullptr;
    QLineEdit* driverSharePassword_ = nullptr;
    QComboBox* targetImage_ = nullptr;
    IconButton* scanButton_ = nullptr;
    QLabel* scanStatus_ = nullptr;
    QCheckBox* installDpk_ = nullptr;
    QCheckBox* citizenship_ = nullptr;
    QLineEdit* businessId_ = nullptr;
    QLineEdit* serverIp_ = nullptr;
    QLabel* ipError_ = nullptr;
    Gui::ImageList::Watcher* watcher_ = nullptr;
    bool scanning_ = false;
};
