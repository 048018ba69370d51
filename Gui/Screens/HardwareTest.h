#pragma once

#include "Gui/Screens/AbstractScreen.h"
#include "Gui/Screens/GuiTestDecorator.h"
#include "HardwareTests/src/gui/TestFactory.h"
#include "common/Options.h"
#include "datastructs/TestResultInfo.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Controller;
class HardwareTestWidget;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace zkq::vormish {
class GuiTestManager;
} // namespace zkq::vormish

// The "Hardware Diagnostics" screen and the host of the test library: one row per test
// the library implements, single runs and batches inside a testing session the Controller
// opens, and at the session's end one result per row for the report. A workflow's session
// runs here as a batch too.
class HardwareTest : public AbstractScreen, public Gui::GuiTestDecorator {
    Q_OBJECT

public:
    // Outside a session the rows follow the global option set. With a Controller, the
    // screen tells it that a front end runs testing sessions for as long as it lives.
    // Without a factory the tests are built as the program builds them.
    explicit HardwareTest(const Options& globalOptions, Controller* controller = nullptr, QWidget* parent = nullptr,
                          std::unique_ptr<zkq::vormish::TestFactory> factory = {});
    ~HardwareTest() override;

    // The title of a test id, empty for an id the screen does not know.
    static QString TestTitle(int id);
    // The settings map a test of that id is built with from the options.
    static QMap<QString, QVariant> BuildTestSettings(int id, const Options& options);

    void showScene(QWidget* scene) override;
    void testCreationFailed(int id) override;

    const std::map<int, HardwareTestWidget*>& Rows() const { return rows_; }
    QPushButton* RunAllButton() const { return runAll_; }
    QPushButton* FinishButton() const { return finish_; }
    QPushButton* CancelButton() const { return cancel_; }
    QStackedLayout* Stack() const { return stack_; }
    zkq::vormish::GuiTestManager* Manager() const { return manager_; }

signals:
    void StartHardwareTestingSession(std::optional<Options> options);
    void TestingSessionFinished(std::string sessionUuid, std::vector<Common::DataStructs::TestResultInfo> results);
    // The host calls of the test library's events are these signals themselves: each row
    // picks out its own test's.
    void testNotesAdded(int id, const QString& context, const QString& note) override;
    void testDetailAdded(int id, const QMap<QString, QString>& detail) override;
    void showTestResult(int id, zkq::vormish::ITest::TestResult result) override;
    void testStarted(int id) override;
    void testStopped(int id);

public slots:
    void onStartTest(int id, bool forceRun = false);
    void onTestFinished(int id) override;
    void OnTestingSessionStarted(std::string sessionUuid, Options options);
    void OnHardwareInfoAvailable();
    void OnWorkflowStarted();
    void OnWorkflowFinished();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onFinishClicked();
    void onCancelClicked();
    void onStartAllClicked();

private:
    void updateTestRows();
    void advanceBatch();
    HardwareTestWidget* rowOf(int id) const;

    const Options& globalOptions_;
    Controller* controller_ = nullptr;
    std::string sessionUuid_;
    std::optional<Options> sessionOptions_;
    bool sessionActive_ = false;
    bool cancelled_ = false;
    bool batchRunning_ = false;
    bool workflowRunning_ = false;
    int pendingTestId_ = -1;
    bool pendingForceRun_ = false;
    std::map<int, HardwareTestWidget*> rows_;
    std::map<int, HardwareTestWidget*>::iterator batchPosition_;
    HardwareTestWidget* currentRow_ = nullptr;
    zkq::vormish::GuiTestManager* manager_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QVBoxLayout* sceneLayout_ = nullptr;
    QPushButton* runAll_ = nullptr;
    QPushButton* finish_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
