/*
 * Offers three cards that end the program or the machine, and puts the same steps behind each:
 * ask, cancel what still runs, wait, then act. The screen holds no operation counts itself. It
 * asks for them by signal, and the connected slots write the answers into reference arguments, so
 * these signals need direct connections. ConfirmExit has to come before FinishOperations, which
 * takes a fresh count because the first may be out of date by the time the operator answers.
 */
#include "Gui/Screens/Exit.h"

#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/ActionCard.h"
#include "common/Constants.h"
#include "common/Options.h"
#include "common/Options/OptionKinds.h"
#include "common/Options/OptionNames.h"
#include "common/Platform/Windows/System.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The stored choice, or none while the option has no value.
bool StoredExitOption(const Options& options, Common::DataStructs::ExitOption& option)
{
    // Kept in a local because the iterator below points into it.
    const Options::Store store = options.GetStore();
    const auto it = store.find(Common::OptionNames::ExitOptions);
    if (it == store.end() || it->second.empty()) {
        return false;
    }
    try {
        // A value stored under another type throws here and counts as no choice.
        option = it->second.as<Common::DataStructs::ExitOption>();
    } catch (const boost::bad_any_cast&) {
        return false;
    }
    return true;
}

} // namespace

Exit::Exit(const Options& options, QWidget* parent)
    : AbstractScreen(QCoreApplication::translate("Exit", "Exit"), parent)
    , options_(options)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(30);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(30);
    exitCard_ = new ActionCard(tr("Ex&it"), tr("Exit the program"), QStringLiteral("icon-exit.svg"), this);
    rebootCard_
        = new ActionCard(tr("Re&boot"), tr("Exit and reboot the machine"), QStringLiteral("icon-reboot.svg"), this);
    shutdownCard_ = new ActionCard(tr("Sh&utdown"), tr("Exit and shutdown the machine"),
                                   QStringLiteral("icon-shutdown.svg"), this);
    row->addStretch();
    row->addWidget(exitCard_);
    row->addWidget(rebootCard_);
    row->addWidget(shutdownCard_);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
    ContentLayout()->addLayout(column, 1);

    connect(exitCard_, &ActionCard::clicked, this, &Exit::OnExitClicked);
    connect(rebootCard_, &ActionCard::clicked, this, &Exit::OnRebootClicked);
    connect(shutdownCard_, &ActionCard::clicked, this, &Exit::OnShutdownClicked);
}

void Exit::showEvent(QShowEvent* event)
{
    using Common::DataStructs::ExitOption;
    ExitOption option = ExitOption::ExitRebootAndShutdown;
    // Without a stored choice the cards keep the visibility they have. Otherwise ExitOnly leaves
    // just the exit card, RebootAndShutdown hides just that one, and NoButtons hides all three.
    if (StoredExitOption(options_, option)) {
        const bool none = option == ExitOption::NoButtons;
        const bool powerOnly = option == ExitOption::RebootAndShutdown;
        const bool exitOnly = option == ExitOption::ExitOnly;
        exitCard_->setVisible(!none && !powerOnly);
        rebootCard_->setVisible(!none && !exitOnly);
        shutdownCard_->setVisible(!none && !exitOnly);
    }
    AbstractScreen::showEvent(event);
}

QString Exit::QuestionText(int pendingReports, int pendingOperations)
{
    // With 2 operations and 3 reports the text names only the 2 operations; the plain question
    // needs both counts at zero.
    if (pendingOperations > 0) {
        return tr("There are currently %1 unfinished operations.\n\nInterrupting an erasure can damage storage "
                  "devices!\nPlease wait for devices to finish before exiting. Do you still want to exit?")
            .arg(pendingOperations, 0, 10, QLatin1Char(' '));
    }
    if (pendingReports > 0) {
        return tr("There are currently %1 pending and/or failed reports!\n\nReturn to the reporting screen to "
                  "address all unsaved reports or they will be lost. Do you still want to exit?")
            .arg(pendingReports, 0, 10, QLatin1Char(' '));
    }
    return tr("You're about to exit %1.").arg(QString::fromLatin1(Common::ProductName));
}

bool Exit::ConfirmExit(int& exitCode)
{
    int pendingReports = 0;
    int pendingOperations = 0;
    bool anyFailed = false;
    // With nothing connected the zeros stand, and the plain question is asked.
    emit CheckPendingReportsAndOperations(pendingReports, pendingOperations, anyFailed);

    MessageDialog dialog(tr("Are you sure?"), QuestionText(pendingReports, pendingOperations), MessageDialog::Warning,
                         MessageDialog::Yes | MessageDialog::No, this);
    // Operations go on ending while the operator reads: the question follows them, as the
    // screens' progress does, at most a second behind.
    QTimer follow;
    follow.setInterval(1000);
    connect(&follow, &QTimer::timeout, &dialog, [&] {
        // The lambda writes to the outer locals, so after the dialog closes they hold the counts
        // of the last tick, and the exit code below follows those.
        pendingReports = 0;
        pendingOperations = 0;
        anyFailed = false;
        emit CheckPendingReportsAndOperations(pendingReports, pendingOperations, anyFailed);
        dialog.SetMessage(QuestionText(pendingReports, pendingOperations));
    });
    follow.start();
    if (dialog.exec() != MessageDialog::Yes) {
        return false;
    }
    // Running operations outrank failures: 1 running and 1 failed gives 3. With neither, the
    // caller's value is left alone.
    if (pendingOperations > 0) {
        exitCode = 3;
    } else if (anyFailed) {
        exitCode = 1;
    }
    return true;
}

int Exit::CancelAndWait()
{
    emit CancelAllDeviceOperations({});
    QDeadlineTimer deadline(60000);
    int operations = 0;
    while (!deadline.hasExpired()) {
        int reports = 0;
        bool failed = false;
        operations = 0;
        emit CheckPendingReportsAndOperations(reports, operations, failed);
        if (operations == 0) {
            return 0;
        }
        // Events are handled during the wait, so queued signals still arrive and the window
        // repaints. The short sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    // Reached only when the 60 seconds are over, with the count of the last poll.
    return operations;
}

int Exit::FinishOperations(int confirmedCode)
{
    // The dialog may have stood open while operations ended: what runs now decides.
    int reports = 0;
    int operations = 0;
    bool failed = false;
    emit CheckPendingReportsAndOperations(reports, operations, failed);
    if (operations > 0)
        CancelAndWait();
    int code = confirmedCode;
    // Passes the count taken before the cancel, since that is how many the exit cancelled; after
    // the wait it would usually be zero.
    emit EndedExitCode(operations, code);
    return code;
}

bool Exit::ConfirmAndQuit()
{
    int exitCode = 0;
    if (!ConfirmExit(exitCode)) {
        return false;
    }
    // The argument is evaluated first, so the cancel and the wait are over before the event loop
    // is told to end.
    QCoreApplication::exit(FinishOperations(exitCode));
    return true;
}

void Exit::OnExitClicked()
{
    ConfirmAndQuit();
}

void Exit::OnRebootClicked()
{
    int exitCode = 0;
    if (!ConfirmExit(exitCode)) {
        return;
    }
    // A restart under a running erasure would leave the drive half erased and unrecorded.
    FinishOperations(exitCode);
    // The code from FinishOperations is dropped on this path; the call matters for its cancel and
    // wait.
    Common::Platform::Reboot();
}

void Exit::OnShutdownClicked()
{
    int exitCode = 0;
    if (!ConfirmExit(exitCode)) {
        return;
    }
    // Has to come before the shutdown, for the same reason as with a reboot.
    FinishOperations(exitCode);
    Common::Platform::Shutdown();
}
