#pragma once

#include "Reporting/ReportingOperation.h"
#include "Tui/Toolkit/Group.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

namespace Tui {

class Label;
class SlimButton;

// One report in the reports window: its number, kind and save state on the first line, the
// message of a failed destination on the second, then one line per destination.
class ReportWidget : public QObject, public Tk::Group {
    Q_OBJECT

public:
    static constexpr int kWidth = 115;
    // The status line's longest message.
    static constexpr int kMessageWidth = 94;

    explicit ReportWidget(const Reporting::ReportingOperation& report);

    void draw(Tk::Canvas& canvas) override;
    void handleEvent(Tk::Event& event) override;

    void ShowReport(const Reporting::ReportingOperation& report);
    void ShowSaveResult(const Reporting::ReportingOperation& report);
    bool IsNotSaved() const;
    bool IsSaving() const { return saving; }
    std::string ReportUuid() const { return report.uuid; }
    int Number() const { return number; }
    QString TitleText() const;
    QString StatusText() const;
    std::vector<QString> DestinationTexts() const;
    bool HasPreview() const;

    static QString DestinationTypeText(Reporting::DestinationType type);

signals:
    void SaveReport(std::string uuid);
    void PreviewReport(Reporting::ReportingOperation reportOp, int reportNumber);

public slots:
    // Asks for a save unless the report has no destinations or its last save has not ended.
    void Save();

private:
    void SetStatus(const QString& text);
    void DropDestinationLabels();
    void AddDestinationLabel(int index, const QString& text);

    Reporting::ReportingOperation report;
    int number;
    QString status;
    QString kind;
    bool saving = false;
    Label* titleLabel;
    Label* statusLabel;
    SlimButton* saveButton;
    SlimButton* previewButton = nullptr;
    std::vector<Label*> destinationLabels;
};

} // namespace Tui
