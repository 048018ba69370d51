/*
 * A case can assign the properties, emit the signals itself and then read the call list. The void
 * operations do nothing but pass their own name to a shared recorder, which appends it and signals
 * the change, so a case can compare the order of calls or wait for one.
 */
#pragma once

// The application object as the start-up window and dialogs see it: the values a case
// sets, the signals a case raises, and every operation the window calls, recorded in order.
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class FakeStartupApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList actions MEMBER m_actions NOTIFY actionsChanged)
    Q_PROPERTY(int currentAction MEMBER m_currentAction NOTIFY currentActionChanged)
    Q_PROPERTY(bool allowedToExit MEMBER m_allowedToExit)
    Q_PROPERTY(QObject* issueReportModel MEMBER m_issueReportModel NOTIFY issueReportModelChanged)
    Q_PROPERTY(QVariantMap configuredCredentials MEMBER m_configuredCredentials)
    Q_PROPERTY(QStringList calls MEMBER m_calls NOTIFY callsChanged)

public:
    using QObject::QObject;

    Q_INVOKABLE void qmlReady() { record(QStringLiteral("qmlReady")); }
    // The map is dropped and the name alone is recorded.
    Q_INVOKABLE void submitCredentials(const QVariantMap&) { record(QStringLiteral("submitCredentials")); }
    Q_INVOKABLE void retryAction() { record(QStringLiteral("retryAction")); }
    Q_INVOKABLE void skipAction() { record(QStringLiteral("skipAction")); }
    Q_INVOKABLE void cancelAction() { record(QStringLiteral("cancelAction")); }
    Q_INVOKABLE void shutdown() { record(QStringLiteral("shutdown")); }
    // Leaves no entry in calls, and its caller has to cope with null.
    Q_INVOKABLE QObject* getCurrentAction() { return nullptr; }

signals:
    void actionsChanged();
    void currentActionChanged();
    void issueReportModelChanged();
    void callsChanged();
    void actionStarted(const QString& primaryText);
    void actionUpdate(const QString& primaryText, const QString& secondaryText);
    void actionError(const QString& primaryText, const QString& secondaryText, bool retriable, bool skippable,
                     bool configurable);
    void generalError(const QString& message);
    void systemRequirementsDialog(const QString& windowsVersion, const QStringList& missingFeatures,
                                  bool allowContinue);

private:
    void record(const QString& call)
    {
        m_calls.append(call);
        // Emitted by hand because the append goes straight to the member, past the notification
        // that a write through the property would give.
        emit callsChanged();
    }

    QStringList m_actions;
    int m_currentAction = -1;
    // Has no notify signal, so a QML binding on it is not updated by a change; read it afresh.
    bool m_allowedToExit = false;
    QObject* m_issueReportModel = nullptr;
    QVariantMap m_configuredCredentials;
    QStringList m_calls;
};
