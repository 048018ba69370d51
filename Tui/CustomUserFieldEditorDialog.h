#pragma once

#include "datastructs/Job.h"
#include "Tui/Dialog.h"

#include <map>
#include <memory>
#include <vector>

namespace Tui {

class BoxLayout;
class ComboBox;
class GridLayout;
class LineEdit;
class MultipleSelectionComboBox;
class VBoxLayout;

// "Edit Custom User Fields": the names and values of the jobs' custom fields in a grid (or
// one line per field), optionally with "Add New" per job. OK writes the changes into the
// shared job records; Cancel writes nothing. Locked fields are shown read-only and kept.
class CustomUserFieldEditorDialog : public Dialog {
    Q_OBJECT

public:
    CustomUserFieldEditorDialog(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns,
                                bool allowAdd);
    ~CustomUserFieldEditorDialog() override;

    void handleEvent(Tk::Event& event) override;
    void AddField(int jobNumber);
    void ApplyChanges();

    struct Entry {
        int index = 0;
        bool locked = false;
        LineEdit* name = nullptr;
        LineEdit* value = nullptr;
        ComboBox* combo = nullptr;
        MultipleSelectionComboBox* multi = nullptr;
    };
    struct Cell {
        int row = 0;
        int column = 0;
    };
    int Columns() const { return columns; }
    // The cell an added field of the job goes to.
    Cell NextFreeCell(int jobNumber) const;
    const std::map<int, std::vector<Entry>>& Entries() const { return entries; }

private:
    BoxLayout* FieldControls(const Common::DataStructs::UserField& field, Entry& entry);
    void Advance(Cell& cell) const;

    int columns = 3;
    bool singleColumn = false;
    int pendingJob = 0;
    std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs;
    std::map<int, GridLayout*> grids;
    std::map<int, Cell> nextCells;
    std::map<int, std::vector<Entry>> entries;
    std::unique_ptr<VBoxLayout> layout;
};

} // namespace Tui
