#pragma once

#include "Gui/Dialogs/ModalDialog.h"
#include "datastructs/CondensedInput.h"

#include <QList>

#include <memory>

class UserFieldPrompt;

// Every custom field of one prompt record on one form. The answers are written into the
// shared record, which the waiting worker reads once the dialog has closed; it closes
// only while every row is valid.
class CondensedUserInputDialog : public ModalDialog {
public:
    // A negative job number means the fields belong to no one job.
    CondensedUserInputDialog(std::shared_ptr<Common::DataStructs::CondensedInput> fields, QWidget* parent = nullptr,
                             int jobNumber = -1);

    bool ValidateAndStore();
    const QList<UserFieldPrompt*>& Rows() const { return rows_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::shared_ptr<Common::DataStructs::CondensedInput> fields_;
    QList<UserFieldPrompt*> rows_;
};
