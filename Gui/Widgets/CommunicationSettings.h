#pragma once

#include "Gui/Widgets/SettingsWidget.h"
#include "Reporting/ReportingCredentials.h"
#include "datastructs/StatusMessage.h"

class Credentials;

// How the eraser reaches the management portal and which share receives reports. The
// two forms' tests leave and their answers arrive through the page's own signals.
class CommunicationSettings : public SettingsWidget {
    Q_OBJECT

public:
    explicit CommunicationSettings(QWidget* parent = nullptr);

    Role GetRole() const override { return Role::Communication; }

    void Load(Options& options) override;
    void Save(Options& options) override;

    // Whether the portal form changed since the last load (also by that load itself).
    bool IsManagementPortalModified() const { return portalModified_; }
    void ClearManagementPortalModified() { portalModified_ = false; }

    Credentials* PortalForm() const { return portal_; }
    Credentials* ShareForm() const { return share_; }

signals:
    void CmcCommunicationTestFinished(Common::DataStructs::StatusMessage result);
    void TestCmcCommunication(QString url, QString user, QString password, bool validate);
    void ReportingDestinationTestFinished(Common::DataStructs::StatusMessageList results);
    void TestReportingDestination(Reporting::ReportingCredentials credentials);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool portalModified_ = false;
    Credentials* portal_ = nullptr;
    Credentials* share_ = nullptr;
};
