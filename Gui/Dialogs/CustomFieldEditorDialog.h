#pragma once

#include "Gui/Dialogs/ModalDialog.h"
#include "datastructs/Job.h"

#include <QList>

#include <map>
#include <memory>
#include <vector>

class QGridLayout;
class UserFieldEditorPrompt;

// Edits the names and values of the custom fields of one or more jobs, one group per
// job, and may add fields. The jobs change in place only on "&Save"; every row must be
// valid for "&Save" and for "&Cancel".
class CustomFieldEditorDialog : public ModalDialog {
public:
    // columns: rows side by side per group; -1 chooses from the panel's width, 0 counts as 1.
    CustomFieldEditorDialog(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns, bool allowAdd,
                            QWidget* parent = nullptr);

    void AddField(int jobNumber);
    void Save();
    bool ValidateAll();

    const QList<UserFieldEditorPrompt*>& Rows(int jobNumber) { return rows_[jobNumber]; }
    QGridLayout* Grid(int jobNumber) const { return grids_.at(jobNumber); }
    int Columns() const { return columns_; }
    bool OneColumn() const { return oneColumn_; }

private:
    void Place(int jobNumber, UserFieldEditorPrompt* row);

    int columns_ = 1;
    bool oneColumn_ = true;
    std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs_;
    std::map<int, QList<UserFieldEditorPrompt*>> rows_;
    std::map<int, QGridLayout*> grids_;
};
