#pragma once

#include "Gui/Screens/AbstractScreen.h"

#include <QString>

class QPushButton;

// How to reach support, the program's name and version, and the issue report: prepared in
// its dialog and handed to the Controller to save on a removable device or send.
class Support : public AbstractScreen {
    Q_OBJECT

public:
    explicit Support(QWidget* parent = nullptr);

    QPushButton* CreateButton() const { return createButton_; }

signals:
    void SendIssueReport(QString description);
    void SaveIssueReport(QString targetUuid, QString filename, QString description, bool overwrite);
    void RemovablesUpdated();

public slots:
    void OnIssueReportSaved(bool result, QString message);

private:
    void CreateIssueReport();

    QPushButton* createButton_ = nullptr;
};
