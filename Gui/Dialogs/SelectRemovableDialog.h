#pragma once

#include "Gui/Dialogs/ConfigureIssueReportDialog.h"

class QCheckBox;
class QComboBox;

// Chooses the removable device reports are saved to, and whether to remember it. The
// answer goes into the caller's references on "&Save" only, which needs a choice.
class SelectRemovableDialog : public ModalDialog {
public:
    SelectRemovableDialog(QString& targetUuid, bool& remember, QWidget* parent = nullptr,
                          ConfigureIssueReportDialog::RemovableSource source = {});

    void UpdateRemovables();

    QComboBox* Devices() const { return devices_; }
    QCheckBox* Remember() const { return remember_; }

private:
    QString& target_;
    bool& rememberAnswer_;
    ConfigureIssueReportDialog::RemovableSource source_;
    QComboBox* devices_ = nullptr;
    QCheckBox* remember_ = nullptr;
};
