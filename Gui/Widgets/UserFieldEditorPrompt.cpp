/*
 * Adds an editable name to the base prompt's value input and arranges both either in one row or as
 * a small form. It uses the base constructor that creates just the error row, so this constructor
 * has to build editor_ itself and place errorRow_ in its own layout. Validation runs the base's
 * value checks first and the name check after them, sharing one error line.
 */
#include "Gui/Widgets/UserFieldEditorPrompt.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/MultiSelectComboBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

UserFieldEditorPrompt::UserFieldEditorPrompt(const Common::DataStructs::UserField& field, bool singleRow,
                                             QWidget* parent)
    : UserFieldPrompt(field, EditorRow {}, parent)
{
    const QString nameText = field_.Required ? tr("* Name:") : tr("Name:");
    name_ = new QLineEdit(QString::fromStdString(field_.Name), this);
    name_->setMinimumWidth(175);

    QStringList choices;
    for (const std::string& choice : field_.PromptOptions) {
        choices << QString::fromStdString(choice);
    }
    const QString value = QString::fromStdString(field_.Value);
    if (field_.IsTextField) {
        auto* edit = new QLineEdit(this);
        // The marker text "unset" stands for no value and must not appear as if it had been typed.
        if (field_.Value != "unset") {
            edit->setText(value);
        }
        edit->setToolTip(ToolTipFor(field_));
        editor_ = edit;
    } else if (field_.IsMultiSelect) {
        auto* box = new MultiSelectComboBox(this);
        box->AddItems(choices);
        box->SetEmptyText(tr("-- No Selection --"));
        if (!value.isEmpty()) {
            box->setCurrentText(value);
        }
        editor_ = box;
    } else {
        QComboBox* box = Gui::Utils::CreateComboBox({}, this);
        box->addItems(choices);
        box->setPlaceholderText(tr("-- No Selection --"));
        // indexOf gives -1 for a value that is not among the choices, which also shows the
        // placeholder. With choices A, B, C the value "B" selects index 1.
        box->setCurrentIndex(value.isEmpty() ? -1 : static_cast<int>(choices.indexOf(value)));
        editor_ = box;
    }
    editor_->setMinimumWidth(175);

    if (singleRow) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        row->addWidget(new QLabel(nameText, this));
        row->addWidget(name_);
        row->addSpacing(20);
        row->addWidget(new QLabel(tr("Value:"), this));
        row->addWidget(editor_);
        row->addWidget(errorRow_);
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* form = new QFormLayout();
        form->setContentsMargins(0, 0, 0, 0);
        form->setHorizontalSpacing(5);
        form->addRow(nameText, name_);
        form->addRow(tr("Value:"), editor_);
        column->addLayout(form);
        column->addWidget(errorRow_);
    }

    // Comes after the editors are built, because the locked message replaces the tool tip set on
    // the value editor above.
    if (field_.Locked) {
        const QString locked = tr("This field is currently locked and cannot be edited!");
        for (QWidget* widget : { static_cast<QWidget*>(name_), editor_ }) {
            widget->setEnabled(false);
            widget->setToolTip(locked);
        }
    }
}

QString UserFieldEditorPrompt::GetName() const
{
    return name_->text();
}

bool UserFieldEditorPrompt::Validate()
{
    // The base's ClearError resets the mark on the value editor alone, so the name's mark is reset
    // here, before any return. Otherwise a corrected name would stay marked when the value check
    // fails.
    Gui::Utils::SetStyleProperty(name_, "error", false);
    if (!UserFieldPrompt::Validate()) {
        return false;
    }
    if (name_->text().isEmpty()) {
        // Filled in by hand because ShowError would mark the value editor instead of the name. The
        // next Validate clears this text again through the base.
        errorLabel_->setText(tr("This field must have a name!"));
        errorRow_->show();
        Gui::Utils::SetStyleProperty(name_, "error", true);
        return false;
    }
    return true;
}

void UserFieldEditorPrompt::FocusInput()
{
    name_->setFocus();
}
