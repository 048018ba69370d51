#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>

class StartupOptions;

// The base of every start-up task. The application object runs a task on a new thread
// for each attempt and hears from it only through the four signals; a run emits at most
// one of error and finished, and a cancelled task never emits finished again.
class IAction : public QObject {
    Q_OBJECT

public:
    // The shortest a successful run takes, so that each step stays readable in the window.
    static constexpr qint64 DefaultMinimumDurationMs = 3000;

    // Without a parent: the task moves from thread to thread between runs.
    IAction() = default;

    virtual void loadOptions(const StartupOptions& options);
    virtual bool isSkippable() const;
    virtual bool isRetriable() const;

public slots:
    // The task body: start the clock, emit started, work (or take the dry-run path),
    // then error, or waitMinimumDuration and finished unless cancelled.
    virtual void start() = 0;
    virtual void cancel();

signals:
    void started(const QString& primaryText);
    void update(const QString& primaryText, const QString& secondaryText = QString());
    void error(const QString& primaryText, const QString& secondaryText = QString(), bool retriable = false,
               bool skippable = false, bool configurable = false);
    void finished();

protected:
    // Sleeps out what is left of the minimum duration, then lets a queued cancel in.
    void waitMinimumDuration();

    bool m_live = false;
    bool m_skippable = false;
    bool m_retriable = false;
    // Written by the queued cancel in the task's thread or directly at teardown.
    std::atomic<bool> m_cancelled { false };
    QElapsedTimer m_clock;
    qint64 m_minimumDuration = DefaultMinimumDurationMs;
};
