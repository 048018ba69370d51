#include "Gui/CentralWidget.h"

#include "Gui/Dialogs/CondensedUserInputDialog.h"
#include "Gui/Dialogs/CustomFieldEditorDialog.h"
#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Dialogs/SelectImageDialog.h"
#include "Gui/Dialogs/SelectRemovableDialog.h"
#include "Gui/Dialogs/SleepDialog.h"
#include "Gui/Dialogs/UserFieldDialog.h"
#include "Gui/Screens/AbstractScreen.h"
#include "Gui/Screens/Devices.h"
#include "Gui/Screens/Eula.h"
#include "Gui/Screens/Exit.h"
#include "Gui/Screens/HardwareTest.h"
#include "Gui/Screens/Inventory.h"
#include "Gui/Screens/Reimaging.h"
#include "Gui/Screens/Reports.h"
#include "Gui/Screens/SectorViewer.h"
#include "Gui/Screens/Settings.h"
#include "Gui/Screens/Support.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/Footer.h"
#include "Gui/Widgets/NavBar.h"
#include "Gui/Widgets/NotificationsContainer.h"
#include "Gui/Widgets/Screensaver.h"
#include "Gui/Widgets/ToastWidget.h"
#include "common/Constants.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/Controller.h"
#include "eraser/StatisticMessage.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QShortcut>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

CentralWidget::CentralWidget(Controller& controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    BuildUi();
}

CentralWidget::~CentralWidget()
{
    // A shown overlay is a window of its own and no longer our child.
    if (screensaver_ && screensaver_->parent() != this) {
        delete screensaver_.data();
    }
}

void CentralWidget::BuildUi()
{
    navBar_ = new NavBar(this);
    navBar_->SetHeader(QIcon(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-corvane.svg"), 48)),
                       QString::fromLatin1(Common::ProductName));
    connect(navBar_, &NavBar::giveActiveScreenFocus, this, [this] {
        if (QWidget* current = stack_->currentWidget()) {
            current->setFocus(Qt::OtherFocusReason);
        }
    });

    footer_ = new Footer(controller_.GetOptions(), this);
    connect(&controller_, &Controller::HardwareInfoAvailable, footer_, &Footer::OnHardwareInfoAvailable);

    stack_ = new QStackedWidget(this);
    notifications_ = new NotificationsContainer(this);

    // The screens in their entries' order.
    auto entry = [](const char* title) {
        return QCoreApplication::translate("CentralWidget", title);
    };
    devices_ = new Devices(Common::DataStructs::OperationType::Wipe, controller_.GetOptions(),
                           controller_.GetSessionWorker());
    AddScreen(devices_, entry("&Erasure"), QStringLiteral(":Images/icon-erasure.svg"), true);
    hardwareTest_ = new HardwareTest(controller_.GetOptions(), &controller_);
    AddScreen(hardwareTest_, entry("&Diagnostics"), QStringLiteral(":Images/icon-diagnostics.svg"), true);
    reimaging_ = new Reimaging(controller_.GetOptions(), &controller_);
    AddScreen(reimaging_, entry("Re&imaging"), QStringLiteral(":Images/icon-reimage.svg"), true);
    inventory_ = new Inventory;
    AddScreen(inventory_, entry("&Hardware Inventory"), QStringLiteral(":Images/icon-hardware.svg"), true);
    reports_ = new Reports(controller_.GetOptions());
    AddScreen(reports_, entry("&Reports"), QStringLiteral(":Images/icon-report.svg"), true);
    settings_ = new Settings(controller_.GetOptions(), controller_.GetSessionWorker(), nullptr, &controller_);
    AddScreen(settings_, entry("&Configure"), QStringLiteral(":Images/icon-configure.svg"), true);
    sectorViewer_ = new SectorViewer(controller_.GetSessionWorker());
    AddScreen(sectorViewer_, entry("&Sector Viewer"), QStringLiteral(":Images/icon-sector.svg"), true);
    // The issue report's targets are this window's Controller's removable drives.
    support_ = new Support(nullptr, [controller = &controller_] {
        return controller->GetRemovableDevices();
    });
    eula_ = new Eula;
    AddScreenFolder(entry("S&upport"), QStringLiteral(":Images/icon-support.svg"),
                    { { entry("C&ontact"), support_ }, { entry("&License Agreement"), eula_ } });
    exit_ = new Exit(controller_.GetOptions());
    AddScreen(exit_, entry("E&xit"), QStringLiteral(":Images/icon-close-white.svg"), true);
    stack_->setCurrentIndex(0);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(notifications_);
    column->addWidget(stack_, 1);
    column->addWidget(footer_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(navBar_);
    row->addLayout(column, 1);

    // Until something ran (or a remote session runs) the idle count starts over each time.
    auto* board = new ::Screensaver(controller_.GetOptions(), this);
    SetScreensaver(board, [board] {
        return board->HasContent();
    });

    ConnectSignals();

    auto* exitShortcut = new QShortcut(QKeySequence(Qt::Key_E, Qt::Key_X, Qt::Key_I, Qt::Key_T), this);
    exitShortcut->setContext(Qt::ApplicationShortcut);
    connect(exitShortcut, &QShortcut::activated, this, &CentralWidget::SecretExit);

    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(1000);
    connect(idleTimer_, &QTimer::timeout, this, &CentralWidget::IdleTimeout);
    idleTimer_->start();
    installEventFilter(this);
}

void CentralWidget::SetScreensaver(QWidget* overlay, std::function<bool()> hasContent)
{
    // The overlay it replaces was ours, whether shown as a window or still a child.
    if (screensaver_.data() != overlay) {
        delete screensaver_.data();
    }
    if (overlay->parent() != this) {
        overlay->setParent(this);
    }
    overlay->hide();
    overlay->installEventFilter(this);
    screensaver_ = overlay;
    screensaverHasContent_ = std::move(hasContent);
}

void CentralWidget::ShowOverlay(QWidget* overlay)
{
    const QSize size = Gui::Utils::GetScreenSize();
    QPoint position(0, 0);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != overlay && window->size() == size) {
            position = window->pos();
        }
    }
    if (overlay->parent()) {
        overlay->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    }
    if (size.isValid()) {
        overlay->setFixedSize(size);
        overlay->move(position);
        overlay->show();
    } else {
        overlay->showFullScreen();
    }
}

void CentralWidget::IdleTimeout()
{
    if (lockedByRemoteSession_) {
        idleTimer_->stop();
        ShowOverlay(screensaver_);
        return;
    }
    ++idleSeconds_;
    const Options& options = controller_.GetOptions();
    if (options.GetInt(Common::OptionNames::DisplayScreensaverSeconds) >= idleSeconds_) {
        return;
    }
    if (!screensaverHasContent_ || !screensaverHasContent_()) {
        idleSeconds_ = 0;
        return;
    }
    if (overlayBlocked_ || !options.GetBool(Common::OptionNames::DisplayScreensaver)) {
        idleTimer_->stop();
        return;
    }
    controller_.GetSessionWorker().AddStatisticMessage(
        StatisticMessage(StatisticMessage::FeatureUsage, QStringLiteral("screensaver"), QStringLiteral("true"), true));
    ShowOverlay(screensaver_);
    idleTimer_->stop();
}

bool CentralWidget::eventFilter(QObject* watched, QEvent* event)
{
    const bool onOverlay = screensaver_ && watched == screensaver_.data();
    if (onOverlay && event->type() == QEvent::WindowBlocked) {
        overlayBlocked_ = true;
        screensaver_->hide();
    } else if (onOverlay && event->type() == QEvent::WindowUnblocked) {
        overlayBlocked_ = false;
        if (lockedByRemoteSession_) {
            ShowOverlay(screensaver_);
        } else {
            idleSeconds_ = 0;
            if (!idleTimer_->isActive()) {
                idleTimer_->start();
            }
        }
    }
    if ((onOverlay || watched == this) && !lockedByRemoteSession_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            idleSeconds_ = 0;
            if (idleTimer_ && !idleTimer_->isActive()) {
                idleTimer_->start();
            }
            if (screensaver_) {
                screensaver_->hide();
            }
            break;
        default:
            break;
        }
    }
    // Input is only watched, never taken.
    return QWidget::eventFilter(watched, event);
}

void CentralWidget::OnSessionConnectionStatusChanged(int status)
{
    if (status != 0 || lockedByRemoteSession_) {
        return;
    }
    const QString type
        = QString::fromStdString(controller_.GetOptions().GetString(Common::OptionNames::CorvaneSessionType));
    if (type.compare(QLatin1String("remote"), Qt::CaseInsensitive) == 0) {
        // The next tick shows the overlay for good.
        lockedByRemoteSession_ = true;
        if (!idleTimer_->isActive()) {
            idleTimer_->start();
        }
    }
}

void CentralWidget::AddScreen(QWidget* screen, const QString& title, const QString& iconPath, bool visible)
{
    stack_->addWidget(screen);
    screens_.append(screen);
    auto* action = new QAction(QIcon(iconPath), title, screen);
    connect(action, &QAction::triggered, this, [this, screen] {
        stack_->setCurrentWidget(screen);
        screen->setFocus(Qt::OtherFocusReason);
    });
    action->setVisible(visible);
    screen->addAction(action);
    navBar_->AddItem(action);
}

void CentralWidget::AddScreenFolder(const QString& title, const QString& iconPath, const QList<FolderEntry>& entries)
{
    QList<QAction*> actions;
    for (const FolderEntry& entry : entries) {
        stack_->addWidget(entry.screen);
        screens_.append(entry.screen);
        auto* action = new QAction(entry.title, entry.screen);
        QWidget* screen = entry.screen;
        connect(action, &QAction::triggered, this, [this, screen] {
            stack_->setCurrentWidget(screen);
            screen->setFocus(Qt::OtherFocusReason);
        });
        screen->addAction(action);
        actions.append(action);
    }
    navBar_->AddFolder(title, QIcon(iconPath), actions);
}

void CentralWidget::ShowScreen(QWidget* screen)
{
    if (screen && !screen->actions().isEmpty()) {
        screen->actions().first()->trigger();
    }
}

void CentralWidget::ConnectSignals()
{
    Controller* c = &controller_;
    connect(c, &Controller::NoDevicesFound, this, &CentralWidget::OnNoDevicesFound);
    connect(c, &Controller::DeviceScanningStarted, this, &CentralWidget::OnDeviceScanningStarted);
    connect(c, &Controller::DeviceScanningFinished, this, &CentralWidget::OnDeviceScanningFinished);
    connect(c, &Controller::InventoryCompleted, this, &CentralWidget::OnInventoryCompleted);
    connect(c, &Controller::IssueReportSaved, this, &CentralWidget::OnIssueReportSaved);
    connect(c, &Controller::WorkflowResult, this, &CentralWidget::OnWorkflowResult);
    connect(c, &Controller::PromptForImageName, this, &CentralWidget::OnPromptForImageName,
            Qt::BlockingQueuedConnection);
    connect(c, &Controller::PromptForPSID, this, &CentralWidget::OnPromptForPsid, Qt::BlockingQueuedConnection);
    connect(c, &Controller::PromptForUserFields, this, &CentralWidget::OnPromptForUserFields,
            Qt::BlockingQueuedConnection);
    connect(c, &Controller::BadCustomOverwritePattern, this, &CentralWidget::OnBadCustomOverwritePattern);
    connect(c, &Controller::UpdateWorkflow, this, &CentralWidget::OnUpdateWorkflow);
    connect(c, &Controller::PromptSleep, this, &CentralWidget::OnPromptSleep, Qt::BlockingQueuedConnection);
    connect(c, &Controller::PromptSelectRemovable, this, &CentralWidget::OnPromptSelectRemovable,
            Qt::BlockingQueuedConnection);
    connect(c, &Controller::MisconfigurationError, this, &CentralWidget::OnMisconfigurationError);
    connect(c, &Controller::ConfigurationTokensDiscarded, this, &CentralWidget::OnConfigurationTokensDiscarded);
    connect(c, &Controller::WebSocketConnectionError, this, &CentralWidget::OnWebSocketConnectionError);
    connect(c, &Controller::PromptForRaidControllerConfiguration, this,
            &CentralWidget::OnPromptForRaidControllerConfiguration, Qt::BlockingQueuedConnection);
    connect(c, &Controller::PromptForRaidConfiguration, this, &CentralWidget::OnPromptForRaidConfiguration,
            Qt::BlockingQueuedConnection);
    connect(c, &Controller::ReportRaidConfigurationError, this, &CentralWidget::OnReportRaidConfigurationError);
    connect(c, &Controller::ReportProblematicRaidDevice, this, &CentralWidget::OnReportProblematicRaidDevice);
    connect(c, &Controller::MessageUser, this, &CentralWidget::OnMessageUser, Qt::BlockingQueuedConnection);
    connect(c, &Controller::QuestionUser, this, &CentralWidget::OnQuestionUser, Qt::BlockingQueuedConnection);
    connect(c, &Controller::PromptCustomFieldEditor, this, &CentralWidget::OnPromptCustomFieldEditor,
            Qt::BlockingQueuedConnection);
    connect(c, &Controller::PendingDeviceOperations, this, &CentralWidget::OnPendingDeviceOperations);

    Settings* s = settings_;
    connect(s, &Settings::TestReportingDestination, c, &Controller::OnTestReportingDestination);
    connect(c, &Controller::ReportingDestinationTestFinished, s, &Settings::ReportingDestinationTestFinished);
    connect(s, &Settings::TestCmcCommunication, c, &Controller::OnTestCmcCommunication);
    connect(c, &Controller::CmcCommunicationTestFinished, s, &Settings::CmcCommunicationTestFinished);
    connect(s, &Settings::ReestablishCmcConnection, c, &Controller::OnReestablishCmcConnection);
    connect(s, &Settings::CustomFieldsChanged, c, &Controller::OnCustomFieldsConfigurationChanged);
    connect(s, &Settings::SettingsUpdated, c, &Controller::OnSettingsUpdated);
    connect(s, &Settings::ErasureStandardChanged, devices_, &Devices::ErasureStandardChanged);

    Reimaging* ri = reimaging_;
    connect(ri, &Reimaging::StartReimage, c, &Controller::OnStartReimaging);
    connect(ri, &Reimaging::CancelDeviceOperation, c, &Controller::OnCancelDeviceOperation);
    connect(ri, &Reimaging::ReimageFinished, this, &CentralWidget::OnReimageFinished);
    connect(c, &Controller::UpdateProgress, ri, &Reimaging::OnUpdateProgress);
    connect(c, &Controller::DeviceOperationFinished, ri, &Reimaging::OnDeviceOperationFinished);
    connect(c, &Controller::ReimagingStarted, ri, &Reimaging::OnReimagingStarted);
    connect(c, &Controller::WorkflowStarted, ri, &Reimaging::OnWorkflowStarted);
    connect(c, &Controller::WorkflowFinished, ri, &Reimaging::OnWorkflowFinished);
    connect(s, &Settings::ReimagingSettingsChanged, ri, &Reimaging::OnReimagingSettingsChanged);

    Footer* f = footer_;
    connect(f, &Footer::ChangeTimeRequest, c, &Controller::OnChangeTimeRequest);
    connect(f, &Footer::ChangeTimeZoneRequest, c, &Controller::OnChangeTimeZoneRequest);
    connect(c, &Controller::ChangeTimeError, f, &Footer::OnChangeTimeError);
    connect(c, &Controller::ChangeTimeZoneError, f, &Footer::OnChangeTimeZoneError);
    connect(c, &Controller::TimeUpdated, f, &Footer::OnUpdateTime);
    // The error message stays with the workflow screens; the footer takes name, status and item.
    connect(c, &Controller::UpdateWorkflowInfo, f, &Footer::OnUpdateWorkflowInfo);
    connect(c, &Controller::UpdateEntityInfo, f, &Footer::OnUpdateEntityInfo);

    Reports* r = reports_;
    connect(c, &Controller::ReportingOperationGenerated, r, &Reports::OnReportingOperationGenerated);
    connect(r, &Reports::SaveReport, c, &Controller::OnSaveReport);
    connect(r, &Reports::RetrySaveReport, c, &Controller::OnRetrySaveReport);
    // Queued even from the GUI thread: the card takes the answer after the current event.
    connect(c, &Controller::ReportingOperationFinished, r, &Reports::OnReportingOperationFinished,
            Qt::QueuedConnection);
    connect(r, &Reports::UpdateReportingOptions, c, &Controller::OnUpdateReportingOptions);
    connect(r, &Reports::UpdateReport, c, &Controller::OnUpdateReport);
    connect(r, &Reports::TestReportingDestination, c, &Controller::OnTestReportingDestination);
    connect(c, &Controller::ReportingDestinationTestFinished, r, &Reports::ReportingDestinationTestFinished);
    connect(r, &Reports::TestCmcCommunication, c, &Controller::OnTestCmcCommunication);
    connect(c, &Controller::CmcCommunicationTestFinished, r, &Reports::CmcCommunicationTestFinished);

    // The erasure screen first: it receives the device signals before the sector viewer.
    Devices* d = devices_;
    connect(d, &Devices::StartErasure, c, &Controller::OnStartErasure);
    connect(d, &Devices::CancelAllDeviceOperations, c, &Controller::OnCancelAllDeviceOperations);
    connect(d, &Devices::CancelDeviceOperation, c, &Controller::OnCancelDeviceOperation);
    connect(d, &Devices::UnsupportedErasuresSelected, c, &Controller::OnUnsupportedErasuresSelected);
    connect(c, &Controller::DeviceAdded, d, &Devices::DeviceAdded);
    connect(c, &Controller::DeviceUpdated, d, &Devices::DeviceUpdated);
    connect(c, &Controller::DeviceRemoved, d, &Devices::DeviceRemoved, Qt::QueuedConnection);
    connect(c, &Controller::UpdateProgress, d, &Devices::UpdateProgress);
    connect(c, &Controller::DeviceOperationFinished, d, &Devices::DeviceOperationFinished);
    connect(c, &Controller::EnableWipeableDevices, d, &Devices::EnableDevices);
    connect(c, &Controller::UpdateEntityInfoForDevice, d, &Devices::UpdateEntityInfoForDevice);
    connect(c, &Controller::UpdateWorkflowInfoForDevice, d, &Devices::UpdateWorkflowInfoForDevice);
    connect(c, &Controller::SelectDevicesForOperation, d, &Devices::SelectDevicesForOperation);
    connect(c, &Controller::WorkflowStarted, d, &Devices::OnWorkflowStarted);
    connect(c, &Controller::WorkflowFinished, d, &Devices::OnWorkflowFinished);

    SectorViewer* sv = sectorViewer_;
    connect(c, &Controller::DeviceUpdated, sv, &SectorViewer::DeviceUpdated);
    connect(c, &Controller::DeviceRemoved, sv, &SectorViewer::DeviceRemoved, Qt::QueuedConnection);
    connect(c, &Controller::ReadDataRequestFinshed, sv, &SectorViewer::OnDataRead);
    connect(c, &Controller::EnableWipeableDevices, sv, &SectorViewer::EnableDevices);
    connect(c, &Controller::EnableVerifiableDevices, sv, &SectorViewer::EnableDevices);
    connect(sv, &SectorViewer::ReadDataRequest, c, &Controller::ReadDataRequest);

    // The Controller opens sessions on its pool's threads and a workflow's from its own:
    // their start arrives queued.
    HardwareTest* ht = hardwareTest_;
    connect(ht, &HardwareTest::StartHardwareTestingSession, c, &Controller::OnStartHardwareTestingSession);
    connect(ht, &HardwareTest::TestingSessionFinished, c, &Controller::OnTestingSessionFinished);
    connect(c, &Controller::TestingSessionStarted, ht, &HardwareTest::OnTestingSessionStarted);
    connect(c, &Controller::HardwareInfoAvailable, ht, &HardwareTest::OnHardwareInfoAvailable);
    connect(c, &Controller::WorkflowStarted, ht, &HardwareTest::OnWorkflowStarted);
    connect(c, &Controller::WorkflowFinished, ht, &HardwareTest::OnWorkflowFinished);

    Inventory* inv = inventory_;
    connect(c, &Controller::InventoryCompleted, inv, &Inventory::InventoryCompleted);
    connect(inv, &Inventory::CreateInventory, c, &Controller::OnCreateInventory);
    connect(c, &Controller::HardwareInfoAvailable, inv, &Inventory::OnHardwareInfoAvailable);
    connect(c, &Controller::DeviceUpdated, inv, &Inventory::DeviceUpdated);
    connect(c, &Controller::DeviceRemoved, inv, &Inventory::DeviceRemoved, Qt::QueuedConnection);

    Support* su = support_;
    connect(c, &Controller::RemovablesUpdated, su, &Support::RemovablesUpdated);
    connect(su, &Support::SaveIssueReport, c, &Controller::OnSaveIssueReport);
    connect(su, &Support::SendIssueReport, c, &Controller::OnSendIssueReport);
    connect(c, &Controller::IssueReportSaved, su, &Support::OnIssueReportSaved);

    // The question depends on the counts, so the Controller fills them before the emit returns.
    connect(exit_, &Exit::CheckPendingReportsAndOperations, c, &Controller::OnCheckPendingReportsAndOperations,
            Qt::DirectConnection);
    connect(exit_, &Exit::CancelAllDeviceOperations, c, &Controller::OnCancelAllDeviceOperations);
    connect(
        exit_, &Exit::EndedExitCode, c,
        [c](int cancelledByExit, int& code) {
            code = c->EndedExitCode(cancelledByExit);
        },
        Qt::DirectConnection);

    // The console session's rows (its worker has a thread of its own: queued); where one
    // signal has several receivers, the order of these connections is the order of calls.
    // The screensaver takes progress after every screen.
    CommunicationSessionWorker* w = &controller_.GetSessionWorker();
    connect(w, &CommunicationSessionWorker::sessionConnectionStatusChanged, this,
            &CentralWidget::OnSessionConnectionStatusChanged);
    if (auto* board = dynamic_cast<::Screensaver*>(screensaver_.data())) {
        connect(w, &CommunicationSessionWorker::sessionIdentifierChanged, board, &::Screensaver::SetSessionIdentifier);
        connect(c, &Controller::UpdateProgress, board, &::Screensaver::OnUpdateProgress);
        connect(c, &Controller::DeviceOperationFinished, board, &::Screensaver::OnDeviceOperationFinished);
    }
    connect(w, &CommunicationSessionWorker::sessionIdentifierChanged, f, &Footer::OnSessionIdentifierChanged);
    connect(w, &CommunicationSessionWorker::sessionConnectionStatusChanged, f,
            &Footer::OnSessionConnectionStatusChanged);
    connect(w, &CommunicationSessionWorker::sessionHostAddressChanged, f, &Footer::OnSessionHostAddressChanged);
}

void CentralWidget::AddToast(ToastWidget* toast)
{
    notifications_->AddNotification(toast);
}

bool CentralWidget::AskYesNo(const QString& header, const QString& text)
{
    MessageDialog dialog(header, text, MessageDialog::Info, MessageDialog::Yes | MessageDialog::No, this);
    return dialog.exec() == MessageDialog::Yes;
}

void CentralWidget::OnNoDevicesFound()
{
    AddToast(ToastWidget::CreateWithTimeout(
        ToastWidget::Info, tr("Scan complete"),
        tr("Zero eligible storage devices were found during the initial hardware scan."), 30));
}

void CentralWidget::OnDeviceScanningStarted()
{
    // A second scan before the first ended keeps the one toast.
    if (scanningToast_ && notifications_->Toasts().contains(scanningToast_.data())) {
        return;
    }
    scanningToast_ = ToastWidget::Create(ToastWidget::Info, tr("Scanning for devices"), tr("Please wait..."));
    AddToast(scanningToast_);
}

void CentralWidget::OnDeviceScanningFinished()
{
    // A toast the user closed is already gone; the container ignores what it no longer holds.
    if (scanningToast_) {
        notifications_->RemoveNotification(scanningToast_.data());
    }
    scanningToast_.clear();
}

void CentralWidget::OnInventoryCompleted()
{
    AddToast(ToastWidget::CreateWithTimeout(ToastWidget::Success, tr("Hardware Inventory completed"),
                                            tr("Hardware Inventory report can be viewed from the 'Reports' screen."),
                                            15));
}

void CentralWidget::OnIssueReportSaved(bool result, QString message)
{
    if (result) {
        AddToast(ToastWidget::CreateWithTimeout(ToastWidget::Success, tr("Issue Report created"),
                                                tr("The requested issue report was saved/sent successfully."), 15));
    } else {
        AddToast(ToastWidget::Create(ToastWidget::Failure, tr("Issue Report failed"), message));
    }
}

void CentralWidget::OnWorkflowResult(QString result, QString message)
{
    const QString header = tr("ZKP Workflow has %1").arg(result.toLower());
    if (result == tr("Succeeded")) {
        AddToast(ToastWidget::CreateWithTimeout(
            ToastWidget::Success, header, tr("The configured workflow has finished executing successfully."), 15));
    } else if (result == tr("Failed")) {
        AddToast(ToastWidget::Create(ToastWidget::Failure, header, message));
    } else {
        qCDebug(lcGui) << "unhandled workflow execution result" << result;
    }
}

void CentralWidget::OnBadCustomOverwritePattern()
{
    AddToast(ToastWidget::Create(ToastWidget::Warning, tr("Invalid custom overwrite pattern"),
                                 tr("Failed parsing the custom overwrite pattern. The custom overwrite pattern "
                                    "option will not be selectable for use.")));
}

void CentralWidget::OnConfigurationTokensDiscarded(QString tokens)
{
    // Only each token's name: a mistyped secret option never shows its value.
    QStringList shown;
    for (const QString& token : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        shown.append(token.section(QLatin1Char('='), 0, 0));
    }
    AddToast(ToastWidget::Create(ToastWidget::Warning, tr("Invalid or unrecognized options discarded"),
                                 shown.join(QLatin1Char(' '))));
}

void CentralWidget::OnWebSocketConnectionError()
{
    AddToast(ToastWidget::Create(ToastWidget::Warning, tr("Web socket connection unsuccessful"),
                                 tr("Progress could not be sent to the configured web socket address.")));
}

void CentralWidget::OnReportRaidConfigurationError(QString message)
{
    AddToast(ToastWidget::Create(ToastWidget::Warning, tr("Error configuring RAID controller"), message));
}

void CentralWidget::OnReportProblematicRaidDevice(QString message)
{
    AddToast(ToastWidget::Create(ToastWidget::Warning, tr("Problematic RAID storage device detected"), message));
}

void CentralWidget::OnPendingDeviceOperations(QString message)
{
    AddToast(ToastWidget::Create(ToastWidget::Failure, tr("Operation Failed to Start"), message));
}

void CentralWidget::OnReimageFinished(QString message, bool result)
{
    AddToast(ToastWidget::CreateWithTimeout(result ? ToastWidget::Success : ToastWidget::Failure, tr("Reimaging"),
                                            message, 15));
}

void CentralWidget::OnMisconfigurationError(QString error)
{
    MessageDialog dialog(tr("Misconfiguration Error"), error, MessageDialog::Failure, MessageDialog::Ok, this);
    dialog.exec();
}

void CentralWidget::OnMessageUser(QString type, QString header, QString message, int dismissSeconds)
{
    const int kind = type == QLatin1String("error") ? MessageDialog::Failure
        : type == QLatin1String("warning")          ? MessageDialog::Warning
                                                    : MessageDialog::Info;
    MessageDialog dialog(header, message, kind, MessageDialog::Ok, this, dismissSeconds);
    dialog.exec();
}

void CentralWidget::OnQuestionUser(QString header, QString prompt, bool& response)
{
    response = AskYesNo(header, prompt);
}

void CentralWidget::OnPromptForRaidControllerConfiguration(QString message, bool& response)
{
    response = AskYesNo(tr("RAID controller requires reconfiguration"), message);
}

void CentralWidget::OnPromptForRaidConfiguration(QString message, bool& response)
{
    response = AskYesNo(tr("RAID requires reconfiguration"), message);
}

void CentralWidget::OnPromptSleep(bool& accepted)
{
    SleepDialog dialog(controller_.GetOptions(), this);
    accepted = dialog.exec() == QDialog::Accepted;
}

void CentralWidget::OnPromptSelectRemovable(QString& targetUuid, bool& remember)
{
    // The drives of the Controller this window was given.
    SelectRemovableDialog dialog(targetUuid, remember, this, [this] {
        return controller_.GetRemovableDevices();
    });
    connect(&controller_, &Controller::RemovablesUpdated, &dialog, &SelectRemovableDialog::UpdateRemovables);
    dialog.exec();
}

void CentralWidget::OnPromptForPsid(std::string serial, std::string& response)
{
    UserFieldDialog dialog(this);
    dialog.SetFieldName(QStringLiteral("PSID"));
    dialog.SetDescription(tr("Device Serial: %1").arg(QString::fromStdString(serial)));
    dialog.SetMaxLength(32);
    dialog.SetValidationPattern(QStringLiteral("[a-zA-Z0-9]*"));
    // A rejected prompt answers no PSID, so it never leads to a revert that erases the drive.
    const int result = dialog.exec();
    response = result == QDialog::Accepted ? dialog.GetValue().toStdString() : std::string();
}

void CentralWidget::OnPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> fields)
{
    CondensedUserInputDialog dialog(fields, this);
    dialog.exec();
}

void CentralWidget::OnPromptCustomFieldEditor(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns,
                                              bool allowAdd)
{
    CustomFieldEditorDialog dialog(jobs, columns, allowAdd, this);
    dialog.exec();
}

void CentralWidget::OnPromptForImageName(std::list<tov::imaging::ImageInfo> images, std::string& response)
{
    SelectImageDialog dialog(images, response, this);
    dialog.exec();
}

void CentralWidget::OnUpdateWorkflow(std::string workflow)
{
    const QString kind = QString::fromStdString(workflow);
    const int index = kind == QLatin1String("erasure") ? 0
        : kind == QLatin1String("inventory")           ? 3
        : kind == QLatin1String("diagnostics")         ? 1
        : kind == QLatin1String("reimage")             ? 2
                                                       : -1;
    if (index >= 0 && index < screens_.size()) {
        ShowScreen(screens_.at(index));
    }
}

void CentralWidget::SecretExit()
{
    MessageDialog dialog(tr("Are you sure?"),
                         tr("You're about to exit %1.").arg(QString::fromLatin1(Common::ProductName)),
                         MessageDialog::Warning, MessageDialog::Yes | MessageDialog::No, this);
    if (dialog.exec() != MessageDialog::Yes) {
        return;
    }
    const ExitPlan plan = controller_.PlanUserExit(ExitPlan::FrontEnd::Graphical);
    if (plan.cancelOperations) {
        // Cancelled operations keep their records and reports: wait, at most a minute, until
        // none is left before the loop ends.
        controller_.OnCancelAllDeviceOperations({});
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            int reports = 0;
            int operations = 0;
            bool failed = false;
            controller_.OnCheckPendingReportsAndOperations(reports, operations, failed);
            if (operations == 0) {
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
    }
    // The hidden exit is the operator's way out whatever ran: it ends with its plan's code.
    QCoreApplication::exit(plan.code);
}
