#pragma once

#include "Device/IDevice.h"
#include "Gui/Screens/AbstractScreen.h"
#include "Gui/Widgets/ImageList.h"
#include "common/Options.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeProgress.h"

#include <QString>

#include <list>
#include <vector>

class Controller;
class IconButton;
class QCheckBox;
class QComboBox;
class QLabel;
class ReimagingWidget;

// The re-imaging screen: lists the images at the configured location, takes the image and
// the product-key choices, asks the Controller to restore, and follows the restore's nine
// steps to its end. It also follows a re-imaging a workflow started; while a workflow runs
// it starts none itself.
class Reimaging : public AbstractScreen {
    Q_OBJECT

public:
    // The scans list through the controller (none without one); the choices start from
    // the global option set, which a start copies.
    explicit Reimaging(const Options& globalOptions, const Controller* controller = nullptr, QWidget* parent = nullptr);
    ~Reimaging() override;

    ReimagingWidget* Panel() const { return panel_; }
    QComboBox* ImageList() const { return imageList_; }
    IconButton* ScanButton() const { return scanButton_; }
    QLabel* StatusLabel() const { return statusLabel_; }
    QCheckBox* InstallDpk() const { return installDpk_; }
    QCheckBox* CitizenshipLicense() const { return citizenship_; }
    QString ImageLocation() const { return imageLocation_; }
    bool IsScanning() const { return scanning_; }

signals:
    void ScanForImages();
    void ScanForImagesFinished(std::list<tov::imaging::ImageInfo> images);
    void StartReimage(Options options);
    void CancelDeviceOperation(device_key_t uuid);
    void ReimageFinished(QString message, bool result);
    void ReimagingStarted();
    void ReimagingCompleted();

public slots:
    void OnDeviceOperationFinished(Common::DataStructs::Operation operation);
    void OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets);
    void OnReimagingSettingsChanged();
    void OnReimagingStarted(QString imageName, bool installDpk, bool useCitLicense);
    void OnCaptureStarted();
    void OnCaptureCompleted();
    void OnWorkflowStarted();
    void OnWorkflowFinished();

private slots:
    void OnReimageButtonPressed();
    void OnCancelClicked();
    void OnScanForImages();
    void OnScanForImagesFinished(std::list<tov::imaging::ImageInfo> images);

private:
    void LoadChoices();
    void EnterRunning();
    void UpdateCitizenship();

    const Options& globalOptions_;
    const Controller* controller_;
    IconButton* scanButton_ = nullptr;
    QCheckBox* installDpk_ = nullptr;
    QCheckBox* citizenship_ = nullptr;
    QComboBox* imageList_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QString imageLocation_;
    ReimagingWidget* panel_ = nullptr;
    Gui::ImageList::Watcher* watcher_ = nullptr;
    bool scanning_ = false;
};
