#include "Tui/Reports.h"

#include "Tui/Commands.h"
#include "Tui/Label.h"
#include "Tui/ReportWidget.h"
#include "Tui/SlimButton.h"
#include "Tui/VBoxLayout.h"

namespace Tui {

using Tk::Rect;

Reports::Reports(const Rect& bounds)
    : Tk::Window(bounds, tr("Reports").toStdString())
{
    indicator = new Label(Rect(0, 0, 4, 1), QString(QChar(0x19)));
    saveAll = new SlimButton(tr("Save All"), cmSaveAllReports, Tk::bfDefault);
    footerHeight = saveAll->size.y + indicator->size.y + 3;
    rowsLayout = new VBoxLayout();
    rowsLayout->SetMargins(2, 2, 2, 2)->SetSpacing(0);
    rowsLayout->SetReservedRows(0, footerHeight);
    outer = std::make_unique<VBoxLayout>();
    outer->SetSpacing(1);
    outer->AddLayout(rowsLayout);
    outer->SetGeometry(this, { 0, 0 });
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

bool Reports::IsScrolling() const
{
    return rowsLayout->scrolling;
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
    Tk::View* focused = current;
    for (Tk::View* view : std::initializer_list<Tk::View*> { indicator, saveAll })
        if (view->owner == this)
            remove(view);
    const int row = size.y - footerHeight + 1;
    indicator->locate(Rect(2, row, 2 + indicator->size.x, row + indicator->size.y));
    insert(indicator);
    saveAll->locate(Rect(2, row + 1, 2 + saveAll->size.x, row + 1 + saveAll->size.y));
    insert(saveAll);
    if (focused && focused->owner == this && focused->getState(Tk::sfVisible))
        setCurrent(focused);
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
    const int height = size.y;
    rowsLayout->scrolling = height < saveAll->size.y + rowsLayout->SizeHint().y + 2;
    if (rowsLayout->scrolling) {
        const bool fits = rowsLayout->Scroll(true, getExtent(), this);
        fits ? indicator->hide() : indicator->show();
    } else {
        indicator->hide();
        if (rowsLayout->Indicator()->owner == this)
            remove(rowsLayout->Indicator());
        BoxLayout::Refit(outer.get(), this);
    }
    PlaceFooter();
}

void Reports::ScrollStep(bool up)
{
    const bool fits = rowsLayout->Scroll(up, getExtent(), this);
    fits ? indicator->hide() : indicator->show();
    drawView();
}

void Reports::draw(Tk::Canvas& canvas)
{
    drawFrame(canvas);
    // Rows wider than the window are cut at its frame.
    Tk::Canvas inside = canvas.Clipped(Rect(1, 1, size.x - 1, size.y - 1));
    drawChildren(inside);
}

void Reports::handleEvent(Tk::Event& event)
{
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
    } else if (rowsLayout->scrolling) {
        if (event.what == Tk::evKeyDown && (event.key == Tk::kbUp || event.key == Tk::kbDown)) {
            ScrollStep(event.key == Tk::kbUp);
            clearEvent(event);
        } else if (event.what == Tk::evMouseWheel) {
            ScrollStep(event.wheel == Tk::mwUp);
            clearEvent(event);
        }
    }
}

} // namespace Tui
