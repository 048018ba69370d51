#pragma once

#include "Gui/Widgets/ToastWidget.h"
#include "datastructs/CondensedInput.h"
#include "datastructs/Job.h"
#include "reimaging/Imaging.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

class AbstractScreen;
class Controller;
class Eula;
class Exit;
class Footer;
class HardwareTest;
class Inventory;
class NavBar;
class NotificationsContainer;
class QAction;
class QStackedWidget;
class QTimer;
class Reimaging;
class Reports;
class SectorViewer;
class Settings;
class Support;
class Devices;

// The window's hub: the navigation bar, and beside it the toasts, the screen stack and
// the footer. It turns the Controller's notifications into toasts and messages and its
// workers' questions into modal dialogs whose answers go back to the waiting worker.
class CentralWidget : public QWidget {
    Q_OBJECT

public:
    struct FolderEntry {
        QString title;
        QWidget* screen = nullptr;
    };

    explicit CentralWidget(Controller& controller, QWidget* parent = nullptr);
    ~CentralWidget() override;

    void AddScreen(QWidget* screen, const QString& title, const QString& iconPath, bool visible);
    void AddScreenFolder(const QString& title, const QString& iconPath, const QList<FolderEntry>& entries);
    // Brings the screen forward as if its entry had been chosen.
    void ShowScreen(QWidget* screen);

    NavBar* Navigation() const { return navBar_; }
    NotificationsContainer* Notifications() const { return notifications_; }
    QStackedWidget* Stack() const { return stack_; }
    // The screens in stack order: erasure, diagnostics, re-imaging, inventory, reports,
    // configuration, sector viewer, support, licence agreement, exit.
    const QList<QWidget*>& Screens() const { return screens_; }
    ToastWidget* ScanningToast() const { return scanningToast_; }
    Footer* GetFooter() const { return footer_; }
    SectorViewer* GetSectorViewer() const { return sectorViewer_; }
    Settings* ConfigurationScreen() const { return settings_; }
    Inventory* InventoryScreen() const { return inventory_; }
    Support* SupportScreen() const { return support_; }
    Eula* EulaScreen() const { return eula_; }
    Exit* ExitScreen() const { return exit_; }
    Devices* GetDevices() const { return devices_; }
    HardwareTest* DiagnosticsScreen() const { return hardwareTest_; }
    Reimaging* ReimagingScreen() const { return reimaging_; }

    // The idle overlay and whether it has something to show; the central widget watches
    // it for input and modal blocks. Until one with content is given, idling shows nothing.
    void SetScreensaver(QWidget* overlay, std::function<bool()> hasContent);
    QWidget* Screensaver() const { return screensaver_; }
    // Detaches the overlay and shows it as a window over the main window.
    void ShowOverlay(QWidget* overlay);
    int IdleSeconds() const { return idleSeconds_; }
    QTimer* IdleTimer() const { return idleTimer_; }
    bool LockedByRemoteSession() const { return lockedByRemoteSession_; }

public slots:
    void OnPromptSelectRemovable(QString& targetUuid, bool& remember);
    void OnPromptForPsid(std::string serial, std::string& response);
    void OnPromptSleep(bool& accepted);
    void OnInventoryCompleted();
    void OnIssueReportSaved(bool result, QString message);
    void OnWorkflowResult(QString result, QString message);
    void OnPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> fields);
    void OnBadCustomOverwritePattern();
    void OnUpdateWorkflow(std::string workflow);
    void OnMisconfigurationError(QString error);
    void OnConfigurationTokensDiscarded(QString tokens);
    void OnDeviceScanningStarted();
    void OnDeviceScanningFinished();
    void OnNoDevicesFound();
    void OnWebSocketConnectionError();
    void OnPromptForRaidControllerConfiguration(QString message, bool& response);
    void OnPromptForRaidConfiguration(QString message, bool& response);
    void OnReportRaidConfigurationError(QString message);
    void OnReportProblematicRaidDevice(QString message);
    void OnMessageUser(QString type, QString header, QString message, int dismissSeconds);
    void OnQuestionUser(QString header, QString prompt, bool& response);
    void OnPromptCustomFieldEditor(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns,
                                   bool allowAdd);
    void OnReimageFinished(QString message, bool result);
    void OnPendingDeviceOperations(QString message);
    void OnPromptForImageName(std::list<tov::imaging::ImageInfo> images, std::string& response);
    // 0 is connected.
    void OnSessionConnectionStatusChanged(int status);
    Reports* ReportsScreen() const { return reports_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void SecretExit();
    void IdleTimeout();

private:
    void BuildUi();
    void ConnectSignals();
    void AddToast(ToastWidget* toast);
    bool AskYesNo(const QString& header, const QString& text);

    Controller& controller_;
    QPointer<ToastWidget> scanningToast_;
    NavBar* navBar_ = nullptr;
    NotificationsContainer* notifications_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QList<QWidget*> screens_;
    Settings* settings_ = nullptr;
    Footer* footer_ = nullptr;
    SectorViewer* sectorViewer_ = nullptr;
    Devices* devices_ = nullptr;
    QPointer<QWidget> screensaver_;
    std::function<bool()> screensaverHasContent_;
    int idleSeconds_ = 0;
    QTimer* idleTimer_ = nullptr;
    bool lockedByRemoteSession_ = false;
    bool overlayBlocked_ = false;
    Reports* reports_ = nullptr;
    Inventory* inventory_ = nullptr;
    Support* support_ = nullptr;
    Eula* eula_ = nullptr;
    Exit* exit_ = nullptr;
    HardwareTest* hardwareTest_ = nullptr;
    Reimaging* reimaging_ = nullptr;
};
