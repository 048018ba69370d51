#pragma once

#include "datastructs/Report.h"

#include <QWidget>

#include <string>

class QVBoxLayout;

// The content of one report on the Reports screen: a scrolling column of small HTML
// labels, one section per operation of each job, then the computer's hardware. Read
// only; every render builds all labels again.
class ReportPreviewWidget : public QWidget {
    Q_OBJECT

public:
    explicit ReportPreviewWidget(QWidget* parent = nullptr);

    void SetReport(int number, const std::string& uuid, const Common::DataStructs::Report& report);
    void RenderReport(const Common::DataStructs::Report& report);
    std::string GetUuid() const { return uuid_; }

    // The labels of the last render, in order (for tests).
    QStringList Texts() const;

private:
    void AddSection(const QString& title);
    void AddLabel(const QString& text);
    QString TargetDevice(const Common::DataStructs::Report& report, const Common::DataStructs::Operation& operation,
                         bool withSmart) const;
    void AddErasure(const Common::DataStructs::Report& report, const Common::DataStructs::Operation& operation);
    void AddVerification(const Common::DataStructs::Report& report, const Common::DataStructs::Operation& operation);
    void AddDiagnostics(const Common::DataStructs::Operation& operation);
    void AddReimaging(const Common::DataStructs::Operation& operation);
    void AddInventory(const Common::DataStructs::Operation& operation);
    void AddHardware(const Common::DataStructs::Hardware& hardware);

    QVBoxLayout* content_ = nullptr;
    int number_ = -1;
    std::string uuid_;
};
