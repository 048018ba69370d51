#pragma once

#include "Gui/Dialogs/ConfigureIssueReportDialog.h"
#include "Gui/Screens/AbstractScreen.h"

#include <QString>

class QPushButton;

// How to reach support, the program's name and version, and the issue report: prepared in
// its dialog and handed to the Controller to save on a removable device or send.
class Support : public AbstractScreen {
    Q_OBJECT

public:
    // source lists the removable targets of the dialog; by default the program's Controller's.
    explicit Support(QWidget* parent = nullptr, ConfigureIssueReportDialog::RemovableSource source = {});

    QPushButton* CreateButton() const { return createButton_; }

signals:
    void SendIssueReport(QString description);
    void SaveIssueReport(QString targetUuid, QString filename, QString description, bool overwrite);
    void RemovablesUpdated();

public slots:
    void OnIssueReportSaved(bool result, QString message);

private:
    void CreateIssueReport();

    ConfigureIssueReportDialog::RemovableSource source_;
    QPushButton* createButton_ = nullptr;
};
