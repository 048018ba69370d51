#pragma once

#include "Reporting/ReportingCredentials.h"
#include "Reporting/ReportingOperation.h"
#include "common/Options.h"
#include "datastructs/Report.h"
#include "datastructs/StatusMessage.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <string>

class DestinationWidget;
class IconButton;
class QLabel;
class QVBoxLayout;
class StatusLabel;

// One report on the Reports screen: its number, whether it still needs saving, the
// buttons that edit its custom fields and options and save it, and one destination card
// per place it goes to. Its state follows the Controller's answers only: a report shown
// as saved must be saved.
class ReportWidget : public QWidget {
    Q_OBJECT

public:
    // The options are the running program's: auto-save follows them.
    ReportWidget(const Reporting::ReportingOperation& reportInfo, const Options& options, QWidget* parent = nullptr);

    std::string GetUuid() const { return operation_.uuid; }
    bool IsPending() const { return pending_; }
    int GetNumber() const { return number_; }
    void OnReportingOperationGenerated(const Reporting::ReportingOperation& reportInfo);
    void OnReportingOperationFinished(const Reporting::ReportingOperation& reportInfo);
    DestinationWidget* AddDestination(const Reporting::DestinationInfo& destination);

    const Reporting::ReportingOperation& Operation() const { return operation_; }
    QLabel* TitleLabel() const { return titleLabel_; }
    StatusLabel* Status() const { return statusLabel_; }
    IconButton* EditButton() const { return editButton_; }
    IconButton* OptionsButton() const { return optionsButton_; }
    IconButton* SaveButton() const { return saveButton_; }
    const QList<DestinationWidget*>& Destinations() const { return destinations_; }

signals:
    void PreviewReport(int id, std::string uuid, Common::DataStructs::Report data);
    void SaveReport(std::string uuid);
    void RetrySaveReport(std::string uuid, QString destinationUuid);
    void PaintResult(bool success);
    void UpdateReportingOptions(std::string uuid, Options options);
    void UpdateReport(std::string uuid);
    void ReportingDestinationTestFinished(Common::DataStructs::StatusMessageList results);
    void TestReportingDestination(Reporting::ReportingCredentials credentials);
    void CmcCommunicationTestFinished(Common::DataStructs::StatusMessage result);
    void TestCmcCommunication(QString url, QString user, QString password, bool validate);

public slots:
    void Save();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private slots:
    void OnCustomFieldsClicked();
    void OnOptionsClicked();
    void OnRetrySaveReport(QString destinationUuid);
    void OnPaintResult(bool success);

private:
    const Options& options_;
    int number_ = 0;
    bool pending_ = true;
    QLabel* titleLabel_ = nullptr;
    StatusLabel* statusLabel_ = nullptr;
    Reporting::ReportingOperation operation_;
    IconButton* editButton_ = nullptr;
    IconButton* optionsButton_ = nullptr;
    IconButton* saveButton_ = nullptr;
    QList<DestinationWidget*> destinations_;
    QVBoxLayout* destinationsBox_ = nullptr;
};
