#pragma once

#include "startup/core/StartupOptions.h"
#include "startup/tasks/IAction.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

// One run of a task as the application object makes it: options loaded on the test's
// thread, start on a thread of its own, cancel queued into that thread, and every signal
// recorded with the milliseconds since the run began.
class RecordedRun {
public:
    struct Signal {
        QString name; // started, update, error, finished
        qint64 atMs = 0;
        QStringList texts; // the signal's texts; error adds its three flags as "1"/"0"
    };

    RecordedRun(IAction& task, const StartupOptions& options)
        : m_task(task)
    {
        task.loadOptions(options);
        m_connections << QObject::connect(
            &task, &IAction::started, &task,
            [this](const QString& text) {
                record("started", { text });
            },
            Qt::DirectConnection);
        m_connections << QObject::connect(
            &task, &IAction::update, &task,
            [this](const QString& primary, const QString& secondary) {
                record("update", { primary, secondary });
            },
            Qt::DirectConnection);
        m_connections << QObject::connect(
            &task, &IAction::error, &task,
            [this](const QString& primary, const QString& secondary, bool retriable, bool skippable,
                   bool configurable) {
                record("error", { primary, secondary, flag(retriable), flag(skippable), flag(configurable) });
            },
            Qt::DirectConnection);
        m_connections << QObject::connect(
            &task, &IAction::finished, &task,
            [this] {
                record("finished", {});
            },
            Qt::DirectConnection);
        QThread* home = QThread::currentThread();
        QObject::connect(
            &m_thread, &QThread::started, &task,
            [this, home] {
                m_task.start();
                // Back to the test's thread, as the application object takes it back for a retry.
                m_task.moveToThread(home);
                m_returned = true;
            },
            Qt::DirectConnection);
        task.moveToThread(&m_thread);
        m_clock.start();
        m_thread.start();
    }
    ~RecordedRun()
    {
        waitReturned();
        m_thread.quit();
        m_thread.wait();
        // A later run of the same task records into its own.
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
    }
    RecordedRun(const RecordedRun&) = delete;
    RecordedRun& operator=(const RecordedRun&) = delete;

    // The user's cancel: reaches the task when its thread next processes events.
    void cancelQueued() { QMetaObject::invokeMethod(&m_task, "cancel", Qt::QueuedConnection); }

    bool waitReturned(std::chrono::milliseconds deadline = std::chrono::seconds(60))
    {
        return WaitUntil(
            [this] {
                return m_returned.load();
            },
            deadline);
    }
    // Waits for a signal with that name whose texts include text (any when empty).
    bool waitFor(const QString& name, const QString& text = QString(),
                 std::chrono::milliseconds deadline = std::chrono::seconds(30))
    {
        return WaitUntil(
            [&] {
                return find(name, text) != nullptr;
            },
            deadline);
    }

    std::vector<Signal> signalsSoFar() const
    {
        std::lock_guard<std::mutex> lock(m_signalsLock);
        return m_signals;
    }
    std::vector<Signal> named(const QString& name) const
    {
        std::vector<Signal> found;
        for (const Signal& signal : signalsSoFar())
            if (signal.name == name)
                found.push_back(signal);
        return found;
    }
    int count(const QString& name) const { return static_cast<int>(named(name).size()); }
    // "started: text | update: a / b | ..." for failure messages.
    std::string describe() const
    {
        QStringList lines;
        for (const Signal& signal : signalsSoFar())
            lines << QStringLiteral("%1@%2: %3").arg(signal.name).arg(signal.atMs).arg(signal.texts.join(" / "));
        return lines.join('\n').toStdString();
    }

private:
    static QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
    void record(const char* name, const QStringList& texts)
    {
        std::lock_guard<std::mutex> lock(m_signalsLock);
        m_signals.push_back({ QString::fromLatin1(name), m_clock.elapsed(), texts });
    }
    const Signal* find(const QString& name, const QString& text)
    {
        std::lock_guard<std::mutex> lock(m_signalsLock);
        for (const Signal& signal : m_signals)
            if (signal.name == name && (text.isEmpty() || signal.texts.contains(text)))
                return &signal;
        return nullptr;
    }

    IAction& m_task;
    QList<QMetaObject::Connection> m_connections;
    QThread m_thread;
    QElapsedTimer m_clock;
    std::atomic<bool> m_returned { false };
    mutable std::mutex m_signalsLock;
    std::vector<Signal> m_signals;
};
