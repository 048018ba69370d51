#pragma once

#include "builder/ErrorStatus.h"
#include "builder/image/BuildStage.h"
#include "builder/ui/IScreen.h"

#include <QList>

#include <functional>

class CentralWidget;
class ImageBuilder;
class QLabel;
class QProgressBar;
class QTableWidget;
class QToolButton;

// The last page: the choices with an Edit link each, then the build with its stage,
// progress, cancel and Finish.
class Summary : public IScreen {
    Q_OBJECT

public:
    // Without a wizard, the one whose page stack holds the page.
    explicit Summary(CentralWidget* centralWidget, QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;

    bool isBuilding() const;
    // Cancels the running build and calls done once its thread has ended.
    void stopForClose(std::function<void()> done);

    QTableWidget* table() const { return m_summaryTable; }
    ::Button* buildButton() const { return m_buildButton; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QToolButton* exceptionsButton() const { return m_exceptionsButton; }
    QWidget* progressArea() const { return m_progressArea; }
    ImageBuilder* builder() const { return m_builder; }

    // The stage's word, or empty for a stage without one.
    static QString stageText(BuildStage stage);

signals:
    void toggleProgressCompleted(bool completed);

public slots:
    void onProgress(int value, int maximum);
    void onStageChanged(BuildStage stage, const QString& description);
    void onBuilderFinished();
    void onFatalError(const ErrorStatus& error);
    void onBuildExceptions(const QList<ErrorStatus>& errors);
    void onBuildClicked();
    void onCancelClicked();
    void onExceptionsClicked();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void addRow(const QString& label, const QString& value, const QString& toolTip, IScreen* page);
    QWidget* actionsCell(IScreen* page);
    void setBarState(const char* state);
    void createBuilder();
    void fillProgressBar();
    CentralWidget* wizard() const;

    Options m_options;
    CentralWidget* m_centralWidget = nullptr;
    QTableWidget* m_summaryTable = nullptr;
    ::Button* m_buildButton = nullptr;
    QWidget* m_progressArea = nullptr;
    QLabel* m_statusLabel = nullptr;
    QToolButton* m_exceptionsButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    ImageBuilder* m_builder = nullptr;
    // From Build until the thread's finished signal is handled. The thread's own running
    // flag is cleared only after that signal is sent, so a close handled in between would
    // wait for a signal that has already come.
    bool m_building = false;
    QList<ErrorStatus> m_exceptions;
    // Run once the build thread has ended, for a window that closes mid-build.
    std::function<void()> m_afterStop;
};
