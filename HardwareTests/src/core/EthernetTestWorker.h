#pragma once

#include <QString>
#include <QThread>

namespace zkq::vormish {

// Pings the target from each wired interface that is up, until one is answered.
class EthernetTestWorker : public QThread {
    Q_OBJECT

public:
    explicit EthernetTestWorker(const QString& target, QObject* parent = nullptr);

signals:
    void testFinished(bool passed);
    void interfacesUnavailable();

protected:
    void run() override;

private:
    const QString m_target;
};

} // namespace zkq::vormish
