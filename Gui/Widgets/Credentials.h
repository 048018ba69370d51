#pragma once

#include "Reporting/ReportingCredentials.h"
#include "common/Options/OptionKinds.h"
#include "datastructs/StatusMessage.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The one form for connection data (portal, report share, Wi-Fi, proxy). The owner picks
// the rows by a bit mask; absent rows do not exist, their setters do nothing and their
// getters give a neutral value. The two test buttons only emit signals; the owner relays
// the answers into the result slots.
class Credentials : public QWidget {
    Q_OBJECT

public:
    enum CredentialField {
        Host = 0x1,
        Username = 0x2,
        Password = 0x4,
        Domain = 0x8,
        Path = 0x10,
        Port = 0x20,
        Security = 0x40,
        TestShareButton = 0x80,
        Url = 0x200,
        Validate = 0x400,
        Ssid = 0x800,
        Authentication = 0x1000,
        Encryption = 0x2000,
        TestPortalButton = 0x4000,
    };

    static constexpr int ManagementPortalCredentialFields = Url | Username | Password | Validate | TestPortalButton;
    static constexpr int NetworkShareCredentialFields = Host | Username | Password | Domain | Path | Security;
    static constexpr int ReportingShareCredentialFields = NetworkShareCredentialFields | TestShareButton;

    explicit Credentials(int fields = Host | Username | Password, QWidget* parent = nullptr);

    void SetHost(const QString& text);
    void SetUrl(const QString& text);
    void SetUsername(const QString& text);
    void SetSsid(const QString& text);
    void SetPassword(const QString& text);
    void SetDomain(const QString& text);
    void SetPath(const QString& text);
    QString GetHost() const;
    QString GetUrl() const;
    QString GetUsername() const;
    QString GetSsid() const;
    QString GetPassword() const;
    QString GetDomain() const;
    QString GetPath() const;

    void SetPort(int port);
    int GetPort() const;
    void SetSecurity(Common::DataStructs::SambaSecurity security);
    Common::DataStructs::SambaSecurity GetSecurity() const;
    // Wireless authentication codes 1 (open) to 10.
    void SetAuthentication(int code);
    int GetAuthentication() const;
    // Wireless encryption codes 2 to 13; 9 is "None".
    void SetEncryption(int code);
    int GetEncryption() const;
    void SetValidate(bool validate);
    bool GetValidate() const;
    void Clear();
    // Releases the tests still waiting (button, wait cursor); their answers are ignored.
    void AbandonPendingTests();

    QPushButton* ShareTestButton() const { return shareTest_; }
    QPushButton* PortalTestButton() const { return portalTest_; }

signals:
    void ReturnPressed();
    void SettingsModified();
    void TestCmcCommunication(QString url, QString user, QString password, bool validate);
    void TestReportingDestination(Reporting::ReportingCredentials credentials);

public slots:
    void OnTestSambaClicked();
    void OnTestCmcClicked();
    void OnCmcCommunicationTestFinished(Common::DataStructs::StatusMessage result);
    void OnReportingDestinationTestFinished(Common::DataStructs::StatusMessageList results);

private:
    QLineEdit* AddLineEdit(const QString& label, const QString& toolTip);
    void ShowResult(bool success, const QString& text);
    // Each started test pushed the wait cursor once; its answer pops it once.
    void EndTest(QPushButton* button, bool& pending);

    QComboBox* security_ = nullptr;
    QComboBox* authentication_ = nullptr;
    QComboBox* encryption_ = nullptr;
    QLineEdit* host_ = nullptr;
    QLineEdit* ssid_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* url_ = nullptr;
    QLineEdit* domain_ = nullptr;
    QLineEdit* path_ = nullptr;
    QCheckBox* validate_ = nullptr;
    QPushButton* portalTest_ = nullptr;
    QPushButton* shareTest_ = nullptr;
    bool sharePending_ = false;
    bool portalPending_ = false;
};
