#pragma once

#include "builder/services/WifiDetails.h"
#include "builder/ui/IScreen.h"

#include <QIcon>
#include <QList>

#include <array>
#include <chrono>

class IconButton;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QTimer;

// The Wi-Fi network the booted image joins: one this computer's scan found, or one typed in.
// Only what the scan did not supply is asked for.
class WifiProfile : public IScreen {
    Q_OBJECT

public:
    explicit WifiProfile(QWidget* parent = nullptr);
    ~WifiProfile() override;

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;

    // The wait before the first scan, and the time each interface is given to scan. A first
    // scan not yet started is put off by the new wait.
    void setScanTiming(std::chrono::milliseconds firstScan, std::chrono::milliseconds connectedWait,
                       std::chrono::milliseconds idleWait);

    QComboBox* networkCombo() const { return m_networks; }
    IconButton* refreshButton() const { return m_refresh; }
    QLineEdit* ssidField() const { return m_ssid; }
    QLineEdit* passwordField() const { return m_password; }
    QComboBox* authenticationCombo() const { return m_authentication; }
    QComboBox* encryptionCombo() const { return m_encryption; }
    QCheckBox* enableBox() const { return m_enable; }
    QWidget* contentWidget() const { return m_content; }
    QFormLayout* formLayout() const { return m_form; }
    // The signal-level icon of a network of that strength (dBm).
    QIcon signalIcon(qint32 signalStrength) const;

signals:
    void discovered(QList<WifiDetails> info);

public slots:
    void onInfoAvailable(QList<WifiDetails> info);
    void onComboBoxSelectionChanged(int index);
    void onEnableToggled(bool enable);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearFields();
    void updateState();
    void startScan();
    void onRefresh();
    void onScanFinished(const QList<WifiDetails>& info);
    bool currentHasRecord() const;
    void selectByData(QComboBox* combo, qint32 value);

    QWidget* m_content = nullptr;
    QFormLayout* m_form = nullptr;
    QComboBox* m_networks = nullptr;
    IconButton* m_refresh = nullptr;
    QLineEdit* m_ssid = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_authentication = nullptr;
    QComboBox* m_encryption = nullptr;
    QCheckBox* m_enable = nullptr;
    QTimer* m_firstScan = nullptr;
    std::array<QIcon, 5> m_signalIcons;
    // The authentication last seen in manual entry: a change clears the encryption chosen.
    qint32 m_lastAuthentication = 0;
    bool m_refreshing = false;
    std::chrono::milliseconds m_connectedWait { 3000 };
    std::chrono::milliseconds m_idleWait { 1000 };
};
