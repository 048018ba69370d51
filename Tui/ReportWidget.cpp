#include "Tui/ReportWidget.h"

#include "common/Utils/String.h"
#include "Tui/Commands.h"
#include "Tui/Label.h"
#include "Tui/SlimButton.h"
#include "Tui/Text.h"

#include <QCoreApplication>

#include <atomic>

namespace Tui {

using Tk::Rect;

namespace {
// Report numbers run for the whole process and are never given twice.
std::atomic<int> nextNumber { 1 };

QString KindText(const Reporting::ReportingOperation& report)
{
    const auto& jobs = report.report.Jobs;
    if (jobs.empty() || !jobs.front() || jobs.front()->Operations.empty() || !jobs.front()->Operations.front())
        return {};
    switch (jobs.front()->Operations.front()->Type) {
    case 1:
        return QStringLiteral("Erasure");
    case 2:
        return QStringLiteral("Verification");
    case 3:
        return QStringLiteral("Hardware Inventory");
    default:
        return {};
    }
}

int DestinationsHeight(const Reporting::ReportingOperation& report)
{
    return static_cast<int>(report.destinations.size()) + 2;
}
} // namespace

QString ReportWidget::DestinationTypeText(Reporting::DestinationType type)
{
    using Reporting::DestinationType;
    switch (type) {
    case DestinationType::Directory:
        return QStringLiteral("Generic File");
    case DestinationType::NetworkShare:
        return QStringLiteral("Samba");
    case DestinationType::BootablePartition:
        return QStringLiteral("Bootable Image");
    case DestinationType::RemovableDevice:
        return QStringLiteral("USB");
    case DestinationType::ManagementConsole:
        return QStringLiteral("Corvane Management Portal");
    case DestinationType::FingerprintSector:
        return QStringLiteral("Fingerprint Device");
    }
    return {};
}

ReportWidget::ReportWidget(const Reporting::ReportingOperation& given)
    : Tk::Group(Rect(0, 0, kWidth, DestinationsHeight(given)))
    , report(given)
    , number(nextNumber++)
    , status(tr("Pending"))
    , kind(KindText(given))
{
    titleLabel = new Label(Rect(0, 0, 98, 1), TitleText());
    statusLabel = new Label(Rect(4, 1, 98, 2));
    saveButton = new SlimButton(Rect(100, 0, 115, 2), tr("Save"), cmSaveReport, Tk::bfDefault);
    insert(titleLabel);
    insert(statusLabel);
    // An inventory report has nothing to preview.
    if (HasPreview()) {
        previewButton = new SlimButton(Rect(83, 0, 99, 2), tr("Preview"), cmPreviewReport, Tk::bfDefault);
        insert(previewButton);
    }
    insert(saveButton);
    for (int i = 0; i < static_cast<int>(report.destinations.size()); ++i) {
        const auto& d = report.destinations[i];
        AddDestinationLabel(i, QStringLiteral("%1 - %2").arg(DestinationTypeText(d.type), d.target));
    }
}

bool ReportWidget::HasPreview() const
{
    return kind != QLatin1String("Hardware Inventory");
}

QString ReportWidget::TitleText() const
{
    return QCoreApplication::translate("QObject", "Report #%1 (%2) - %3").arg(number).arg(kind, status);
}

QString ReportWidget::StatusText() const
{
    return QString::fromStdString(statusLabel->text);
}

std::vector<QString> ReportWidget::DestinationTexts() const
{
    std::vector<QString> texts;
    for (const Label* label : destinationLabels)
        texts.push_back(QString::fromStdString(label->text));
    return texts;
}

bool ReportWidget::IsNotSaved() const
{
    return status == tr("Not Saved");
}

void ReportWidget::SetStatus(const QString& text)
{
    status = text;
    titleLabel->SetText(TitleText());
}

void ReportWidget::DropDestinationLabels()
{
    // Gone at once: nothing draws or reaches them any more.
    for (Label* label : destinationLabels) {
        remove(label);
        delete label;
    }
    destinationLabels.clear();
}

void ReportWidget::AddDestinationLabel(int index, const QString& text)
{
    auto* label = new Label(Rect(8, 2 + index, 98, 3 + index), text);
    destinationLabels.push_back(label);
    insert(label);
}

void ReportWidget::ShowReport(const Reporting::ReportingOperation& given)
{
    report = given;
    SetStatus(tr("Not Saved"));
    statusLabel->SetText({});
    saveButton->show();
    locate(Rect(origin.x, origin.y, origin.x + kWidth, origin.y + DestinationsHeight(report)));
    DropDestinationLabels();
    for (int i = 0; i < static_cast<int>(report.destinations.size()); ++i) {
        const auto& d = report.destinations[i];
        AddDestinationLabel(i, QStringLiteral("%1 - %2").arg(DestinationTypeText(d.type), d.target));
    }
    drawView();
}

void ReportWidget::ShowSaveResult(const Reporting::ReportingOperation& given)
{
    report = given;
    saving = false;
    using Common::DataStructs::ErrorCode;
    SetStatus(report.state == ErrorCode::Pending       ? tr("Not Saved")
                  : report.state == ErrorCode::Success ? tr("Save Successful")
                                                       : tr("Save Failed"));
    DropDestinationLabels();
    for (int i = 0; i < static_cast<int>(report.destinations.size()); ++i) {
        const auto& d = report.destinations[i];
        QString result = tr("Save Successful");
        for (const auto& message : d.results) {
            if (!message.Success) {
                result = tr("Save Failed");
                statusLabel->SetText(Common::Utils::String::QTruncate(Text(message.Message), kMessageWidth, true));
                break;
            }
        }
        AddDestinationLabel(i, QStringLiteral("%1 - %2 - %3").arg(DestinationTypeText(d.type), d.target, result));
    }
    drawView();
}

void ReportWidget::Save()
{
    // One writer per report: a second save waits for the end of the first.
    if (report.destinations.isEmpty() || saving)
        return;
    saving = true;
    emit SaveReport(report.uuid);
}

void ReportWidget::draw(Tk::Canvas& canvas)
{
    Tk::DrawBuffer blank(size.x);
    blank.MoveChar(0, U' ', static_cast<Tk::Attr>(getColor(1)), size.x);
    canvas.WriteLine(0, 0, size.x, size.y, blank);
    drawChildren(canvas);
}

void ReportWidget::handleEvent(Tk::Event& event)
{
    Tk::Group::handleEvent(event);
    if (event.what != Tk::evCommand)
        return;
    if (event.command == cmSaveReport) {
        Save();
        clearEvent(event);
    } else if (event.command == cmPreviewReport) {
        emit PreviewReport(report, number);
        clearEvent(event);
    }
}

} // namespace Tui
