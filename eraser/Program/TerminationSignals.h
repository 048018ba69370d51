#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// SIGHUP (the terminal was closed) and SIGTERM reach the program's loop as a call, so that
// it can cancel what runs and save the reports instead of ending where the signal found it.
// One watcher at a time; the signals' default action returns when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool IsWatching() const { return notifier_ != nullptr; }
    // "SIGHUP (the terminal was closed)" and the like.
    static QString Describe(int signalNumber);

signals:
    void Received(int signalNumber, QString description);

private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};
