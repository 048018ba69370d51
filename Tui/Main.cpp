/*
 * Runs the text mode: four windows share the desktop, one shown at a time, and Qt signals join
 * them to the Controller. The toolkit's loop is in charge, and idle pumps Qt's events from it,
 * which delivers timers and queued signals. Slots update windows or open modal dialogs on the
 * desktop, while menu and status line commands arrive in handleEvent. A confirmed exit and the
 * Controller's own request both finish in EndWith, whose code Run returns.
 */
#include "Tui/Main.h"

#include "common/Options/OptionValidation.h"
#include "eraser/Controller.h"
#include "Tui/AboutDialog.h"
#include "Tui/Commands.h"
#include "Tui/CondensedUserInputDialog.h"
#include "Tui/CustomUserFieldEditorDialog.h"
#include "Tui/Devices.h"
#include "Tui/Dialog.h"
#include "Tui/EulaDialog.h"
#include "Tui/ExitDialog.h"
#include "Tui/Inventory.h"
#include "Tui/Label.h"
#include "Tui/MessageBox.h"
#include "Tui/Reimaging.h"
#include "Tui/ReportPreviewDialog.h"
#include "Tui/Reports.h"
#include "Tui/SelectImageDialog.h"
#include "Tui/SelectRemovableDialog.h"
#include "Tui/SettingsDialog.h"
#include "Tui/SleepDialog.h"
#include "Tui/Text.h"
#include "Tui/UserInputDialog.h"
#include "Tui/Toolkit/Desktop.h"
#include "Tui/Toolkit/MenuBar.h"
#include "Tui/Toolkit/StatusLine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcTuiMain, "tui.main")
// Off unless asked for (QT_LOGGING_RULES="tui.redraw.info=true"): one line per redraw.
Q_LOGGING_CATEGORY(lcTuiRedraw, "tui.redraw", QtWarningMsg)

namespace Tui {

using Tk::Rect;

namespace {
constexpr int kClockWidth = 25;
constexpr int kScreenCheckMs = 100;
constexpr int kStartDelayMs = 100;
constexpr int kPsidLength = 32;

Tk::Event CommandEvent(std::uint16_t command)
{
    return Tk::Event::Message(Tk::evCommand, command);
}
} // namespace

// Cuts the area to its top row. The letter between tildes is the one used with Alt in the key
// given beside it.
Tk::MenuBar* Main::InitMenuBar(Rect r)
{
    r.b.y = r.a.y + 1;
    return new Tk::MenuBar(r,
                           { { tr("~F~ile").toStdString(),
                               Tk::AltKey('f'),
                               { { tr("~S~ettings").toStdString(), cmSettings, Tk::AltKey('s'), "Alt-S" },
                                 { tr("E~x~it").toStdString(), cmQuit, Tk::AltKey('x'), "Alt-X" } } },
                             { tr("~H~elp").toStdString(),
                               Tk::AltKey('h'),
                               { { tr("E~U~LA").toStdString(), cmEula, Tk::AltKey('u'), "Alt-U" },
                                 { tr("~A~bout").toStdString(), cmAbout, Tk::AltKey('a'), "Alt-A" } } } });
}

Tk::StatusLine* Main::InitStatusLine(Rect r)
{
    // The bottom row: in an area from 0 to 25 this is row 24.
    r.a.y = r.b.y - 1;
    return new Tk::StatusLine(r,
                              { { tr("~E~rasure").toStdString(), Tk::AltKey('e'), cmShowErasure },
                                { tr("Reima~g~e").toStdString(), Tk::AltKey('g'), cmShowReimaging },
                                { tr("~I~nventory").toStdString(), Tk::AltKey('i'), cmShowInventory },
                                { tr("~R~eports").toStdString(), Tk::AltKey('r'), cmShowReports },
                                { "", Tk::kbF10, cmMenu } });
}

// A null Controller is allowed: the options then come from detachedOptions, no Controller signals
// are connected, and the later calls test for it.
Main::Main(Controller* c, Tk::Screen& screen)
    : QObject(nullptr)
    , Tk::Program(screen, &Main::InitStatusLine, &Main::InitMenuBar)
    , controller(c)
    , options(c ? c->GetOptions() : detachedOptions)
{
    const Rect r = deskTop->getExtent();
    reportsWindow = new Reports(r);
    deskTop->insert(reportsWindow);
    reportsWindow->hide();
    inventoryWindow = new Inventory(r);
    deskTop->insert(inventoryWindow);
    reimagingWindow = new Reimaging(r, controller, options);
    deskTop->insert(reimagingWindow);
    devicesWindow = new Devices(r, options);
    deskTop->insert(devicesWindow);
    inventoryWindow->hide();
    reimagingWindow->hide();
    // The erasure window is the one left visible and gets the focus, whatever order the windows
    // were inserted in.
    deskTop->setCurrent(devicesWindow);

    Rect clock = getExtent();
    // On 80 columns the clock covers columns 55 to 79 of the top row, beside the menus. FitWindows
    // repeats this sum after a resize.
    clock.a.x = clock.b.x - kClockWidth;
    clock.b.y = 1;
    clockLabel = new Label(clock);
    insert(clockLabel);

    ConnectControllerSignals();
    // Taken before the timer starts, so the first tick finds no change and posts no resize.
    lastExtent = getExtent();
    screenCheck = new QTimer(this);
    screenCheck->setInterval(kScreenCheckMs);
    connect(screenCheck, &QTimer::timeout, this, [this] {
        CheckScreen();
    });
    screenCheck->start();
}

Main::~Main() = default;

void Main::ConnectControllerSignals()
{
    connect(reportsWindow, &Reports::PreviewReport, this, &Main::OnPreviewReport);
    if (controller) {
        // Prompts park the Controller's worker thread until the dialog is answered.
        constexpr auto blocking = Qt::BlockingQueuedConnection;
        connect(controller, &Controller::NoDevicesFound, this, &Main::OnNoDevicesFound);
        connect(controller, &Controller::TimeUpdated, this, &Main::OnTimeUpdated);
        connect(controller, &Controller::BadCustomOverwritePattern, this, &Main::OnBadCustomOverwritePattern);
        // Prompt slots write their answer through reference arguments, which stay valid only
        // because the emitter waits. Such a signal must come from another thread: emitted on this
        // one, a blocking connection would deadlock.
        connect(controller, &Controller::PromptForPSID, this, &Main::OnPromptForPsid, blocking);
        connect(controller, &Controller::PromptForUserFields, this, &Main::OnPromptForUserFields, blocking);
        connect(controller, &Controller::UpdateWorkflow, this, &Main::OnUpdateWorkflow);
        connect(controller, &Controller::PromptSleep, this, &Main::OnPromptSleep, blocking);
        connect(controller, &Controller::PromptSelectRemovable, this, &Main::OnPromptSelectRemovable, blocking);
        connect(controller, &Controller::MisconfigurationError, this, &Main::OnMisconfigurationError);
        connect(controller, &Controller::ConfigurationTokensDiscarded, this, &Main::OnConfigurationTokensDiscarded);
        connect(controller, &Controller::WebSocketConnectionError, this, &Main::OnWebSocketConnectionError);
        connect(controller, &Controller::PromptForRaidControllerConfiguration, this,
                &Main::OnPromptForRaidControllerConfiguration, blocking);
        connect(controller, &Controller::PromptForRaidConfiguration, this, &Main::OnPromptForRaidConfiguration,
                blocking);
        connect(controller, &Controller::ReportRaidConfigurationError, this, &Main::OnReportRaidConfigurationError);
        connect(controller, &Controller::ReportProblematicRaidDevice, this, &Main::OnReportProblematicRaidDevice);
        // Brings back no answer, but still holds the worker until the box is closed or times out.
        connect(controller, &Controller::MessageUser, this, &Main::OnMessageUser, blocking);
        connect(controller, &Controller::QuestionUser, this, &Main::OnQuestionUser, blocking);
        connect(controller, &Controller::PromptCustomFieldEditor, this, &Main::OnPromptCustomFieldEditor, blocking);
        // Left unconnected, a workflow would re-image with a name nobody chose.
        connect(controller, &Controller::PromptForImageName, this, &Main::OnPromptForImageName, blocking);
        connect(controller, &Controller::ReportingOperationGenerated, reportsWindow,
                &Reports::OnReportingOperationGenerated);
        connect(controller, &Controller::ReportingOperationGenerated, inventoryWindow,
                &Inventory::OnReportingOperationGenerated);
        connect(reportsWindow, &Reports::SaveReport, controller, &Controller::OnSaveReport);
        connect(controller, &Controller::ReportingOperationFinished, reportsWindow,
                &Reports::OnReportingOperationFinished, Qt::QueuedConnection);
        connect(controller, &Controller::HardwareInfoAvailable, inventoryWindow, &Inventory::OnHardwareInfoAvailable);
        connect(inventoryWindow, &Inventory::CreateInventory, controller, &Controller::OnCreateInventory);
        // A signal with several receivers reaches them in the order connected here.
        connect(controller, &Controller::DeviceUpdated, inventoryWindow, &Inventory::DeviceUpdated);
        // Queued explicitly, so the slot, which deletes a label, runs from the event loop even if
        // the signal was emitted on this thread.
        connect(controller, &Controller::DeviceRemoved, inventoryWindow, &Inventory::DeviceRemoved,
                Qt::QueuedConnection);
        connect(this, &Main::SettingsUpdated, controller, &Controller::OnSettingsUpdated);
        connect(devicesWindow, &Devices::StartErasure, controller, &Controller::OnStartErasure);
        connect(devicesWindow, &Devices::CancelAllDeviceOperations, controller,
                &Controller::OnCancelAllDeviceOperations);
        connect(devicesWindow, &Devices::CancelDeviceOperation, controller, &Controller::OnCancelDeviceOperation);
        connect(controller, &Controller::DeviceAdded, devicesWindow, &Devices::OnDeviceAdded);
        connect(controller, &Controller::DeviceUpdated, devicesWindow, &Devices::OnDeviceUpdated);
        connect(controller, &Controller::DeviceRemoved, devicesWindow, &Devices::OnDeviceRemoved, Qt::QueuedConnection);
        // Stamped before the rows take the packets, for the redraw timing.
        connect(controller, &Controller::UpdateProgress, this, [this] {
            // Only the first packet since the last flush is stamped. With packets at 0 and 10 ms
            // and a flush at 30 ms, the log shows 30 ms, the wait of the oldest one.
            if (!progressPending && lcTuiRedraw().isInfoEnabled()) {
                progressPending = true;
                progressSince = std::chrono::steady_clock::now();
            }
        });
        connect(controller, &Controller::UpdateProgress, devicesWindow, &Devices::OnUpdateProgress);
        connect(controller, &Controller::DeviceOperationFinished, devicesWindow, &Devices::OnDeviceOperationFinished);
        connect(controller, &Controller::EnableWipeableDevices, devicesWindow, &Devices::OnEnableDevices);
        connect(controller, &Controller::SelectDevicesForOperation, devicesWindow,
                &Devices::OnSelectDevicesForOperation);
        connect(controller, &Controller::WorkflowStarted, devicesWindow, &Devices::OnWorkflowStarted);
        connect(controller, &Controller::WorkflowFinished, devicesWindow, &Devices::OnWorkflowFinished);
        connect(reimagingWindow, &Reimaging::StartReimage, controller, &Controller::OnStartReimaging);
        connect(reimagingWindow, &Reimaging::CancelDeviceOperation, controller, &Controller::OnCancelDeviceOperation);
        connect(controller, &Controller::UpdateProgress, reimagingWindow, &Reimaging::OnUpdateProgress);
        connect(controller, &Controller::DeviceOperationFinished, reimagingWindow,
                &Reimaging::OnDeviceOperationFinished);
        connect(controller, &Controller::ReimagingStarted, reimagingWindow, &Reimaging::OnReimagingStarted);
        connect(controller, &Controller::WorkflowStarted, reimagingWindow, &Reimaging::OnWorkflowStarted);
        connect(controller, &Controller::WorkflowFinished, reimagingWindow, &Reimaging::OnWorkflowFinished);
        // The automatic exit and the RAID switch end the loop with their code.
        connect(controller, &Controller::ExitRequested, this, [this](int code) {
            // Skips the exit dialog: nobody is asked when the Controller ends the program.
            EndWith(code);
        });
    }
    // The Controller starts only once the loop runs and pumps its signals.
    auto* start = new QTimer(this);
    start->setSingleShot(true);
    start->setInterval(kStartDelayMs);
    Controller* c = controller;
    connect(start, &QTimer::timeout, start, [start, c] {
        if (c)
            c->Initialize();
        // The timer is still sending its signal here, so it is deleted later from the event loop
        // and not on the spot.
        start->deleteLater();
    });
    start->start();
}

const Tk::Palette& Main::getPalette() const
{
    return ApplicationPalette();
}

// Exactly the minimum is enough; one dimension below it makes the terminal too small.
bool Main::IsTooSmall() const
{
    return size.x < kMinimumWidth || size.y < kMinimumHeight;
}

QString Main::TooSmallText(int width, int height)
{
    return tr("The terminal is %1 x %2; the text mode needs at least %3 x %4. Operations go on.")
        .arg(width)
        .arg(height)
        .arg(kMinimumWidth)
        .arg(kMinimumHeight);
}

// Without this call no queued signal or timer would run, as Qt's own loop is not the one running.
// A slot that opens a dialog stays inside this call until the dialog ends.
void Main::idle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Tk::Program::idle();
}

// Filters every event before the views see it. The base is told not to ask the status line first,
// so that Ctrl-C and the size check come before it.
void Main::getEvent(Tk::Event& event, bool statusLineFirst)
{
    Tk::Program::getEvent(event, false);
    // Tested before the size, so the program can be asked to quit by Ctrl-C even when the terminal
    // is too small.
    if (event.what == Tk::evKeyDown && event.key == Tk::kbCtrlC) {
        event = CommandEvent(cmQuit);
        return;
    }
    // Too small a terminal shows only why; what the keys would reach is not in view.
    if (IsTooSmall() && (event.what == Tk::evKeyDown || (event.what & Tk::evMouse))) {
        event = Tk::Event {};
        return;
    }
    // Keys reach the status line wherever the focus is, so its shortcuts work in each window. A
    // click goes there only when it is on the line.
    if (statusLineFirst && statusLine && statusLine->getState(Tk::sfVisible)
        && (event.what == Tk::evKeyDown || (event.what == Tk::evMouseDown && statusLine->mouseInView(event.where))))
        statusLine->handleEvent(event);
}

void Main::changeBounds(const Rect& bounds)
{
    // Below the smallest size the views keep their places until the terminal grows again.
    const Tk::Point s = bounds.b - bounds.a;
    if (s.x < kMinimumWidth || s.y < kMinimumHeight) {
        // Calls the plain view's version, past Program and its handling of the parts inside. Only
        // the program's own bounds change.
        Tk::View::changeBounds(bounds);
        return;
    }
    Tk::Program::changeBounds(bounds);
    // Comes after the base call, because the windows take their size from the desktop's new
    // extent.
    FitWindows();
    if (lcTuiRedraw().isInfoEnabled()) {
        // Stamped after the layout work, so the logged time covers what follows up to the flush
        // and not the re-fitting.
        repaintPending = true;
        repaintSince = std::chrono::steady_clock::now();
    }
}

void Main::Flushed()
{
    // Read once, so both log lines measure up to the same moment and writing the first does not
    // lengthen the second.
    const auto now = std::chrono::steady_clock::now();
    const auto ms = [now](std::chrono::steady_clock::time_point since) {
        return std::chrono::duration<double, std::milli>(now - since).count();
    };
    if (repaintPending) {
        repaintPending = false;
        qCInfo(lcTuiRedraw).noquote() << QStringLiteral("Full repaint drawn in %1 ms").arg(ms(repaintSince), 0, 'f', 3);
    }
    if (progressPending) {
        progressPending = false;
        qCInfo(lcTuiRedraw).noquote()
            << QStringLiteral("UpdateProgress drawn in %1 ms").arg(ms(progressSince), 0, 'f', 3);
    }
}

void Main::FitWindows()
{
    // A resize can arrive before the constructor has made the windows. The erasure window is the
    // last of the four, so testing it covers the others.
    if (!deskTop || !devicesWindow)
        return;
    const Rect r = deskTop->getExtent();
    // Hidden windows are moved too, so they already have the right bounds when ShowWindow brings
    // them up.
    for (Tk::Window* window :
         std::initializer_list<Tk::Window*> { reportsWindow, inventoryWindow, reimagingWindow, devicesWindow })
        window->locate(r);
    Rect clock = getExtent();
    clock.a.x = clock.b.x - kClockWidth;
    clock.b.y = 1;
    clockLabel->locate(clock);
}

void Main::draw(Tk::Canvas& canvas)
{
    if (!IsTooSmall()) {
        Tk::Program::draw(canvas);
        return;
    }
    const Tk::Attr attr = 0x07;
    canvas.WriteChar(0, 0, U' ', attr, size.x * size.y);
    for (int y = 0; y < size.y; ++y)
        canvas.WriteChar(0, y, U' ', attr, size.x);
    // Word-wrapped to the columns there are.
    const QStringList words = TooSmallText(size.x, size.y).split(' ');
    QString line;
    int y = 0;
    // Writes the collected line and starts the next. Rows below the bottom are still counted but
    // not drawn, so on a very low terminal the end of the text is cut off.
    const auto flush = [&] {
        if (y < size.y)
            canvas.WriteStr(0, y, line.toStdString(), attr);
        ++y;
        line.clear();
    };
    for (const QString& word : words) {
        // The 1 is the joining space. At 20 x 10, "The terminal is 20 x" is 20 long and fits;
        // "10;" would make 24, so it starts the next row. A word wider than the row gets a row to
        // itself.
        if (!line.isEmpty() && line.size() + 1 + word.size() > size.x)
            flush();
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        flush();
}

// Called by the timer; returns whether it posted a re-fit. The size is compared with that of the
// last check, so one change gives at most one command.
bool Main::CheckScreen()
{
    const Rect e = getExtent();
    if (e == lastExtent)
        return false;
    // Stored even when the terminal is too small. Going from 120 x 40 to 40 x 10 posts nothing,
    // but the way back differs from 40 x 10 and so posts the re-fit.
    lastExtent = e;
    // Below the smallest size nothing re-fits; growing back posts the one re-fit.
    if (IsTooSmall())
        return false;
    putEvent(CommandEvent(cmScreenResized));
    return true;
}

// Hides the current view before showing the new one. Asking for the window already shown hides it
// and brings it back, with the same result.
void Main::ShowWindow(Tk::Window* window)
{
    if (deskTop->current)
        deskTop->current->hide();
    window->show();
    // Taking the window out and inserting it again changes its place among the desktop's views; it
    // has to be back in the desktop before it can be made current.
    deskTop->remove(window);
    deskTop->insert(window);
    deskTop->setCurrent(window);
    // The window then fits its content to its bounds, as Inventory does in ScreenResized.
    putEvent(CommandEvent(cmScreenResized));
}

// Quit is tested twice: here for an event that arrives as the command, and below for a key that a
// view turned into it. Both lead to ExitFlow, so neither ends the loop without the question.
void Main::handleEvent(Tk::Event& event)
{
    if (event.what == Tk::evCommand && event.command == cmQuit) {
        clearEvent(event);
        ExitFlow();
        return;
    }
    // Not the program's own handling: that would end the loop on a quit command that a
    // view (the menu bar's Alt-X) made out of a key on the way.
    Tk::Group::handleEvent(event);
    // A view that used the event has cleared it, and then nothing is left to do here.
    if (event.what != Tk::evCommand)
        return;
    switch (event.command) {
    case cmQuit:
        clearEvent(event);
        ExitFlow();
        return;
    case cmShowErasure:
        ShowWindow(devicesWindow);
        break;
    case cmShowInventory:
        ShowWindow(inventoryWindow);
        break;
    case cmShowReports:
        ShowWindow(reportsWindow);
        break;
    case cmShowReimaging:
        ShowWindow(reimagingWindow);
        break;
    case cmAbout: {
        AboutDialog dialog;
        deskTop->execView(&dialog);
        break;
    }
    case cmEula: {
        EulaDialog dialog;
        deskTop->execView(&dialog);
        break;
    }
    case cmSettings: {
        SettingsDialog dialog(options);
        // The Controller is told of settings only on OK.
        if (deskTop->execView(&dialog) == Tk::cmOK)
            emit SettingsUpdated();
        break;
    }
    default:
        // Returns without clearing, so a command not listed here stays as it is for the caller.
        return;
    }
    clearEvent(event);
}

// Goes from question to plan to cancelling to exit code, in that order. Each step uses what the
// one before left, and a Cancel returns with nothing changed.
void Main::ExitFlow()
{
    if (exiting)
        return;
    // Asks the Controller afresh at each call; without one both counts are 0 and the dialog shows
    // no warning.
    const auto counts = [this] {
        int pendingReports = 0;
        int pendingOperations = 0;
        bool anyFailed = false;
        if (controller)
            controller->OnCheckPendingReportsAndOperations(pendingReports, pendingOperations, anyFailed);
        return std::pair { pendingReports, pendingOperations };
    };
    const auto [reports, operations] = counts();
    std::uint16_t result = cmCancel;
    {
        ExitDialog dialog(reports, operations);
        dialog.options |= Tk::ofCentered;
        // The warning follows the operations as they end under the dialog.
        QTimer follow;
        // The timer is declared after the dialog and so destroyed before it; no tick can reach a
        // dialog that is gone. Its ticks arrive while execView runs the dialog's own loop.
        follow.setInterval(kScreenCheckMs);
        connect(&follow, &QTimer::timeout, this, [&] {
            const auto [nowReports, nowOperations] = counts();
            dialog.SetCounts(nowReports, nowOperations);
        });
        follow.start();
        result = deskTop->execView(&dialog);
    }
    // EndWith may have run while the dialog was open, for instance on the Controller's request.
    // That exit has its code already, and this one must not replace it.
    if (result != cmOK || exiting)
        return;
    // Set before the wait below, which pumps events: a second quit then returns at the top of
    // ExitFlow.
    exiting = true;
    // What the exit does is decided now, from what runs once the operator confirmed.
    const ExitPlan plan = controller ? controller->PlanUserExit(ExitPlan::FrontEnd::TextMode)
                                     : ExitPlan::ForUserExit(ExitPlan::FrontEnd::TextMode, 0, 0, false);
    // Counts operations only if the plan cancels them: with 3 pending it is 3, or 0 when the plan
    // lets them be.
    const int cancelled = plan.cancelOperations ? plan.pendingOperations : 0;
    if (plan.cancelOperations)
        CancelAndWait(plan.pendingOperations);
    // Asked only after the wait, so the Controller can judge by how the operations ended.
    const int code = controller ? controller->EndedExitCode(cancelled) : plan.code;
    qCInfo(lcTuiMain) << "Exit confirmed; the text mode ends with" << code;
    EndWith(code);
}

// The code is stored before the loops are told to stop, because Run reads it once the outer loop
// returns.
void Main::EndWith(int code)
{
    exiting = true;
    exitCode = code;
    // A dialog open when the end comes (a termination signal's) ends with it.
    EndAllModal(cmQuit);
}

int Main::Run()
{
    exitCode = 0;
    const std::uint16_t command = run();
    // EndWith ends the loop with cmQuit, and only then does exitCode count. A loop ended by
    // another command returns that command's number.
    return command == cmQuit ? exitCode : command;
}

// Cancels the operations and holds the program until they end or the time is up; returns how many
// still run. The toolkit's loop stands still meanwhile, so keys are not read.
int Main::CancelAndWait(int operations)
{
    const QString text = tr("Cancelling %1 operations...").arg(operations);
    // The box grows with the translated text: "Cancelling 3 operations..." has 26 characters and
    // gives a width of 34.
    auto* notice = new Dialog(Rect(0, 0, static_cast<int>(text.size()) + 8, 5), tr("Exit"));
    notice->insert(new Label(Rect(2, 2, static_cast<int>(text.size()) + 4, 3), text));
    notice->options |= Tk::ofCentered;
    deskTop->insert(notice);
    // The loop that normally draws is not running, so the notice has to be drawn by hand.
    Redraw();
    if (controller)
        controller->OnCancelAllDeviceOperations({});
    const QDeadlineTimer deadline { std::chrono::seconds { kCancelWaitSeconds } };
    int pendingOperations = operations;
    QDeadlineTimer nextCancel { std::chrono::seconds { 1 } };
    while (pendingOperations > 0 && !deadline.hasExpired()) {
        // An operation still starting up may not take the first request: ask again.
        if (nextCancel.hasExpired()) {
            if (controller)
                controller->OnCancelAllDeviceOperations({});
            nextCancel.setRemainingTime(std::chrono::seconds { 1 });
        }
        // Delivers the workers' signals during the wait; a worker parked in a blocking signal
        // could not finish without this.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // processEvents returns early when nothing is pending, and the pause keeps the loop from
        // using a whole processor core.
        QThread::msleep(20);
        int pendingReports = 0;
        bool anyFailed = false;
        // Reset for the fresh count. Without a Controller it stays 0, and the loop ends after one
        // pass.
        pendingOperations = 0;
        if (controller)
            controller->OnCheckPendingReportsAndOperations(pendingReports, pendingOperations, anyFailed);
    }
    if (pendingOperations > 0)
        qCWarning(lcTuiMain) << pendingOperations << "operations were still running after" << kCancelWaitSeconds
                             << "s; the text mode ends without them";
    // Out of the desktop before it is deleted, so the desktop keeps no pointer to it.
    deskTop->remove(notice);
    delete notice;
    return pendingOperations;
}

void Main::OnTimeUpdated(std::string time)
{
    clockLabel->SetText(QString::fromStdString(time));
}

void Main::OnPreviewReport(Reporting::ReportingOperation reportOp, int reportNumber)
{
    ReportPreviewDialog dialog(reportOp, reportNumber);
    deskTop->execView(&dialog);
}

// Returns once the box is closed. The signals that lead here use the default connection, so a
// Controller working on another thread does not wait for the answer.
void Main::Notice(const QString& text)
{
    MessageBox box(text, MessageBox::mfOKButton);
    deskTop->execView(&box);
}

// Only Yes gives true. A box ended in another way, such as by EndWith's cmQuit, counts as No, so
// nothing is reconfigured without a clear answer.
bool Main::Question(const QString& text)
{
    MessageBox box(text, MessageBox::mfYesButton | MessageBox::mfNoButton);
    return deskTop->execView(&box) == Tk::cmYes;
}

void Main::OnNoDevicesFound()
{
    Notice(tr("No eligible storage devices were found on the system."));
}

void Main::OnBadCustomOverwritePattern()
{
    Notice(tr("An error occurred while parsing the custom overwrite pattern. The custom overwrite pattern option "
              "will not be selectable for use."));
}

void Main::OnWebSocketConnectionError()
{
    Notice(tr("Connection for web socket progress could not be established."));
}

void Main::OnMisconfigurationError(QString error)
{
    Notice(OptionValidation::TextModeMisconfigurationMessage(error));
}

void Main::OnConfigurationTokensDiscarded(QString tokens)
{
    QStringList names;
    // Keeps only the part before the first equals sign, so values are not shown: "a=1, b=2"
    // becomes "a, b". A token without the sign stays whole.
    for (const QString& token : tokens.split(QStringLiteral(", "), Qt::SkipEmptyParts))
        names << token.section(QLatin1Char('='), 0, 0);
    Notice(OptionValidation::TextModeDiscardedOptionsMessage(names.join(QStringLiteral(", "))));
}

void Main::OnReportRaidConfigurationError(QString message)
{
    Notice(tr("Error configuring RAID controller\n\n%1").arg(message));
}

void Main::OnReportProblematicRaidDevice(QString message)
{
    Notice(tr("Problematic RAID storage device detected\n\n%1").arg(message));
}

void Main::OnPromptForRaidConfiguration(QString message, bool& response)
{
    response = Question(tr("RAID requires reconfiguration\n\n%1").arg(message));
}

void Main::OnPromptForRaidControllerConfiguration(QString message, bool& response)
{
    response = Question(tr("RAID controller requires reconfiguration\n\n%1").arg(message));
}

void Main::OnMessageUser(QString type, QString header, QString message, int dismissSeconds)
{
    Q_UNUSED(type);
    // An empty header would leave two blank lines at the top, so the message then stands alone.
    const QString text = header.isEmpty() ? message : QStringLiteral("%1\n\n%2").arg(header, message);
    MessageBox box(text, MessageBox::mfOKButton, dismissSeconds);
    deskTop->execView(&box);
}

void Main::OnQuestionUser(QString header, QString prompt, bool& response)
{
    response = Question(header.isEmpty() ? prompt : QStringLiteral("%1\n\n%2").arg(header, prompt));
}

void Main::OnPromptSelectRemovable(QString& targetUuid, bool& remember)
{
    std::vector<device_ptr_t> devices;
    if (controller)
        devices = controller->GetRemovableDevices();
    // The dialog gets pointers to the emitter's own variables, which stay valid because the
    // connection is blocking. The list is empty without a Controller.
    SelectRemovableDialog dialog(devices, &targetUuid, &remember);
    deskTop->execView(&dialog);
}

void Main::OnPromptSleep(bool& accepted)
{
    SleepDialog dialog(options);
    // Any end other than OK refuses the sleep.
    accepted = deskTop->execView(&dialog) == Tk::cmOK;
}

void Main::OnPromptForPsid(std::string serial, std::string& response)
{
    UserInputDialog dialog(tr("Enter PSID for device: %1").arg(Text(serial)), kPsidLength);
    // Set before the dialog runs, so the restriction holds from the first key.
    dialog.SetLettersAndDigitsOnly();
    deskTop->execView(&dialog);
    response = dialog.Text();
}

void Main::OnPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> fields)
{
    // The fields are shared with the sender through the pointer, so no separate answer is handed
    // back.
    CondensedUserInputDialog dialog(fields);
    deskTop->execView(&dialog);
}

void Main::OnPromptCustomFieldEditor(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns,
                                     bool allowAdd)
{
    CustomUserFieldEditorDialog dialog(jobs, columns, allowAdd);
    deskTop->execView(&dialog);
}

void Main::OnPromptForImageName(std::list<tov::imaging::ImageInfo> images, std::string& response)
{
    // The choice comes back through the pointer to response; the command that ends the dialog is
    // not looked at.
    SelectImageDialog dialog(images, &response);
    deskTop->execView(&dialog);
}

// A name other than these three leaves the current window in view.
void Main::OnUpdateWorkflow(std::string workflow)
{
    if (workflow == "erasure")
        ShowWindow(devicesWindow);
    else if (workflow == "inventory")
        ShowWindow(inventoryWindow);
    else if (workflow == "reimage")
        ShowWindow(reimagingWindow);
}

} // namespace Tui
