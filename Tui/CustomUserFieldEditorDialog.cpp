/*
 * Edits the custom user fields of several jobs in one dialog, with a block and a grid for each
 * job. The constructor and AddField both build a field's controls through FieldControls and record
 * them in entries under the job's number, while nextCells remembers where that job's next field
 * goes. The jobs stay untouched until OK, when ApplyChanges copies the controls into them; Cancel
 * just ends the run. Add buttons carry their job's number inside the command, which handleEvent
 * unpacks.
 */
#include "Tui/CustomUserFieldEditorDialog.h"

#include "Tui/ComboBox.h"
#include "Tui/Commands.h"
#include "Tui/GridLayout.h"
#include "Tui/HBoxLayout.h"
#include "Tui/Label.h"
#include "Tui/LineEdit.h"
#include "Tui/MultipleSelectionComboBox.h"
#include "Tui/SlimButton.h"
#include "Tui/VBoxLayout.h"
#include "Tui/ViewState.h"

#include <algorithm>
#include <set>

namespace Tui {

namespace {

using Common::DataStructs::Job;
using Common::DataStructs::UserField;

constexpr int kWidth = 112;
constexpr int kFieldEditWidth = 24;
constexpr int kAddedMaxLength = 60;
constexpr int kFirstAddCommand = 139;
constexpr int kLastAddCommand = 160;

// Anything other than 1, 2 or 3 becomes 3, so 0 and 7 both give three columns.
int Clamped(int columns)
{
    return columns == 1 || columns == 2 || columns == 3 ? columns : 3;
}

// Each job costs 4 rows on top of 6 for the dialog, and its fields are rounded up to whole grid
// rows. Two jobs with 4 and 3 fields in three columns need 14 + 3 * 2 + 3 * 1 = 23 rows.
int EditorHeight(const std::vector<std::shared_ptr<Job>>& jobs, int columns)
{
    int height = 4 * static_cast<int>(jobs.size()) + 6;
    for (const auto& job : jobs) {
        const int fields = job ? static_cast<int>(job->UserFields.size()) : 0;
        height += columns == 1 ? 2 * fields : 3 * ((fields + columns - 1) / columns);
    }
    return height;
}

std::shared_ptr<Job> FindJob(const std::vector<std::shared_ptr<Job>>& jobs, int number)
{
    for (const auto& job : jobs)
        if (job && job->Number == number)
            return job;
    return nullptr;
}

} // namespace

// The base class reads given for the height before jobs takes it over by move.
CustomUserFieldEditorDialog::CustomUserFieldEditorDialog(std::vector<std::shared_ptr<Job>> given, int givenColumns,
                                                         bool allowAdd)
    : Dialog(Tk::Rect(0, 0, kWidth, EditorHeight(given, Clamped(givenColumns))), tr("Edit Custom User Fields"))
    , columns(Clamped(givenColumns))
    , singleColumn(Clamped(givenColumns) == 1)
    , jobs(std::move(given))
    , layout(std::make_unique<VBoxLayout>())
{
    for (const auto& job : jobs) {
        if (!job)
            continue;
        auto* block = new VBoxLayout();
        block->SetMargins(1, 0, 1, 1)->SetSpacing(1);
        auto* header = new HBoxLayout();
        header->SetMargins(0, 0, 0, 0);
        if (job->Number > 0) {
            header->SetSpacing(3);
            header->AddView(new Label(tr("Job %1 Custom Fields").arg(job->Number)));
        }
        // The command carries the job's number: job 3 sends 143, from which handleEvent gets 3
        // back. It decodes commands up to 160, so a number must not exceed 20.
        if (allowAdd)
            header->AddView(new SlimButton(
                tr("Add New"), static_cast<std::uint16_t>(cmAddCustomFieldBase + job->Number), Tk::bfDefault));
        auto* grid = new GridLayout();
        grid->SetMargins(1, 0, 0, 0)->SetSpacing(1);
        // Each job keeps its own next free cell, so an added field lands in its own grid's gap.
        Cell cell;
        std::vector<Entry>& list = entries[job->Number];
        for (const UserField& field : job->UserFields) {
            if (!field.ShowInEditor)
                continue;
            Entry entry;
            grid->AddLayout(FieldControls(field, entry), cell.row, cell.column);
            list.push_back(entry);
            Advance(cell);
        }
        grids.emplace(job->Number, grid);
        nextCells.emplace(job->Number, cell);
        block->AddLayout(header);
        block->AddLayout(grid);
        layout->AddLayout(block);
    }
    auto* buttons = new HBoxLayout();
    buttons->SetSpacing(2);
    buttons->AddView(new SlimButton(tr("Cancel"), Tk::cmCancel, Tk::bfDefault));
    buttons->AddView(new SlimButton(tr("OK"), Tk::cmOK, Tk::bfDefault));
    layout->AddLayout(buttons);
    layout->SetGeometry(this, { 0, 0 });
}

CustomUserFieldEditorDialog::~CustomUserFieldEditorDialog() = default;

// With three columns, the cell after row 0, column 2 is row 1, column 0; with one column each step
// starts a new row.
void CustomUserFieldEditorDialog::Advance(Cell& cell) const
{
    if (++cell.column >= columns) {
        cell.column = 0;
        ++cell.row;
    }
}

CustomUserFieldEditorDialog::Cell CustomUserFieldEditorDialog::NextFreeCell(int jobNumber) const
{
    const auto found = nextCells.find(jobNumber);
    return found == nextCells.end() ? Cell {} : found->second;
}

// Creates the controls for one field and leaves their pointers in entry for ApplyChanges to read;
// exactly one of value, multi and combo is set. A single column puts name and value on one line.
// Otherwise they are stacked, so a grid row is reckoned at 3 rows there and not 2.
BoxLayout* CustomUserFieldEditorDialog::FieldControls(const UserField& field, Entry& entry)
{
    entry.index = field.Index;
    entry.locked = field.Locked;
    const int maxLength = std::max(0, field.MaxLength);
    entry.name = new LineEdit(Tk::Rect(0, 0, kFieldEditWidth, 1), maxLength);
    entry.name->SetText(field.Name);
    Tk::View* value = nullptr;
    if (field.IsTextField) {
        entry.value = new LineEdit(Tk::Rect(0, 0, kFieldEditWidth, 1), maxLength);
        if (field.Value != "unset")
            entry.value->SetText(field.Value);
        value = entry.value;
    } else if (field.IsMultiSelect) {
        entry.multi = new MultipleSelectionComboBox(field.PromptOptions);
        entry.multi->SetSelectedText(field.Value);
        value = entry.multi;
    } else {
        entry.combo = new ComboBox(field.PromptOptions);
        entry.combo->SetCurrentText(field.Value);
        value = entry.combo;
    }
    // A locked field is shown but cannot be changed.
    if (field.Locked) {
        SetViewEnabled(entry.name, false);
        SetViewEnabled(value, false);
    }
    auto* name = new HBoxLayout();
    name->SetMargins(0, 0, 0, 0)->SetSpacing(1);
    name->AddView(new Label(tr("Name: ")));
    name->AddView(entry.name);
    if (singleColumn) {
        name->AddSpacing(1);
        name->AddView(new Label(tr("Value:")));
        name->AddView(value);
        return name;
    }
    auto* valueRow = new HBoxLayout();
    valueRow->SetMargins(0, 0, 0, 0)->SetSpacing(1);
    valueRow->AddView(new Label(tr("Value:")));
    valueRow->AddView(value);
    auto* cell = new VBoxLayout();
    cell->SetMargins(0, 0, 0, 0);
    cell->AddLayout(name);
    cell->AddLayout(valueRow);
    return cell;
}

// Adds an empty text field to the job's grid only; the job itself gets it from ApplyChanges. An
// unknown job number is ignored.
void CustomUserFieldEditorDialog::AddField(int jobNumber)
{
    const std::shared_ptr<Job> job = FindJob(jobs, jobNumber);
    const auto grid = grids.find(jobNumber);
    if (!job || grid == grids.end())
        return;
    std::set<int> used;
    for (const UserField& field : job->UserFields)
        used.insert(field.Index);
    // Fields added earlier are not yet in the job, so their indexes must come from entries. Two
    // additions sharing an index would end as one field in ApplyChanges, the later overwriting the
    // earlier.
    for (const Entry& entry : entries[jobNumber])
        used.insert(entry.index);
    // Takes the lowest free index from 1: with 1, 2 and 4 used, it is 3.
    int index = 1;
    while (used.count(index))
        ++index;
    Cell& cell = nextCells[jobNumber];
    // Only a field that opens a new grid row makes the dialog taller, by the row height
    // EditorHeight uses. The test has to come before Advance moves the cell, and the growth before
    // Refit, so that the layout has the room.
    if (cell.column == 0)
        locate(Tk::Rect(origin.x, origin.y, origin.x + size.x, origin.y + size.y + (singleColumn ? 2 : 3)));
    UserField field;
    field.Index = index;
    field.MaxLength = kAddedMaxLength;
    field.ShowInEditor = true;
    field.IsTextField = true;
    Entry entry;
    grid->second->AddLayout(FieldControls(field, entry), cell.row, cell.column);
    entries[jobNumber].push_back(entry);
    Advance(cell);
    BoxLayout::Refit(layout.get(), this);
}

// Pairs entries with the job's fields by Index: a match is updated in place, an entry without one
// is appended as a new field.
void CustomUserFieldEditorDialog::ApplyChanges()
{
    for (const auto& [number, list] : entries) {
        const std::shared_ptr<Job> job = FindJob(jobs, number);
        if (!job)
            continue;
        for (const Entry& entry : list) {
            auto field = std::find_if(job->UserFields.begin(), job->UserFields.end(), [&](const UserField& f) {
                return f.Index == entry.index;
            });
            if (field != job->UserFields.end()) {
                // Locked: written back unchanged.
                if (entry.locked)
                    continue;
                field->Name = entry.name->Text();
                field->Value = entry.value ? entry.value->Text()
                    : entry.combo          ? entry.combo->CurrentText()
                                           : entry.multi->Text();
                continue;
            }
            UserField added;
            added.Index = entry.index;
            added.Name = entry.name->Text();
            added.MaxLength = kAddedMaxLength;
            added.ShowInEditor = true;
            added.EntityId = -1;
            added.IsTextField = false;
            // AddField makes only text lines, so the combo branches serve a choice field that has
            // left the job's list since the dialog was built; its options are recovered from the
            // control.
            if (entry.value) {
                added.IsTextField = true;
                added.Value = entry.value->Text();
            } else if (entry.combo) {
                added.Value = entry.combo->CurrentText();
                for (int i = 0; i < entry.combo->Count(); ++i)
                    added.PromptOptions.push_back(entry.combo->ItemText(i));
            } else if (entry.multi) {
                added.IsMultiSelect = true;
                added.Value = entry.multi->Text();
                for (int i = 0; i < entry.multi->Count(); ++i)
                    added.PromptOptions.push_back(entry.multi->ItemText(i));
            }
            job->UserFields.push_back(added);
        }
    }
}

void CustomUserFieldEditorDialog::handleEvent(Tk::Event& event)
{
    Dialog::handleEvent(event);
    if (event.what != Tk::evCommand)
        return;
    // An Add button's command is split into pendingJob and the plain cmAddCustomField, so 143
    // becomes job 3 and the switch needs one case. A cmAddCustomField that arrives as such means
    // job 0.
    if (event.command >= kFirstAddCommand && event.command <= kLastAddCommand) {
        pendingJob = event.command - cmAddCustomFieldBase;
        event.command = cmAddCustomField;
    } else if (event.command == cmAddCustomField) {
        pendingJob = 0;
    }
    switch (event.command) {
    case Tk::cmOK:
        ApplyChanges();
        endModal(Tk::cmOK);
        break;
    case Tk::cmCancel:
        endModal(Tk::cmCancel);
        break;
    case cmAddCustomField:
        AddField(pendingJob);
        break;
    default:
        return;
    }
    clearEvent(event);
}

} // namespace Tui
