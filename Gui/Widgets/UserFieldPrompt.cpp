/*
 * Builds the input that suits a custom field, reads its value back and validates it. The public
 * constructor makes the whole widget; the EditorRow one makes just the error row and leaves
 * editor_ null for the derived class to set. GetValue finds the kind of input by casting editor_,
 * so Validate works the same for all three kinds. Errors pass through ShowError and ClearError,
 * which keep the message, the row's visibility and the editor's "error" property in step.
 */
#include "Gui/Widgets/UserFieldPrompt.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/MultiSelectComboBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Marks a field without a stored value. It differs from an empty string, which counts as a stored
// value and so keeps the default from being applied.
constexpr const char* Unset = "unset";

QStringList PromptChoices(const Common::DataStructs::UserField& field)
{
    QStringList choices;
    for (const std::string& choice : field.PromptOptions) {
        choices << QString::fromStdString(choice);
    }
    return choices;
}

} // namespace

UserFieldPrompt::UserFieldPrompt(const Common::DataStructs::UserField& field, QWidget* parent)
    : QWidget(parent)
    , field_(field)
{
    setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* layout = Gui::Utils::CreateVBoxLayout(this);
    layout->setSpacing(0);
    QHBoxLayout* row = Gui::Utils::CreateHBoxLayout();
    layout->addLayout(row);

    const QString name = tr("%1:").arg(QString::fromStdString(field_.Name));
    row->addWidget(new QLabel(field_.Required ? QStringLiteral("* ") + name : name, this));

    const QString value = QString::fromStdString(field_.Value);
    const bool unset = field_.Value == Unset;
    const QString hint = QString::fromStdString(field_.PatternHint);
    if (field_.IsTextField) {
        auto* edit = new QLineEdit(this);
        // The limit also applies to text set by code, so a longer stored value is cut to
        // MaxLength.
        edit->setMaxLength(field_.MaxLength);
        if (!unset) {
            edit->setText(value);
        }
        edit->setToolTip(ToolTipFor(field_));
        editor_ = edit;
    } else if (field_.IsMultiSelect) {
        auto* box = new MultiSelectComboBox(this);
        box->SetEmptyText(tr("-- No Selection --"));
        box->AddItems(PromptChoices(field_));
        if (!unset) {
            // A stored value wins; the default is used just for an unset field that has one.
            box->setCurrentText(value);
        } else if (!field_.DefaultValue.empty()) {
            box->setCurrentText(QString::fromStdString(field_.DefaultValue));
        }
        if (!hint.isEmpty()) {
            box->setToolTip(hint);
        }
        editor_ = box;
    } else {
        QComboBox* box = Gui::Utils::CreateComboBox(tr("-- No Selection --"), this);
        box->addItems(PromptChoices(field_));
        // Adding items to an empty combo box can select the first one, which would look like an
        // answer. With -1 the box stays unselected unless the stored or default text below matches
        // an item.
        box->setCurrentIndex(-1);
        if (!unset) {
            box->setCurrentText(value);
        } else if (!field_.DefaultValue.empty()) {
            box->setCurrentText(QString::fromStdString(field_.DefaultValue));
        }
        if (!hint.isEmpty()) {
            box->setToolTip(hint);
        }
        editor_ = box;
    }
    row->addWidget(editor_);

    BuildErrorRow();
    layout->addWidget(errorRow_);
}

UserFieldPrompt::UserFieldPrompt(const Common::DataStructs::UserField& field, EditorRow, QWidget* parent)
    : QWidget(parent)
    , field_(field)
{
    // editor_ stays null here. The derived constructor must assign it before Validate, ShowError
    // or ClearError run, as those use it without a check.
    BuildErrorRow();
}

QString UserFieldPrompt::ToolTipFor(const Common::DataStructs::UserField& field)
{
    if (!field.PatternHint.empty()) {
        return tr("%1 (%2 characters maximum)").arg(QString::fromStdString(field.PatternHint)).arg(field.MaxLength);
    }
    return tr("%1 characters maximum").arg(field.MaxLength);
}

void UserFieldPrompt::BuildErrorRow()
{
    errorRow_ = new QWidget(this);
    QHBoxLayout* row = Gui::Utils::CreateHBoxLayout(errorRow_);
    errorLabel_ = new QLabel(errorRow_);
    // The label keeps its error style for good; showing and hiding the row is what makes the error
    // come and go.
    Gui::Utils::SetStyleProperty(errorLabel_, "error", true);
    row->addWidget(errorLabel_);
    row->addStretch();
    errorRow_->hide();
}

QString UserFieldPrompt::GetValue() const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor_)) {
        return edit->text();
    }
    // Tested before QComboBox, so that a multi-select box is read through GetText whatever class
    // it derives from.
    if (auto* multi = qobject_cast<MultiSelectComboBox*>(editor_)) {
        return multi->GetText();
    }
    if (auto* box = qobject_cast<QComboBox*>(editor_)) {
        // No selection reads as an empty string, which is what the required check in Validate
        // looks for.
        return box->currentIndex() < 0 ? QString() : box->currentText();
    }
    return {};
}

void UserFieldPrompt::ShowError(const QString& message)
{
    errorLabel_->setText(message);
    errorRow_->show();
    Gui::Utils::SetStyleProperty(editor_, "error", true);
}

void UserFieldPrompt::ClearError()
{
    errorLabel_->clear();
    errorRow_->hide();
    Gui::Utils::SetStyleProperty(editor_, "error", false);
}

bool UserFieldPrompt::Validate()
{
    // Starts from a clean state, so a message from an earlier attempt does not outlive a corrected
    // value.
    ClearError();
    const QString value = GetValue();
    if (field_.Required && value.isEmpty()) {
        ShowError(tr("This field is required and cannot be empty!"));
        return false;
    }
    // An empty optional value is tested as well: "[0-9]+" rejects it, "[0-9]*" accepts it.
    if (!field_.ValidationPattern.empty()) {
        // The operator's pattern as given: a match anywhere counts.
        const QRegularExpression pattern(QString::fromStdString(field_.ValidationPattern));
        if (pattern.isValid()) {
            // Without anchors "[0-9]{3}" accepts "ab1234"; a pattern meant for the whole value
            // needs ^ and $.
            if (!pattern.match(value).hasMatch()) {
                ShowError(tr("Input doesn't match given criteria!"));
                return false;
            }
        } else {
            // A pattern that does not compile is logged and skipped, so the value passes on the
            // required check alone.
            qCWarning(lcGui).noquote() << "Ignoring invalid user field regex pattern:"
                                       << QString::fromStdString(field_.ValidationPattern);
        }
    }
    return true;
}

void UserFieldPrompt::FocusInput()
{
    if (editor_) {
        editor_->setFocus();
    }
}
