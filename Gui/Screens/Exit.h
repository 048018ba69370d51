#pragma once

#include "Device/IDevice.h"
#include "Gui/Screens/AbstractScreen.h"

#include <vector>

class ActionCard;
class Options;

// Where the operator leaves the program: exit, reboot or shut down, each after a question
// that names the running operations or the unsaved reports.
class Exit : public AbstractScreen {
    Q_OBJECT

public:
    explicit Exit(const Options& options, QWidget* parent = nullptr);

    ActionCard* ExitCard() const { return exitCard_; }
    ActionCard* RebootCard() const { return rebootCard_; }
    ActionCard* ShutdownCard() const { return shutdownCard_; }

    // Asks, then cancels what runs then, waits for it to end and quits the loop with 3, 1 or
    // 0 as the operations did by that time. False when the operator said no.
    bool ConfirmAndQuit();

signals:
    void CheckPendingReportsAndOperations(int& pendingReports, int& pendingOperations, bool& anyFailed);
    void CancelAllDeviceOperations(std::vector<device_key_t> uuids);
    // The exit code from what the operations did (Controller::EndedExitCode), cancelledByExit
    // of them cancelled by the exit; code is left as it is when nothing answers.
    void EndedExitCode(int cancelledByExit, int& code);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void OnShutdownClicked();
    void OnRebootClicked();
    void OnExitClicked();

private:
    // The question for the counts: running operations first, then unsaved reports.
    static QString QuestionText(int pendingReports, int pendingOperations);
    // Asks with the counts of now, kept up to date while the question is open.
    bool ConfirmExit(int& exitCode);
    // Cancels every running operation and waits, at most a minute, until none is left,
    // so the cancelled erasures keep their records before the program or machine ends;
    // the operations still running when the wait ended.
    int CancelAndWait();
    // Once the operator confirmed: what runs now is cancelled and waited for, and the exit
    // code follows what the operations did (confirmedCode when nothing tells it).
    int FinishOperations(int confirmedCode);

    const Options& options_;
    ActionCard* exitCard_ = nullptr;
    ActionCard* rebootCard_ = nullptr;
    ActionCard* shutdownCard_ = nullptr;
};
