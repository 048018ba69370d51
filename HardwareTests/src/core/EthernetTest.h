#pragma once

#include "HardwareTests/src/core/EthernetTestFrontend.h"
#include "HardwareTests/src/core/ITest.h"

namespace zkq::vormish {

class EthernetTestWorker;

// Proves a wired port works: a ping to the target from each wired interface that is
// up, passing on the first answer.
class EthernetTest : public ITest {
    Q_OBJECT

public:
    enum State { NotRunning = 0, Running = 1 };
    Q_ENUM(State)

    EthernetTest(EthernetTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr);
    ~EthernetTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    QString target() const { return m_target; }
    bool hasWorker() const { return m_worker != nullptr; }
    // The built-in target when the settings name none; empty unless the build sets one.
    static QString defaultTarget();

public slots:
    void start(bool force = false) override;
    void abort() override;

signals:
    void sceneRequested(zkq::vormish::EthernetTestFrontend::OperatorView scene);
    void stateChanged(zkq::vormish::EthernetTest::State state);

protected slots:
    void onTestEvent(zkq::vormish::EthernetTestFrontend::TestEvent action);

private slots:
    void onTestFinished(bool passed);
    void onInterfacesUnavailable();

private:
    void startWorker();
    void stopWorker();

    State m_state = NotRunning;
    EthernetTestFrontend* m_frontend;
    EthernetTestWorker* m_worker = nullptr;
    QString m_target;
};

} // namespace zkq::vormish
