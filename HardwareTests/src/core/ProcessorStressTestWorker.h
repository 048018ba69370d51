#pragma once

#include <QThread>

#include <atomic>

namespace zkq::vormish {

// Keeps one logical processor busy with floating-point work until interrupted.
class ProcessorStressTestWorker : public QThread {
    Q_OBJECT

public:
    explicit ProcessorStressTestWorker(int index, QObject* parent = nullptr);

    int index() const { return m_index; }
    // The work units run so far; readable from any thread.
    quint64 units() const { return m_units.load(std::memory_order_relaxed); }

protected:
    void run() override;

private:
    int m_index;
    std::atomic<quint64> m_units { 0 };
};

} // namespace zkq::vormish
