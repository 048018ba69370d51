#pragma once

#include "Reporting/ReportingOperation.h"
#include "Tui/Toolkit/Window.h"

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
class Reports : public QObject, public Tk::Window {
    Q_OBJECT

public:
    explicit Reports(const Tk::Rect& bounds);
    ~Reports() override;

    void draw(Tk::Canvas& canvas) override;
    void handleEvent(Tk::Event& event) override;

    const std::vector<ReportWidget*>& Rows() const { return rows; }
    SlimButton* SaveAllButton() const { return saveAll; }
    Label* ScrollIndicator() const { return indicator; }
    bool IsScrolling() const;

signals:
    void SaveReport(std::string uuid);
    void PreviewReport(Reporting::ReportingOperation reportOp, int reportNumber);

public slots:
    void OnReportingOperationGenerated(Reporting::ReportingOperation reportInfo);
    void OnReportingOperationFinished(Reporting::ReportingOperation reportInfo);

private:
    void PlaceFooter();
    void ScreenResized();
    void ScrollStep(bool up);
    ReportWidget* Find(const std::string& uuid) const;

    std::unique_ptr<VBoxLayout> outer;
    VBoxLayout* rowsLayout = nullptr;
    SlimButton* saveAll = nullptr;
    Label* indicator = nullptr;
    std::vector<ReportWidget*> rows;
    int footerHeight = 0;
};

} // namespace Tui
