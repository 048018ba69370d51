#pragma once

#include "startup/core/StartupOptions.h"
#include "startup/tasks/IAction.h"

#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

// Runs a start-up task as the application object does: options loaded before each
// start, the body on a thread of its own, a queued cancel, the task back on the test's
// thread once the body returns. Every signal is recorded on the task's thread with the
// milliseconds since the start.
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

        // The signal's texts as it sent them; an error adds its three flags as "1"/"0".
        QStringList Texts() const
        {
            switch (kind) {
            case Started:
                return { primary };
            case Update:
                return { primary, secondary };
            case Error:
                return { primary, secondary, Flag(retriable), Flag(skippable), Flag(configurable) };
            case Finished:
                break;
            }
            return {};
        }
        static QString Name(Kind kind)
        {
            switch (kind) {
            case Started:
                return QStringLiteral("started");
            case Update:
                return QStringLiteral("update");
            case Error:
                return QStringLiteral("error");
            case Finished:
                break;
            }
            return QStringLiteral("finished");
        }

    private:
        static QString Flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
    };

    explicit StartupTaskRun(IAction& task)
        : m_task(task)
        , m_home(QThread::currentThread())
    {
        m_connections << QObject::connect(
            &m_thread, &QThread::started, &task,
            [this] {
                m_task.start();
                // Back to the test's thread, as the application object takes it back for a retry.
                m_task.moveToThread(m_home);
                m_returned = true;
            },
            Qt::DirectConnection);
        m_connections << QObject::connect(
            &task, &IAction::started, &task,
            [this](const QString& text) {
                record({ Signal::Started, text, {}, false, false, false, 0 });
            },
            Qt::DirectConnection);
        m_connections << QObject::connect(
            &task, &IAction::update, &task,
            [this](const QString& primary, const QString& secondary) {
                record({ Signal::Update, primary, secondary, false, false, false, 0 });
            },
            Qt::DirectConnection);
        m_connections << QObject::connect(
            &task, &IAction::error, &task,
            [this](const QString& primary, const QString& secondary, bool retriable, bool skippable,
                   bool configurable) {
                record({ Signal::Error, primary, secondary, retriable, skippable, configurable, 0 });
            },
            Qt::DirectConnection);
        m_connections << QObject::connect(
            &task, &IAction::finished, &task,
            [this] {
                record({ Signal::Finished, {}, {}, false, false, false, 0 });
            },
            Qt::DirectConnection);
    }
    // Starts at once, for a test of a single run.
    StartupTaskRun(IAction& task, const StartupOptions& options)
        : StartupTaskRun(task)
    {
        Start(options);
    }
    ~StartupTaskRun()
    {
        Stop();
        // A later run of the same task records into its own.
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
    }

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
        m_task.moveToThread(&m_thread);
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
    // Until a signal of that kind whose texts include text (any when empty) has come.
    bool WaitFor(Signal::Kind kind, const QString& text = QString(),
                 std::chrono::milliseconds deadline = std::chrono::seconds(30))
    {
        return WaitUntil(
            [&] {
                for (const Signal& signal : Of(kind))
                    if (text.isEmpty() || signal.Texts().contains(text))
                        return true;
                return false;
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
    // Waits for the body (running the test's events meanwhile) and stops its thread.
    void Stop()
    {
        if (m_thread.isRunning())
            WaitReturned();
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
    int Count(Signal::Kind kind) const { return static_cast<int>(Of(kind).size()); }
    // "started@0: text" and so on, a line a signal, for failure messages.
    std::string Describe() const
    {
        QStringList lines;
        for (const Signal& signal : Signals())
            lines << QStringLiteral("%1@%2: %3")
                         .arg(Signal::Name(signal.kind))
                         .arg(signal.ms)
                         .arg(signal.Texts().join(" / "));
        return lines.join('\n').toStdString();
    }

private:
    void record(Signal signal)
    {
        signal.ms = m_clock.elapsed();
        std::lock_guard<std::mutex> guard(m_signalsLock);
        m_signals.push_back(std::move(signal));
    }

    IAction& m_task;
    QThread* const m_home;
    QList<QMetaObject::Connection> m_connections;
    QThread m_thread;
    std::atomic<bool> m_returned { false };
    QElapsedTimer m_clock;
    mutable std::mutex m_signalsLock;
    std::vector<Signal> m_signals;
};
