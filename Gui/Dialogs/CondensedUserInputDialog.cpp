/*
 * Turns the fields of one shared record into prompt rows and writes the rows' values back into
 * that record, matched by Index. The OK button and the Escape key both go through
 * ValidateAndStore, which stores the rows and reports whether all of them count as answered. Only
 * a true result lets either of them go on to close the dialog.
 */
#include "Gui/Dialogs/CondensedUserInputDialog.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/UserFieldPrompt.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// All three conditions must hold: a required text field can still be typed into, so it does not
// count here.
bool IsUnanswerable(const Common::DataStructs::UserField& field)
{
    return field.Required && !field.IsTextField && field.PromptOptions.empty();
}

} // namespace

CondensedUserInputDialog::CondensedUserInputDialog(std::shared_ptr<Common::DataStructs::CondensedInput> fields,
                                                   QWidget* parent, int jobNumber)
    : ModalDialog(parent)
    , fields_(std::move(fields))
{
    Panel()->setMinimumWidth(600);
    // Zero counts as a job number: -1 gives the general heading, 0 gives the one for job 0.
    PanelLayout()->addWidget(Gui::Utils::CreateHeader(
        jobNumber < 0 ? tr("Enter Custom Field Information") : tr("Enter Information For Job %1").arg(jobNumber)));
    if (!fields_->Title.empty()) {
        PanelLayout()->addWidget(
            Gui::Utils::CreateSubHeader(tr("[%1]").arg(QString::fromStdString(fields_->Title)), false));
    }
    QVBoxLayout* column = Gui::Utils::CreateVBoxLayout();
    for (const Common::DataStructs::UserField& field : fields_->UserFields) {
        if (IsUnanswerable(field)) {
            qCWarning(lcGui).noquote() << "Required custom field" << QString::fromStdString(field.Name)
                                       << "offers no choices; it is taken as answered when empty";
        }
        auto* row = new UserFieldPrompt(field);
        column->addWidget(row);
        rows_ << row;
    }
    PanelLayout()->addLayout(column);
    if (!rows_.isEmpty()) {
        rows_.front()->FocusInput();
    }
    auto* note = new QLabel(tr("* Denotes required fields"));
    note->setObjectName("Small");
    note->setAlignment(Qt::AlignRight);
    PanelLayout()->addWidget(note);
    QPushButton* ok = Gui::Utils::CreatePushButton(tr("&OK"));
    connect(ok, &QPushButton::clicked, this, [this] {
        if (ValidateAndStore()) {
            accept();
        }
    });
    PanelLayout()->addWidget(ok, 0, Qt::AlignRight);
}

// Each row is stored whether or not it is valid, so the record holds finished answers only after a
// true result. With no rows the result is true.
bool CondensedUserInputDialog::ValidateAndStore()
{
    bool result = true;
    for (UserFieldPrompt* row : rows_) {
        // A required list without choices can never be answered and would hold the worker for ever.
        const bool valid = IsUnanswerable(row->GetUserField()) || row->Validate();
        auto& list = fields_->UserFields;
        const auto field = std::find_if(list.begin(), list.end(), [row](const Common::DataStructs::UserField& f) {
            return f.Index == row->GetIndex();
        });
        if (field != list.end()) {
            field->Value = row->GetValue().toStdString();
        }
        // The row was validated above, outside this expression, so an earlier failure does not
        // keep later rows from being checked.
        result = result && valid;
    }
    return result;
}

void CondensedUserInputDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !ValidateAndStore()) {
        event->ignore();
        return;
    }
    ModalDialog::keyPressEvent(event);
}
