#pragma once

#include "Reporting/ReportingOperation.h"
#include "common/Options.h"
#include "datastructs/CondensedInput.h"
#include "datastructs/Job.h"
#include "reimaging/Imaging.h"
#include "Tui/Toolkit/Program.h"
#include "Tui/Toolkit/Window.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <list>
#include <memory>

#include <string>
#include <vector>

class Controller;
class QTimer;

namespace Tui {

class Devices;
class Inventory;
class Label;
class Reimaging;
class Reports;

// The text-mode front end: the menu bar, the status line with the window keys, the
// clock, the four windows on the desktop and the exit flow, on the Controller's signals.
// Qt's events are pumped from the loop's idle time; Qt's own loop never runs.
class Main : public QObject, public Tk::Program {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 80;
    static constexpr int kMinimumHeight = 24;
    // How long the exit waits for cancelled operations to end.
    static constexpr int kCancelWaitSeconds = 60;

    Main(Controller* controller, Tk::Screen& screen);
    ~Main() override;

    // Runs the loop; the exit code of the exit flow or of the Controller's exit request.
    int Run();

    static Tk::MenuBar* InitMenuBar(Tk::Rect r);
    static Tk::StatusLine* InitStatusLine(Tk::Rect r);

    const Tk::Palette& getPalette() const override;
    void handleEvent(Tk::Event& event) override;
    void idle() override;
    void getEvent(Tk::Event& event, bool statusLineFirst = true) override;
    void changeBounds(const Tk::Rect& bounds) override;
    void draw(Tk::Canvas& canvas) override;
    void Flushed() override;

    void ShowWindow(Tk::Window* window);
    bool IsTooSmall() const;
    // The text shown instead of the windows while the terminal is below 80 x 24.
    static QString TooSmallText(int width, int height);

    Devices* DevicesWindow() const { return devicesWindow; }
    Reports* ReportsWindow() const { return reportsWindow; }
    Inventory* InventoryWindow() const { return inventoryWindow; }
    Reimaging* ReimagingWindow() const { return reimagingWindow; }
    Label* ClockLabel() const { return clockLabel; }
    // The 100 ms check of the terminal's size: true when it posted a re-fit.
    bool CheckScreen();

signals:
    void SettingsUpdated();

public slots:
    void OnTimeUpdated(std::string time);
    void OnUpdateWorkflow(std::string workflow);
    // Shows what the report states until OK.
    void OnPreviewReport(Reporting::ReportingOperation reportOp, int reportNumber);

    // The Controller's notices and questions, each a modal message box.
    void OnNoDevicesFound();
    void OnBadCustomOverwritePattern();
    void OnWebSocketConnectionError();
    void OnMisconfigurationError(QString error);
    // Only each option's name is shown: a mistyped secret option keeps its value hidden.
    void OnConfigurationTokensDiscarded(QString tokens);
    void OnReportRaidConfigurationError(QString message);
    void OnReportProblematicRaidDevice(QString message);
    void OnPromptForRaidConfiguration(QString message, bool& response);
    void OnPromptForRaidControllerConfiguration(QString message, bool& response);
    void OnMessageUser(QString type, QString header, QString message, int dismissSeconds);
    void OnQuestionUser(QString header, QString prompt, bool& response);
    // The removable drive for the reports; both answers stay as they were unless one is chosen.
    void OnPromptSelectRemovable(QString& targetUuid, bool& remember);
    void OnPromptSleep(bool& accepted);
    // A drive's PSID: letters and digits, at most 32; an empty answer reverts nothing.
    void OnPromptForPsid(std::string serial, std::string& response);
    // The request's user fields on one form; the values are written into it before it closes.
    void OnPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> fields);
    // The jobs' custom fields; the edits reach the shared job records on OK.
    // The image a workflow's re-imaging restores; Cancel leaves the answer as it was.
    void OnPromptForImageName(std::list<tov::imaging::ImageInfo> images, std::string& response);
    void OnPromptCustomFieldEditor(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns,
                                   bool allowAdd);

private:
    void ConnectControllerSignals();
    void Notice(const QString& text);
    bool Question(const QString& text);
    void ExitFlow();
    // Cancels every operation and waits (pumping Qt) until the Controller counts none.
    // The operations still running when the wait ended.
    int CancelAndWait(int operations);
    void FitWindows();
    // Ends the loop with an exit code; 0 is one too, which no command could carry.
    void EndWith(int code);

    Controller* controller;
    // Without a Controller (the loop alone) the windows read an empty option set of their own.
    Options detachedOptions;
    Options& options;
    Label* clockLabel = nullptr;
    Devices* devicesWindow = nullptr;
    Reimaging* reimagingWindow = nullptr;
    Inventory* inventoryWindow = nullptr;
    Reports* reportsWindow = nullptr;
    Tk::Rect lastExtent;
    QTimer* screenCheck = nullptr;
    // The redraw timing (category tui.redraw): when the first progress update not yet on
    // the terminal arrived, and whether a size change asks for a full repaint.
    std::chrono::steady_clock::time_point progressSince;
    bool progressPending = false;
    std::chrono::steady_clock::time_point repaintSince;
    bool repaintPending = false;
    bool exiting = false;
    int exitCode = 0;
};

} // namespace Tui
