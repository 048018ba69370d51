#pragma once

#include "startup/core/StartupOptions.h"
#include "startup/tasks/IAction.h"

#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

// Runs a start-up task as the application object does: options loaded before each
// start, the body on a thread of its own, a queued cancel. Every signal is recorded on
// the task's thread with the milliseconds since the start.
class StartupTaskRun {
public:
    struct Signal {
        enum Kind { Started, Update, Error, Finished } kind;
        QString primary;
        QString secondary;
        bool retriable = false;
        bool skippable = false;
        bool configurable = false;
        qint64 ms = 0;
    };

    explicit StartupTaskRun(IAction& task)
        : m_task(task)
    {
        task.moveToThread(&m_thread);
        QObject::connect(
            &m_thread, &QThread::started, &task,
            [this] {
                m_task.start();
                m_returned = true;
            },
            Qt::DirectConnection);
        QObject::connect(
            &task, &IAction::started, &task,
            [this](const QString& text) {
                record({ Signal::Started, text, {}, false, false, false, 0 });
            },
            Qt::DirectConnection);
        QObject::connect(
            &task, &IAction::update, &task,
            [this](const QString& primary, const QString& secondary) {
                record({ Signal::Update, primary, secondary, false, false, false, 0 });
            },
            Qt::DirectConnection);
        QObject::connect(
            &task, &IAction::error, &task,
            [this](const QString& primary, const QString& secondary, bool retriable, bool skippable,
                   bool configurable) {
                record({ Signal::Error, primary, secondary, retriable, skippable, configurable, 0 });
            },
            Qt::DirectConnection);
        QObject::connect(
            &task, &IAction::finished, &task,
            [this] {
                record({ Signal::Finished, {}, {}, false, false, false, 0 });
            },
            Qt::DirectConnection);
    }
    ~StartupTaskRun() { Stop(); }

    StartupTaskRun(const StartupTaskRun&) = delete;
    StartupTaskRun& operator=(const StartupTaskRun&) = delete;

    // Loads the options and starts the body; the signals of an earlier run are dropped.
    void Start(const StartupOptions& options)
    {
        Stop();
        {
            std::lock_guard<std::mutex> guard(m_signalsLock);
            m_signals.clear();
        }
        m_returned = false;
        m_task.loadOptions(options);
        m_clock.start();
        m_thread.start();
    }
    // Until the body has returned; false when the deadline passed first.
    bool WaitReturned(std::chrono::milliseconds deadline = std::chrono::seconds(60))
    {
        return WaitUntil(
            [this] {
                return m_returned.load();
            },
            deadline);
    }
    // A whole run: started, waited for, its thread stopped.
    bool Run(const StartupOptions& options)
    {
        Start(options);
        const bool returned = WaitReturned();
        Stop();
        return returned;
    }
    void Stop()
    {
        m_thread.quit();
        m_thread.wait();
    }
    // The window's cancel: queued into the task's thread.
    void CancelQueued() { QMetaObject::invokeMethod(&m_task, &IAction::cancel, Qt::QueuedConnection); }
    qint64 Elapsed() const { return m_clock.elapsed(); }

    std::vector<Signal> Signals() const
    {
        std::lock_guard<std::mutex> guard(m_signalsLock);
        return m_signals;
    }
    std::vector<Signal> Of(Signal::Kind kind) const
    {
        std::vector<Signal> found;
        for (const Signal& signal : Signals())
            if (signal.kind == kind)
                found.push_back(signal);
        return found;
    }
    bool Has(Signal::Kind kind) const { return !Of(kind).empty(); }

private:
    void record(Signal signal)
    {
        signal.ms = m_clock.elapsed();
        std::lock_guard<std::mutex> guard(m_signalsLock);
        m_signals.push_back(std::move(signal));
    }

    IAction& m_task;
    QThread m_thread;
    std::atomic<bool> m_returned { false };
    QElapsedTimer m_clock;
    mutable std::mutex m_signalsLock;
    std::vector<Signal> m_signals;
};
