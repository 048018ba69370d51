/*
 * Builds a form with one row for each user field of a request and writes the answers back into
 * that shared request. The constructor creates the controls and files them in entries under the
 * field's Index; on OK, Validate walks entries, reads each control through ValueOf and stores the
 * value in the field of the same Index. The error line above the rows carries the reason for a
 * refusal until the next command arrives.
 */
#include "Tui/CondensedUserInputDialog.h"

#include "Tui/ComboBox.h"
#include "Tui/HBoxLayout.h"
#include "Tui/Label.h"
#include "Tui/LineEdit.h"
#include "Tui/MultipleSelectionComboBox.h"
#include "Tui/SlimButton.h"
#include "Tui/Toolkit/Desktop.h"
#include "Tui/Toolkit/Program.h"
#include "Tui/VBoxLayout.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTuiUserFields, "tui.userfields")

namespace Tui {

namespace {

constexpr int kComboWidth = 34;
constexpr int kMostOptionRows = 5;

using Common::DataStructs::UserField;

// Starts from 58 by 4 and grows with the fields. A text field with a name of 10 bytes and a
// MaxLength of 50 needs 10 + 50 + 14 = 74 columns and 3 rows; a choice with 8 options adds 5 + 3 =
// 8 rows, so the two together ask for 74 by 15.
Tk::Point FormSize(const std::vector<UserField>& fields)
{
    int width = 58;
    int height = 4;
    for (const UserField& field : fields) {
        if (field.IsTextField) {
            height += 3;
            width = std::max(width, static_cast<int>(field.Name.size()) + field.MaxLength + 14);
        } else {
            height += std::min(static_cast<int>(field.PromptOptions.size()), kMostOptionRows) + 3;
        }
    }
    // A form wider or higher than the screen is cut to it; its entry lines scroll.
    if (Tk::Program::application && Tk::Program::application->deskTop) {
        const Tk::Point desk = Tk::Program::application->deskTop->size;
        width = std::min(width, desk.x);
        height = std::min(height, desk.y);
    }
    return { width, height };
}

} // namespace

// The base class is initialised before the members, so FormSize still sees the request that input
// then takes over by move.
CondensedUserInputDialog::CondensedUserInputDialog(std::shared_ptr<Common::DataStructs::CondensedInput> given)
    : Dialog(Tk::Rect(Tk::Point { 0, 0 }, FormSize(given ? given->UserFields : std::vector<UserField> {})),
             tr("Update User Fields"))
    , input(std::move(given))
    , layout(std::make_unique<VBoxLayout>())
{
    // With no request the form works on an empty one, so the code below can use input unchecked.
    if (!input)
        input = std::make_shared<Common::DataStructs::CondensedInput>();
    // Entry lines never reach past the form's right edge; longer values scroll in them.
    const int widest = std::max(4, size.x - 6);
    errorLine = new Label(Tk::Rect(0, 0, 40, 1));
    layout->SetMargins(2, 1, 1, 1)->SetSpacing(0);
    layout->AddView(errorLine);
    for (const UserField& field : input->UserFields) {
        Entry entry;
        entry.required = field.Required;
        entry.isTextField = field.IsTextField;
        entry.isMultiSelect = field.IsMultiSelect;
        entry.pattern = field.ValidationPattern;
        Tk::View* control = nullptr;
        if (field.IsTextField) {
            const int maxLength = std::max(0, field.MaxLength);
            // The line gets its full length plus 3 unless the label leaves less room. On a form 74
            // wide, widest is 68 and a 10-byte name leaves 54, enough for the 53 that a MaxLength
            // of 50 wants; on one 60 wide only 40 are left.
            const int width = std::min(maxLength + 3, std::max(4, widest - static_cast<int>(field.Name.size()) - 4));
            entry.line = new LineEdit(Tk::Rect(0, 0, width, 1), maxLength);
            // The value "unset" stands for none, so the line stays empty.
            if (field.Value != "unset")
                entry.line->SetText(field.Value);
            control = entry.line;
        } else if (field.IsMultiSelect) {
            entry.multi = new MultipleSelectionComboBox(field.PromptOptions);
            entry.multi->SetMaximumWidth(kComboWidth);
            if (!field.DefaultValue.empty())
                entry.multi->SetSelectedText(field.DefaultValue);
            control = entry.multi;
        } else {
            entry.combo = new ComboBox(field.PromptOptions);
            entry.combo->SetMaximumWidth(kComboWidth);
            if (!field.DefaultValue.empty())
                entry.combo->SetCurrentText(field.DefaultValue);
            control = entry.combo;
        }
        const bool starred = field.Required || (!field.IsTextField && field.DefaultValue.empty());
        // Without options a ComboBox's text stays empty and Validate refuses it, so the log names
        // the field that blocks OK.
        if (field.Required && !field.IsTextField && field.PromptOptions.empty())
            qCWarning(lcTuiUserFields).noquote()
                << "The required user field" << QString::fromStdString(field.Name) << "has no option to choose";
        auto* row = new HBoxLayout();
        row->SetMargins(0, 1, 1, 1)->SetSpacing(2);
        row->AddView(new Label(QString::fromStdString(field.Name) + (starred ? QStringLiteral(" *") : QString())));
        row->AddView(control);
        layout->AddLayout(row);
        // A second field with the same index is shown, but only the first is checked and written.
        entries.emplace(field.Index, entry);
    }
    auto* last = new HBoxLayout();
    last->SetMargins(0, 0, 0, 0)->SetSpacing(12);
    last->AddView(new SlimButton(tr("OK"), Tk::cmOK, Tk::bfDefault));
    last->AddView(new Label(tr("* Denotes required fields")));
    layout->AddLayout(last);
    layout->SetGeometry(this, { 0, 0 });
}

CondensedUserInputDialog::~CondensedUserInputDialog() = default;

QString CondensedUserInputDialog::ErrorText() const
{
    return QString::fromStdString(errorLine->text);
}

std::string CondensedUserInputDialog::ValueOf(const Entry& entry) const
{
    if (entry.line)
        return entry.line->Text();
    if (entry.multi)
        return entry.multi->Text();
    return entry.combo ? entry.combo->CurrentText() : std::string();
}

// Checks fields in ascending Index order and stops at the first failure. Fields before it have
// then already been written to the request; the next OK writes them again.
bool CondensedUserInputDialog::Validate()
{
    for (const auto& [index, entry] : entries) {
        const std::string value = ValueOf(entry);
        if (entry.required && value.empty()) {
            errorLine->SetText(tr("All required fields need values"));
            errorLine->drawView();
            return false;
        }
        if (!entry.pattern.empty()) {
            // The field's pattern as given: a match anywhere counts.
            const QRegularExpression pattern(QString::fromStdString(entry.pattern));
            // A pattern that does not compile is logged and skipped, and the value is accepted.
            if (!pattern.isValid()) {
                qCWarning(lcTuiUserFields).noquote()
                    << "Ignoring invalid user field pattern:" << QString::fromStdString(entry.pattern);
            } else if (!pattern.match(QString::fromStdString(value)).hasMatch()) {
                errorLine->SetText(tr("Input doesn't match given criteria!"));
                errorLine->drawView();
                return false;
            }
        }
        // Stops at the first field with this Index, the same one whose controls emplace kept.
        for (UserField& field : input->UserFields)
            if (field.Index == index) {
                field.Value = value;
                break;
            }
    }
    return true;
}

void CondensedUserInputDialog::handleEvent(Tk::Event& event)
{
    Dialog::handleEvent(event);
    if (event.what != Tk::evCommand)
        return;
    // The old message goes before OK is handled; cleared afterwards, it would take Validate's new
    // message with it.
    if (!errorLine->text.empty()) {
        errorLine->SetText({});
        errorLine->drawView();
    }
    if (event.command == Tk::cmOK) {
        if (Validate())
            endModal(Tk::cmOK);
        clearEvent(event);
    }
}

} // namespace Tui
