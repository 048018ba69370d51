#pragma once

#include "Reporting/ReportingOperation.h"
#include "Tui/ScrollingWindow.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace Tui {

class Label;
class ReportWidget;
class SlimButton;
class VBoxLayout;

// The reports window: one row per report the Controller generates, in creation order, with
// its save state and destinations; "Save All" while a report is not saved.
class Reports : public QObject, public ScrollingWindow {
    Q_OBJECT

public:
    explicit Reports(const Tk::Rect& bounds);
    ~Reports() override;

    void handleEvent(Tk::Event& event) override;

    const std::vector<ReportWidget*>& Rows() const { return rows; }
    SlimButton* SaveAllButton() const { return saveAll; }

signals:
    void SaveReport(std::string uuid);
    void PreviewReport(Reporting::ReportingOperation reportOp, int reportNumber);

public slots:
    void OnReportingOperationGenerated(Reporting::ReportingOperation reportInfo);
    void OnReportingOperationFinished(Reporting::ReportingOperation reportInfo);

private:
    void PlaceFooter();
    void ScreenResized();
    ReportWidget* Find(const std::string& uuid) const;
    // The row holding the view that posted a command, or null.
    ReportWidget* RowOf(const void* source) const;

    std::unique_ptr<VBoxLayout> outer;
    VBoxLayout* rowsLayout = nullptr;
    SlimButton* saveAll = nullptr;
    std::vector<ReportWidget*> rows;
    int footerHeight = 0;
};

} // namespace Tui
