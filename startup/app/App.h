#pragma once

#include "startup/core/ReimagingInfo.h"
#include "startup/core/SystemInfo.h"
#include "startup/core/WindowsInfo.h"
#include "startup/qml/Corvane/TovCommon/IssueReportModel.h"
// Whole, not declared: the window receives getCurrentAction's task, which QML can only take
// as a type the meta-object system knows to be a QObject.
#include "startup/tasks/IAction.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QQmlApplicationEngine>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class StartupIssueReportModel;

// The object the window talks to: it builds the task list, runs one task at a time on a
// thread of its own, relays their progress and, after the last, seals Windows.
class App : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList actions READ actions NOTIFY actionsChanged)
    Q_PROPERTY(int currentAction READ currentAction NOTIFY currentActionChanged)
    Q_PROPERTY(QVariantMap configuredCredentials READ configuredCredentials WRITE setConfiguredCredentials)
    Q_PROPERTY(bool allowedToExit READ allowedToExit)
    Q_PROPERTY(TovCommon::IssueReportModel* issueReportModel READ issueReportModel CONSTANT)

public:
    static constexpr int RetryDelayMs = 2000;
    static constexpr int RefusedExitDelayMs = 100;
    static constexpr int ThreadStopWaitMs = 32000;
    static constexpr const char* SelfDestructValueName = "TOVStartupSelfDestruct";
    static constexpr const char* SysprepPath = "C:\\Windows\\System32\\sysprep\\sysprep.exe";

    explicit App(QObject* parent = nullptr);
    ~App() override;

    void loadUi();
    QQmlApplicationEngine& engine() { return m_engine; }

    QStringList actions() const { return m_actions; }
    int currentAction() const { return m_currentIndex; }
    QVariantMap configuredCredentials() const;
    void setConfiguredCredentials(const QVariantMap& credentials);
    bool allowedToExit() const;
    TovCommon::IssueReportModel* issueReportModel() const;

    const SystemInfo& systemInfo() const { return m_systemInfo; }
    const WindowsInfo& windowsInfo() const { return m_windowsInfo; }
    const ReimagingInfo& reimagingInfo() const { return m_reimagingInfo; }

    // Tests replace the task list the window's qmlReady builds.
    void addAction(IAction* action, const QString& title);
    void readSystemInfo();
    void readWindowsVersion();

signals:
    void actionsChanged();
    void currentActionChanged();
    void generalError(const QString& message);
    void systemRequirementsDialog(const QString& windowsVersion, const QStringList& missingFeatures,
                                  bool allowContinue);
    void requestActionStart();
    void requestActionCancel();
    void actionStarted(const QString& primaryText);
    void actionUpdate(const QString& primaryText, const QString& secondaryText = QString());
    void actionError(const QString& primaryText, const QString& secondaryText = QString(), bool retriable = false,
                     bool skippable = false, bool configurable = false);
    void requestExit();

public slots:
    void qmlReady();
    void submitCredentials(const QVariant& data);
    void cancelAction();
    void retryAction();
    void skipAction();
    void shutdown();
    IAction* getCurrentAction();

private slots:
    void onStartAction();
    void onActionFinished();
    void onKeyInformationCreated(const QString& dpk, const QString& pkid);

private:
    void buildActions();
    void advanceToNextAction();
    QString currentTitle() const;
    bool isRunning() const;

    QQmlApplicationEngine m_engine;
    QList<IAction*> m_tasks;
    QStringList m_actions;
    int m_currentIndex = -1;
    SystemInfo m_systemInfo;
    ReimagingInfo m_reimagingInfo;
    WindowsInfo m_windowsInfo;
    StartupIssueReportModel* m_issueReportModel = nullptr;
    bool m_live = false;
    bool m_shutdownUnderway = false;
    bool m_exitRequested = false;
    // A start already asked for (the retry's wait) or a run under way: a second click is ignored.
    bool m_startPending = false;
    QPointer<QThread> m_runningThread;
    // Every run's thread not yet deleted: one that ended may still be handing its task back.
    QList<QPointer<QThread>> m_workers;
};
