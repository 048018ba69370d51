#pragma once

#include "Device/IDevice.h"
#include "common/Options.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeProgress.h"
#include "reimaging/Imaging.h"
#include "Tui/ScrollingWindow.h"

#include <QObject>
#include <QString>

#include <list>
#include <memory>
#include <vector>

class Controller;
template <typename T>
class QFutureWatcher;

namespace Tui {

class CheckBox;
class ComboBox;
class Label;
class ProgressBar;
class SlimButton;
class VBoxLayout;

// The re-imaging window: lists the images found at tov-images-path (scanned in the
// background once, when the window is built), takes the image and the two first-boot
// choices, asks the Controller to start, and follows the re-imaging's progress. While a
// workflow runs it offers no start.
class Reimaging : public QObject, public ScrollingWindow {
    Q_OBJECT

public:
    // The images are listed by the controller's GetListOfAvailableImages; none without one.
    // The options are the running program's; the controller lists the images.
    Reimaging(const Tk::Rect& bounds, Controller* controller, const Options& options);
    ~Reimaging() override;

    void handleEvent(Tk::Event& event) override;

    Label* MessageLine() const { return messageLine; }
    ComboBox* ImageBox() const { return imageBox; }
    CheckBox* ProductKeyBox() const { return productKeyBox; }
    CheckBox* CitizenshipBox() const { return citizenshipBox; }
    Label* StatusLine() const { return statusLine; }
    ProgressBar* Bar() const { return bar; }
    SlimButton* StartButton() const { return startButton; }
    SlimButton* CancelButton() const { return cancelButton; }
    bool IsRunning() const { return running; }
    // True while the background scan has not delivered its list.
    bool IsScanning() const { return watcher != nullptr; }

signals:
    void ScanForImages();
    void ScanForImagesFinished(std::list<tov::imaging::ImageInfo> images);
    void StartReimage(Options options);
    void CancelDeviceOperation(device_key_t uuid);
    void ReimagingStarted();
    void ReimagingCompleted();

public slots:
    void OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets);
    void OnDeviceOperationFinished(Common::DataStructs::Operation operation);
    // A re-imaging a workflow started: the window follows it as if started here.
    void OnReimagingStarted(QString imageName, bool installDpk, bool useCitLicense);
    void OnCaptureStarted();
    void OnCaptureCompleted();
    void OnWorkflowStarted();
    void OnWorkflowFinished();

private slots:
    void OnScanForImages();
    void OnScanForImagesFinished(std::list<tov::imaging::ImageInfo> found);

private:
    void Start();
    void EnterRunning();
    void UpdateButtons();
    void PlaceFooter();
    void ScreenResized();
    // The first (or last) listed image whose file or name is the text; -1 when none is.
    int IndexOfImage(const std::string& text, bool last) const;

    Controller* controller;
    const Options& options;
    std::unique_ptr<VBoxLayout> root;
    VBoxLayout* content = nullptr;
    Label* messageLine = nullptr;
    ComboBox* imageBox = nullptr;
    CheckBox* productKeyBox = nullptr;
    CheckBox* citizenshipBox = nullptr;
    Label* statusLine = nullptr;
    ProgressBar* bar = nullptr;
    SlimButton* startButton = nullptr;
    SlimButton* cancelButton = nullptr;
    QFutureWatcher<std::list<tov::imaging::ImageInfo>>* watcher = nullptr;
    // The images the list shows, in its order.
    std::vector<tov::imaging::ImageInfo> images;
    bool running = false;
    bool busy = false;
    int footerHeight = 0;
};

} // namespace Tui
