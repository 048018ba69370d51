#pragma once

#include "Gui/Screens/AbstractScreen.h"
#include "Reporting/ReportingCredentials.h"
#include "Reporting/ReportingOperation.h"
#include "common/Options.h"
#include "datastructs/Report.h"
#include "datastructs/StatusMessage.h"

#include <QList>
#include <QString>

#include <string>

class QPushButton;
class QVBoxLayout;
class ReportPreviewWidget;
class ReportWidget;

// One card per report generated in this run, oldest at the top, a button that saves
// every pending one, and the preview of the card opened last. The screen relays the
// cards' requests to the Controller and its answers back to the cards.
class Reports : public AbstractScreen {
    Q_OBJECT

public:
    explicit Reports(const Options& options, QWidget* parent = nullptr);

    ReportPreviewWidget* Preview() const { return preview_; }
    QPushButton* SaveAllButton() const { return saveAll_; }
    const QList<ReportWidget*>& Cards() const { return cards_; }
    QVBoxLayout* CardColumn() const { return column_; }

signals:
    void SaveReport(std::string uuid);
    void RetrySaveReport(std::string reportUuid, QString destinationUuid);
    void UpdateReportingOptions(std::string uuid, Options options);
    void UpdateReport(std::string uuid);
    void ReportingDestinationTestFinished(Common::DataStructs::StatusMessageList results);
    void TestReportingDestination(Reporting::ReportingCredentials credentials);
    void CmcCommunicationTestFinished(Common::DataStructs::StatusMessage result);
    void TestCmcCommunication(QString url, QString user, QString password, bool validate);

public slots:
    void OnPreviewReport(int id, std::string uuid, Common::DataStructs::Report data);
    void OnReportingOperationGenerated(Reporting::ReportingOperation reportInfo);
    void OnReportingOperationFinished(Reporting::ReportingOperation reportInfo);

private slots:
    void OnSaveAllClicked();

private:
    const Options& options_;
    ReportPreviewWidget* preview_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPushButton* saveAll_ = nullptr;
    QList<ReportWidget*> cards_;
};
