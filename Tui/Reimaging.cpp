#include "Tui/Reimaging.h"

#include "common/Hardware/HardwareInfo.h"
#include "common/Options/OptionNames.h"
#include "datastructs/Enumerations.h"
#include "eraser/Controller.h"
#include "Tui/CheckBox.h"
#include "Tui/ComboBox.h"
#include "Tui/Commands.h"
#include "Tui/Label.h"
#include "Tui/ProgressBar.h"
#include "Tui/SlimButton.h"
#include "Tui/VBoxLayout.h"
#include "Tui/ViewState.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <cmath>

namespace Tui {

using Tk::Rect;
namespace Name = Common::OptionNames;

namespace {

constexpr int kStatusLineWidth = 100;
constexpr int kBarWidth = 26;
constexpr int kMaximumListWidth = 65;
// The content layout's top row, below the message line.
constexpr int kContentTop = 7;

using ImageList = std::list<tov::imaging::ImageInfo>;

bool IsReimaging(std::int32_t type)
{
    return type == static_cast<std::int32_t>(Common::DataStructs::OperationType::Reimage);
}

std::string OptionText(const Options& options, const char* name)
{
    return options.IsSet(name) ? options.GetString(name) : std::string();
}

} // namespace

Reimaging::Reimaging(const Rect& bounds, Controller* c, const Options& o)
    : ScrollingWindow(bounds, tr("Reimaging").toStdString())
    , controller(c)
    , options(o)
{
    messageLine = new Label(Rect(0, 0, kStatusLineWidth, 1));
    imageBox = new ComboBox({});
    productKeyBox = new CheckBox(tr("Install digital product key"));
    productKeyBox->SetChecked(options.GetBool(Name::TovInstallDpk));
    citizenshipBox = new CheckBox(tr("Use citizenship license"));
    citizenshipBox->SetChecked(options.GetBool(Name::TovUseCitizenshipLicense));
    statusLine = new Label(Rect(0, 0, kStatusLineWidth, 1));
    statusLine->hide();
    bar = new ProgressBar(Rect(0, 0, kBarWidth, 1));
    bar->hide();
    startButton = new SlimButton(tr("Start Reimage"), cmStartReimage, Tk::bfDefault);
    cancelButton = new SlimButton(tr("Cancel"), cmCancelOperation, Tk::bfDefault);
    cancelButton->hide();
    footerHeight = indicator->size.y + startButton->size.y + 3;

    content = new VBoxLayout();
    content->SetSpacing(1);
    content->SetReservedRows(kContentTop, footerHeight);
    content->AddView(new Label(tr("Select Image:")));
    content->AddView(imageBox);
    content->AddSpacing(1);
    content->AddView(productKeyBox);
    content->AddView(citizenshipBox);
    content->AddSpacing(1);
    content->AddView(statusLine);
    content->AddView(bar);
    root = std::make_unique<VBoxLayout>();
    root->SetMargins(2, 2, 2, 2);
    root->AddSpacing(3);
    root->AddView(messageLine);
    root->AddSpacing(1);
    root->AddLayout(content);
    root->SetGeometry(this, { 0, 0 });
    SetLayouts(content, root.get());
    indicator->hide();
    PlaceFooter();

    connect(this, &Reimaging::ScanForImages, this, &Reimaging::OnScanForImages, Qt::DirectConnection);
    connect(this, &Reimaging::ScanForImagesFinished, this, &Reimaging::OnScanForImagesFinished, Qt::DirectConnection);
    emit ScanForImages();
}

Reimaging::~Reimaging()
{
    // The scan calls into the Controller; it must not outlive the front end.
    if (watcher)
        watcher->waitForFinished();
    // Scrolled out of view, a view belongs to no group.
    for (const BoxLayout::Item& item : content->Items())
        if (item.view && !item.view->owner)
            delete item.view;
    for (Tk::View* view : std::initializer_list<Tk::View*> { startButton, cancelButton })
        if (!view->owner)
            delete view;
}

void Reimaging::PlaceFooter()
{
    ScrollingWindow::PlaceFooter({ startButton, cancelButton }, footerHeight);
}

void Reimaging::UpdateButtons()
{
    if (!busy) {
        SetViewEnabled(startButton, !running && imageBox->CurrentIndex() >= 0);
        if (running) {
            startButton->hide();
            if (!options.GetBool(Name::DisableCancel))
                cancelButton->show();
        } else {
            startButton->show();
            cancelButton->hide();
        }
    }
    PlaceFooter();
}

void Reimaging::OnScanForImages()
{
    const std::string path = OptionText(options, Name::TovImagesPath);
    if (path.empty())
        return;
    messageLine->SetText(tr("Scanning configured location for images..."));
    std::string user;
    std::string password;
    if (options.IsSet(Name::TovImagesShareUser)) {
        user = options.GetString(Name::TovImagesShareUser);
        password = OptionText(options, Name::TovImagesSharePassword);
    }
    watcher = new QFutureWatcher<ImageList>(this);
    connect(watcher, &QFutureWatcher<ImageList>::finished, this, [this] {
        const ImageList images = watcher->future().isResultReadyAt(0) ? watcher->future().result() : ImageList {};
        watcher->deleteLater();
        watcher = nullptr;
        emit ScanForImagesFinished(images);
    });
    auto promise = std::make_shared<QPromise<ImageList>>();
    watcher->setFuture(promise->future());
    promise->start();
    const Controller* lister = controller;
    QThreadPool::globalInstance()->start([promise, lister, path, user, password] {
        promise->addResult(lister ? lister->GetListOfAvailableImages(path, user, password) : ImageList {});
        promise->finish();
    });
}

int Reimaging::IndexOfImage(const std::string& text, bool last) const
{
    int found = -1;
    for (int i = 0; i < static_cast<int>(images.size()) && (last || found < 0); ++i) {
        const tov::imaging::ImageInfo& image = images[static_cast<std::size_t>(i)];
        if (!text.empty() && (image.imageFile == text || image.name == text))
            found = i;
    }
    return found;
}

void Reimaging::OnScanForImagesFinished(std::list<tov::imaging::ImageInfo> found)
{
    images.assign(found.begin(), found.end());
    if (images.empty()) {
        messageLine->SetText(tr("No images were found at the configured path"));
    } else {
        messageLine->SetText({});
        std::vector<std::string> names;
        for (const auto& image : images)
            names.push_back(image.name);
        imageBox->SetItems(names);
        imageBox->SetMaximumWidth(kMaximumListWidth);
        // The last entry of the configured image; none when it is absent or not listed.
        imageBox->SetCurrentIndex(IndexOfImage(OptionText(options, Name::TovImageName), true));
    }
    BoxLayout::Refit(root.get(), this);
    UpdateButtons();
    drawView();
}

void Reimaging::EnterRunning()
{
    messageLine->SetText({});
    statusLine->SetText({});
    bar->SetValue(0);
    running = true;
    statusLine->show();
    bar->show();
}

void Reimaging::Start()
{
    if (running || busy)
        return;
    const int index = imageBox->CurrentIndex();
    if (index < 0 || index >= static_cast<int>(images.size())) {
        messageLine->SetText(tr("Please select an image!"));
        return;
    }
    EnterRunning();
    Options given = options;
    // The entry's file: its name is what the list shows and names no file of its own.
    given.SetString(Name::TovImageName, images[static_cast<std::size_t>(index)].imageFile);
    given.SetBool(Name::TovInstallDpk, productKeyBox->IsChecked());
    given.SetBool(Name::TovUseCitizenshipLicense, citizenshipBox->IsChecked());
    emit StartReimage(given);
    emit ReimagingStarted();
    UpdateButtons();
}

void Reimaging::OnReimagingStarted(QString imageName, bool installDpk, bool useCitLicense)
{
    productKeyBox->SetChecked(installDpk);
    citizenshipBox->SetChecked(useCitLicense);
    const int shown = IndexOfImage(imageName.toStdString(), false);
    if (shown >= 0)
        imageBox->SetCurrentIndex(shown);
    EnterRunning();
    UpdateButtons();
    emit ReimagingStarted();
    drawView();
}

void Reimaging::OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets)
{
    for (const auto& packet : packets) {
        if (!running || !IsReimaging(packet.Type))
            continue;
        statusLine->SetText(QStringLiteral("%1 - Step %2/%3")
                                .arg(QString::fromStdString(Common::DataStructs::ProgressStateToString(packet.State)))
                                .arg(packet.CurrentStep)
                                .arg(packet.TotalSteps));
        if (packet.IndeterminateStep) {
            if (!bar->IsIndeterminate())
                bar->SetIndeterminate(true);
        } else {
            if (bar->IsIndeterminate())
                bar->SetIndeterminate(false);
            bar->SetValue(std::floor(packet.OverallPercent));
        }
    }
}

void Reimaging::OnDeviceOperationFinished(Common::DataStructs::Operation operation)
{
    if (!IsReimaging(operation.Type))
        return;
    running = false;
    UpdateButtons();
}

void Reimaging::OnWorkflowStarted()
{
    busy = true;
    SetViewEnabled(startButton, false);
    PlaceFooter();
}

void Reimaging::OnWorkflowFinished()
{
    busy = false;
    // Enabled whatever the selection: Start then says what is missing.
    SetViewEnabled(startButton, true);
    PlaceFooter();
}

void Reimaging::OnCaptureStarted()
{
    OnWorkflowStarted();
}

void Reimaging::OnCaptureCompleted()
{
    OnWorkflowFinished();
}

void Reimaging::ScreenResized()
{
    FitTo(kContentTop + footerHeight + content->SizeHint().y);
    UpdateButtons();
}

void Reimaging::handleEvent(Tk::Event& event)
{
    if (event.what == Tk::evCommand) {
        switch (event.command) {
        case cmStartReimage:
            Start();
            clearEvent(event);
            break;
        case cmCancelOperation:
            // With disable-cancel nothing here cancels, as no button offers it.
            if (running && !options.GetBool(Name::DisableCancel))
                emit CancelDeviceOperation(Common::Hardware::HardwareInfo::Instance().GetComputer().UUID);
            clearEvent(event);
            break;
        case cmScreenResized:
            ScreenResized();
            clearEvent(event);
            break;
        default:
            break;
        }
    } else {
        HandleScrollKeys(event);
    }
    const int chosen = imageBox->CurrentIndex();
    Tk::Window::handleEvent(event);
    // An image chosen in the list is a change of state: Start follows it.
    if (imageBox->CurrentIndex() != chosen)
        UpdateButtons();
}

} // namespace Tui
