#pragma once

#include "Reporting/ReportingCredentials.h"
#include "Gui/Screens/AbstractScreen.h"
#include "datastructs/StatusMessage.h"

#include <QList>
#include <QMetaObject>

class CommunicationSessionWorker;
class Controller;
class CommunicationSettings;
class Options;
class QPushButton;
class QTabWidget;
class SettingsWidget;

// The configuration screen: every settings page on a tab over the global option set.
// Showing loads all pages; Apply saves the pages the user changed and announces the
// update, after which the Controller writes the options file; Revert reloads.
class Settings : public AbstractScreen {
    Q_OBJECT

public:
    // The statistics go to the given session worker, the process's own when none.
    // The pages load from and save to the running program's options. The re-imaging page
    // lists images through the controller, none without one.
    Settings(Options& options, CommunicationSessionWorker& sessionWorker, QWidget* parent = nullptr,
             const Controller* controller = nullptr);

    QTabWidget* Tabs() const { return tabs_; }
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* RevertButton() const { return revert_; }
    // The page of a tab, or null.
    SettingsWidget* Page(int tab) const;

signals:
    void ReportingDestinationTestFinished(Common::DataStructs::StatusMessageList results);
    void TestReportingDestination(Reporting::ReportingCredentials credentials);
    void CmcCommunicationTestFinished(Common::DataStructs::StatusMessage result);
    void TestCmcCommunication(QString url, QString user, QString password, bool validate);
    void ReestablishCmcConnection();
    void ErasureStandardChanged();
    void CustomFieldsChanged();
    void ReimagingSettingsChanged();
    void SettingsUpdated();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void OnApplySettingsClicked();
    void OnCancelClicked();

private:
    struct PageState {
        SettingsWidget* page = nullptr;
        int tab = -1;
        bool modified = false;
    };

    void AddPage(SettingsWidget* page, const QString& title);
    void LoadAllPages();
    // A test the user left behind gets no answer: its button and cursor are released.
    void AbandonPendingTests();

    Options& options_;
    CommunicationSessionWorker& sessionWorker_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* revert_ = nullptr;
    QPushButton* apply_ = nullptr;
    // In tab order, which is also the order the pages save in.
    QList<PageState> pages_;
    CommunicationSettings* communication_ = nullptr;
    QList<QMetaObject::Connection> testRelays_;
};
