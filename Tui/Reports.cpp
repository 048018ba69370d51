#include "Tui/Reports.h"

#include "Tui/Commands.h"
#include "Tui/Label.h"
#include "Tui/ReportWidget.h"
#include "Tui/SlimButton.h"
#include "Tui/VBoxLayout.h"

namespace Tui {

using Tk::Rect;

Reports::Reports(const Rect& bounds)
    : ScrollingWindow(bounds, tr("Reports").toStdString())
{
    saveAll = new SlimButton(tr("Save All"), cmSaveAllReports, Tk::bfDefault);
    footerHeight = saveAll->size.y + indicator->size.y + 3;
    rowsLayout = new VBoxLayout();
    rowsLayout->SetMargins(2, 2, 2, 2)->SetSpacing(0);
    rowsLayout->SetReservedRows(0, footerHeight);
    outer = std::make_unique<VBoxLayout>();
    outer->SetSpacing(1);
    outer->AddLayout(rowsLayout);
    outer->SetGeometry(this, { 0, 0 });
    SetLayouts(rowsLayout, outer.get());
    saveAll->hide();
    indicator->hide();
    PlaceFooter();
}

Reports::~Reports()
{
    // Rows scrolled out of view belong to no group.
    for (ReportWidget* row : rows)
        if (!row->owner)
            delete row;
}

ReportWidget* Reports::Find(const std::string& uuid) const
{
    for (ReportWidget* row : rows)
        if (row->ReportUuid() == uuid)
            return row;
    return nullptr;
}

void Reports::PlaceFooter()
{
    ScrollingWindow::PlaceFooter({ saveAll }, footerHeight);
}

void Reports::OnReportingOperationGenerated(Reporting::ReportingOperation reportInfo)
{
    saveAll->show();
    if (ReportWidget* row = Find(reportInfo.uuid)) {
        row->ShowReport(reportInfo);
        BoxLayout::Refit(outer.get(), this);
        PlaceFooter();
        return;
    }
    auto* row = new ReportWidget(reportInfo);
    connect(row, &ReportWidget::SaveReport, this, &Reports::SaveReport);
    connect(row, &ReportWidget::PreviewReport, this, &Reports::PreviewReport);
    rows.push_back(row);
    rowsLayout->AddView(row);
    if (rowsLayout->scrolling)
        ScreenResized();
    else
        BoxLayout::Refit(outer.get(), this);
    PlaceFooter();
}

void Reports::OnReportingOperationFinished(Reporting::ReportingOperation reportInfo)
{
    if (ReportWidget* row = Find(reportInfo.uuid))
        row->ShowSaveResult(reportInfo);
    bool anyNotSaved = false;
    for (const ReportWidget* row : rows)
        anyNotSaved = anyNotSaved || row->IsNotSaved();
    anyNotSaved ? saveAll->show() : saveAll->hide();
}

void Reports::ScreenResized()
{
    FitTo(saveAll->size.y + rowsLayout->SizeHint().y + 2);
    PlaceFooter();
}

ReportWidget* Reports::RowOf(const void* source) const
{
    for (ReportWidget* row : rows)
        for (const Tk::View* child : row->Children())
            if (child == source)
                return row;
    return nullptr;
}

void Reports::handleEvent(Tk::Event& event)
{
    // A row's button posts its command with itself as the source; the command reaches the
    // focused row only, so the row that owns the button gets it here (a click focuses nothing).
    if (event.what == Tk::evCommand && (event.command == cmSaveReport || event.command == cmPreviewReport)) {
        if (ReportWidget* row = RowOf(event.infoPtr)) {
            row->handleEvent(event);
            return;
        }
    }
    Tk::Window::handleEvent(event);
    if (event.what == Tk::evCommand) {
        if (event.command == cmSaveAllReports) {
            // Rows still saving pass this over (one writer per report).
            for (ReportWidget* row : rows)
                row->Save();
            clearEvent(event);
        } else if (event.command == cmScreenResized) {
            ScreenResized();
            clearEvent(event);
        }
    } else {
        HandleScrollKeys(event);
    }
}

} // namespace Tui
