/*
 * Shows the editable fields of several jobs as one grid of rows per job and copies names and
 * values back when the user saves. Rows and grids are kept in maps keyed by job number, and the
 * job is looked up again by that number whenever it is needed. Added fields live only as rows
 * until Save, which first validates every row and then matches rows to fields by Index.
 */
#include "Gui/Dialogs/CustomFieldEditorDialog.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/ScrollArea.h"
#include "Gui/Widgets/UserFieldEditorPrompt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

using Common::DataStructs::Job;
using Common::DataStructs::UserField;

namespace {

// Null entries are skipped and the first match wins. The pointer is borrowed from the shared_ptr
// in the list, and null means that no job has this number.
Job* FindJob(const std::vector<std::shared_ptr<Job>>& jobs, int number)
{
    const auto it = std::find_if(jobs.begin(), jobs.end(), [number](const std::shared_ptr<Job>& job) {
        return job && job->Number == number;
    });
    return it == jobs.end() ? nullptr : it->get();
}

} // namespace

CustomFieldEditorDialog::CustomFieldEditorDialog(std::vector<std::shared_ptr<Job>> jobs, int columns, bool allowAdd,
                                                 QWidget* parent)
    : ModalDialog(parent)
    , columns_(columns)
    , jobs_(std::move(jobs))
{
    Panel()->setMinimumSize(600, 450);
    Panel()->setMaximumSize(900, 650);
    // The flag follows the requested value, not the result: a negative request clears it even if
    // the width leaves room for one column only.
    if (columns > 1 || columns < 0) {
        oneColumn_ = false;
    }
    if (columns < 0) {
        // With the minimum width of 600 this is (600 - 80) / 240 = 2 in whole numbers. The lower
        // bound of 1 keeps Place from dividing by zero if the panel is made narrower.
        columns_ = std::max(1, (Panel()->minimumWidth() - 80) / 240);
    } else if (columns == 0) {
        // No caller means 0; read as one column instead of dividing by it.
        columns_ = 1;
    }
    AddHeader(tr("Edit Custom User Fields:"));

    auto* content = new QWidget;
    content->setContentsMargins(10, 0, 10, 0);
    QVBoxLayout* contentLayout = Gui::Utils::CreateVBoxLayout(content);
    for (const std::shared_ptr<Job>& job : jobs_) {
        if (!job) {
            continue;
        }
        const int number = job->Number;
        auto* group = new QVBoxLayout;
        group->setSpacing(20);
        QHBoxLayout* title = Gui::Utils::CreateHBoxLayout();
        QString text = number < 1 ? tr("Current Custom Fields") : tr("Job %1 Custom Fields").arg(number);
        if (!job->Name.empty()) {
            text += tr(" [%1]").arg(QString::fromStdString(job->Name));
        }
        title->addWidget(Gui::Utils::CreateSubHeader(text, false));
        title->addSpacing(5);
        if (allowAdd) {
            auto* add = new IconButton("icon-plus.svg", false);
            add->setIconSize(QSize(32, 32));
            add->setToolTip(tr("Add another custom user field to this group"));
            // The button keeps the number rather than a pointer to the job, and AddField finds the
            // job when clicked.
            connect(add, &QPushButton::clicked, this, [this, number] {
                AddField(number);
            });
            title->addWidget(add);
        }
        title->addStretch();

        auto* grid = new QGridLayout;
        grid->setContentsMargins(10, 0, 0, 0);
        grid->setSpacing(10);
        grids_[number] = grid;
        // Creates an empty list for the job, so that a group without visible fields has its entry
        // too.
        rows_[number];
        for (const UserField& field : job->UserFields) {
            // Fields not meant for the editor get no row, so Save leaves them as they are.
            if (field.ShowInEditor) {
                Place(number, new UserFieldEditorPrompt(field, oneColumn_, this));
            }
        }
        group->addLayout(title);
        group->addLayout(grid);
        contentLayout->addLayout(group);
    }
    contentLayout->addStretch();
    PanelLayout()->addWidget(Gui::Utils::CreateScrollArea(content, true));

    // The map is sorted, so this is the group with the lowest job number, whatever the order of
    // the jobs passed in. If that group has no rows, no field is focused here.
    if (!rows_.empty() && !rows_.begin()->second.isEmpty()) {
        rows_.begin()->second.front()->FocusInput();
    }
    auto* note = new QLabel(tr("* Denotes required fields"));
    note->setObjectName("Small");
    note->setAlignment(Qt::AlignRight);
    PanelLayout()->addWidget(note);

    QHBoxLayout* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->addStretch();
    QPushButton* save = Gui::Utils::CreatePushButton(tr("&Save"));
    connect(save, &QPushButton::clicked, this, &CustomFieldEditorDialog::Save);
    QPushButton* cancel = Gui::Utils::CreateSecondaryButton(tr("&Cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (ValidateAll()) {
            reject();
        }
    });
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    PanelLayout()->addLayout(buttons);
}

// Fills the grid from left to right, then downwards: with two columns the fifth row widget has k =
// 4 and lands in grid row 2, column 0. The job's grid must already be registered, as at() throws
// otherwise, and columns_ must be at least 1.
void CustomFieldEditorDialog::Place(int jobNumber, UserFieldEditorPrompt* row)
{
    QList<UserFieldEditorPrompt*>& rows = rows_[jobNumber];
    const int k = static_cast<int>(rows.size());
    grids_.at(jobNumber)->addWidget(row, k / columns_, k % columns_);
    rows << row;
}

void CustomFieldEditorDialog::AddField(int jobNumber)
{
    const Job* job = FindJob(jobs_, jobNumber);
    if (!job || grids_.find(jobNumber) == grids_.end()) {
        return;
    }
    // Both sources are needed: hidden fields exist only in the job, and fields added since the
    // last save only as rows. With 1 and 2 in the job and 3 added but unsaved, the new field gets
    // 4. A repeated index would make Save write two rows into one field.
    std::set<int> used;
    for (const UserField& field : job->UserFields) {
        used.insert(field.Index);
    }
    for (const UserFieldEditorPrompt* row : rows_[jobNumber]) {
        used.insert(row->GetIndex());
    }
    int index = 1;
    while (used.count(index)) {
        ++index;
    }
    UserField field;
    field.Index = index;
    field.IsTextField = true;
    field.ShowInEditor = true;
    field.MaxLength = 60;
    field.EntityId = -1;
    auto* row = new UserFieldEditorPrompt(field, oneColumn_, this);
    Place(jobNumber, row);
    row->show();
}

bool CustomFieldEditorDialog::ValidateAll()
{
    bool valid = true;
    for (auto& [number, rows] : rows_) {
        for (UserFieldEditorPrompt* row : rows) {
            // Validate() has to stand first; the other way round, && would skip the remaining rows
            // after the first failure.
            valid = row->Validate() && valid;
        }
    }
    return valid;
}

void CustomFieldEditorDialog::Save()
{
    // All groups are checked before the first write, so a refused save leaves every job unchanged.
    if (!ValidateAll()) {
        return;
    }
    for (auto& [number, rows] : rows_) {
        Job* job = FindJob(jobs_, number);
        if (!job) {
            continue;
        }
        for (UserFieldEditorPrompt* row : rows) {
            auto& fields = job->UserFields;
            const auto field = std::find_if(fields.begin(), fields.end(), [row](const UserField& f) {
                return f.Index == row->GetIndex();
            });
            // Only name and value are written to an existing field; its other members stay as they
            // were.
            if (field != fields.end()) {
                field->Name = row->GetName().toStdString();
                field->Value = row->GetValue().toStdString();
            } else {
                // A field the job lacks starts from the row's own record, which supplies the index
                // and the other members. The search is repeated for each row, so no iterator is
                // used after push_back may have invalidated it.
                UserField added = row->GetUserField();
                added.Name = row->GetName().toStdString();
                added.Value = row->GetValue().toStdString();
                fields.push_back(added);
            }
        }
    }
    accept();
}
