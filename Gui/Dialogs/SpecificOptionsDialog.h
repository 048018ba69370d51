#pragma once

#include "Gui/Dialogs/ModalDialog.h"
#include "Reporting/ReportingCredentials.h"
#include "datastructs/StatusMessage.h"

#include <QList>
#include <QPair>
#include <QString>

class Options;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class SettingsWidget;

// The settings of one drive or one report, over an option set the caller owns (its
// private copy of the global set). The dialog only manages pages: it loads them from
// that set and, when the caller asks after an accepted run, saves them back into it.
class SpecificOptionsDialog : public ModalDialog {
    Q_OBJECT

public:
    explicit SpecificOptionsDialog(QWidget* parent = nullptr);

    // Each returns a new dialog the caller owns; options must outlive it.
    static SpecificOptionsDialog* CreateErasureDialog(const QString& title, Options& options, QWidget* parent);
    static SpecificOptionsDialog* CreateVerificationDialog(const QString& title, Options& options, QWidget* parent);
    static SpecificOptionsDialog* CreateCustomFieldsDialog(const QString& title, Options& options, QWidget* parent);
    static SpecificOptionsDialog* CreateReportDialog(const QString& title, Options& options, QWidget* parent);

    void SetPage(SettingsWidget* page);
    void SetTabs(const QList<QPair<QString, SettingsWidget*>>& pages);
    void Load(const Options& options);
    void Save(Options& options);

    QPushButton* SaveButton() const { return saveButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    const QList<SettingsWidget*>& Pages() const { return pages_; }
    QTabWidget* Tabs() const { return tabs_; }
    int MaximumPageWidth() const { return maxPageWidth_; }
    int MaximumPageHeight() const { return maxPageHeight_; }

signals:
    void CmcCommunicationTestFinished(Common::DataStructs::StatusMessage result);
    void TestCmcCommunication(QString url, QString user, QString password, bool validate);
    void ReportingDestinationTestFinished(Common::DataStructs::StatusMessageList results);
    void TestReportingDestination(Reporting::ReportingCredentials credentials);

private slots:
    void OnSettingsModified();

private:
    QWidget* Framed(SettingsWidget* page);

    QPushButton* saveButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QList<SettingsWidget*> pages_;
    int maxPageWidth_ = 0;
    int maxPageHeight_ = 0;
};
