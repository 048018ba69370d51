#pragma once

#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>

#include <string>

class BatteryIndicator;
class Options;
class FooterIconWidget;
class NetworkStatus;
class QLabel;
class QToolButton;

namespace Common::Hardware {
class BatteryUpdateWorker;
}

// The strip under the screens: the clock (which opens the time dialog), the battery,
// a hardware summary, the network, the management-console session when one is
// configured, and the eraser's process mode with the running workflow as its tool tip.
class Footer : public QFrame {
    Q_OBJECT

public:
    explicit Footer(const Options& options, QWidget* parent = nullptr);
    ~Footer() override;

    QToolButton* Clock() const { return clock_; }
    BatteryIndicator* Battery() const { return battery_; }
    FooterIconWidget* HardwareIcon() const { return hardware_; }
    NetworkStatus* Network() const { return network_; }
    // None when the session type is local.
    FooterIconWidget* ConsoleIcon() const { return console_; }
    const QString& ConsoleText() const { return consoleText_; }
    // None when no operating mode is set.
    QLabel* ProcessLabel() const { return process_; }
    const QString& HardwareText() const { return hardwareText_; }
    Common::Hardware::BatteryUpdateWorker* BatteryWorker() const { return batteryWorker_; }

public slots:
    void OnUpdateWorkflowInfo(QString workflowName, QString status, QString additionalInfo);
    void OnUpdateEntityInfo(QString name, QString value);
    void OnUpdateTime(std::string time);
    void OnChangeTimeError();
    void OnChangeTimeZoneError();
    void OnHardwareInfoAvailable();
    void OnSessionIdentifierChanged(int identifier);
    // 0 is connected; anything else, -1 included, is not.
    void OnSessionConnectionStatusChanged(int status);
    void OnSessionHostAddressChanged(QString address);

signals:
    void ChangeTimeRequest(QString time);
    void ChangeTimeZoneRequest(QString zone);

private slots:
    void OnTimeClicked();

private:
    void RefreshConsole();
    void RefreshProcessToolTip();
    void ShowError(const QString& header);

    QToolButton* clock_ = nullptr;
    BatteryIndicator* battery_ = nullptr;
    FooterIconWidget* hardware_ = nullptr;
    NetworkStatus* network_ = nullptr;
    FooterIconWidget* console_ = nullptr;
    QLabel* process_ = nullptr;
    Common::Hardware::BatteryUpdateWorker* batteryWorker_ = nullptr;
    QString workflowName_;
    QString workflowStatus_;
    QString workflowError_;
    QList<QPair<QString, QString>> entities_;
    int sessionIdentifier_ = -1;
    int connectionStatus_ = -1;
    QString hostAddress_;
    QString consoleText_;
    QString hardwareText_;
};
