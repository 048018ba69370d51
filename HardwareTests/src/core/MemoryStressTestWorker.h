#pragma once

#include <QString>
#include <QThread>

namespace zkq::vormish {

// Takes all free memory but the reserve and fills and checks it until interrupted.
class MemoryStressTestWorker : public QThread {
    Q_OBJECT

public:
    using QThread::QThread;

signals:
    // The verdict, apart from the thread's own finished().
    void finished(bool success, const QString& notes);

protected:
    void run() override;
};

} // namespace zkq::vormish
