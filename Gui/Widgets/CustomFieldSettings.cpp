/*
 * Shows the custom fields as table rows with live widgets and writes them back as options. rows_
 * maps a field's number to its record of widget pointers and state, and the number in the Id
 * column ties the record to its table row, because rows shift. For list types the value cell holds
 * either a text editor, where a trailing "~" marks a default choice, or a preview box; editorShown
 * tells which, and choicesText keeps the text meanwhile. Load rebuilds all rows, the slots change
 * single rows, and Save closes open previews before it reads the editors.
 */
#include "Gui/Widgets/CustomFieldSettings.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/CustomHeader.h"
#include "Gui/Widgets/MultiSelectComboBox.h"
#include "common/Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStringListModel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order is the column order on screen. The header labels and the widths in the constructor
// follow it, and ColumnCount has to stay last so that it equals the number of columns.
enum FieldTableColumn {
    Id,
    FieldName,
    Type,
    Values,
    Preview,
    Required,
    PerDevice,
    Show,
    Pattern,
    Hint,
    Delete,
    ColumnCount
};

constexpr int ErrorMilliseconds = 10000;

// A choice trimmed, with any space before its trailing "~" removed.
QString NormaliseChoice(const QString& choice)
{
    // For example " red  ~ " becomes "red~", so the marker stands directly behind the name and one
    // chopped(1) removes it.
    const QString trimmed = choice.trimmed();
    if (trimmed.endsWith(QLatin1Char('~'))) {
        return trimmed.chopped(1).trimmed() + QLatin1Char('~');
    }
    return trimmed;
}

QStringList NormalisedChoices(const QString& text)
{
    QStringList choices;
    for (const QString& choice : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        choices << NormaliseChoice(choice);
    }
    return choices;
}

// The choices without their markers, and the marked ones.
void SplitDefaults(const QStringList& marked, QStringList& choices, QStringList& defaults)
{
    // The input "a", "b~", "c" gives the choices a, b, c and the default b. Both lists are
    // appended to, so callers pass them in empty.
    for (const QString& choice : marked) {
        if (choice.endsWith(QLatin1Char('~'))) {
            defaults << choice.chopped(1);
            choices << choice.chopped(1);
        } else {
            choices << choice;
        }
    }
}

// A cell widget is stretched over its whole cell; the holder takes that stretch while its layout
// places the content. The content becomes the holder's child and is destroyed with it.
QWidget* Holder(QWidget* content, Qt::Alignment alignment)
{
    auto* holder = new QWidget;
    auto* box = new QHBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setAlignment(alignment);
    box->addWidget(content);
    return holder;
}

QPushButton* SmallIconButton(const QPixmap& pixmap, const QString& toolTip)
{
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("ReverseIconCircleSmall"));
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(22, 22);
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Invisible Tab stop. One before and one after the table give UpdateTabOrder fixed ends to chain
// the row widgets between, even when the table has no rows.
QWidget* FocusGuard()
{
    auto* guard = new QWidget;
    guard->setFixedSize(0, 0);
    guard->setFocusPolicy(Qt::TabFocus);
    return guard;
}

} // namespace

CustomFieldSettings::CustomFieldSettings(QWidget* parent)
    : SettingsWidget(parent)
    , deletePixmap_(Gui::Utils::GetPixmap(QStringLiteral("icon-delete.svg"), QSize(16, 16)))
    , previewPixmap_(Gui::Utils::GetPixmap(QStringLiteral("icon-preview.svg"), QSize(16, 16)))
    , editPixmap_(Gui::Utils::GetPixmap(QStringLiteral("icon-edit.svg"), QSize(12, 12)))
{
    auto* layout = Gui::Utils::CreateVBoxLayout(this);
    auto* intro = new QLabel(tr("Below you can create up to 10 custom fields (<i>Ctrl + A</i>). Give each field a "
                                "name, a default value (optional), and set/enable/disable various properties to "
                                "influence the field's behavior when prompted for."));
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::RichText);
    layout->addWidget(intro);
    error_ = new QLabel;
    error_->setWordWrap(true);
    Gui::Utils::SetStyleProperty(error_, "error", true);
    error_->hide();
    layout->addWidget(error_);
    leadingGuard_ = FocusGuard();
    layout->addWidget(leadingGuard_);

    table_ = new QTableWidget(0, ColumnCount);
    table_->setObjectName(QStringLiteral("CustomFieldsTable"));
    table_->setFixedWidth(862);
    table_->setMinimumHeight(400);
    // Tab then follows the focus chain that UpdateTabOrder builds, where the table would otherwise
    // use it to move between cells.
    table_->setTabKeyNavigation(false);
    table_->setShowGrid(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(36);
    header_ = new CustomHeader(Qt::Horizontal, table_);
    table_->setHorizontalHeader(header_);
    header_->setFixedHeight(40);
    header_->setSortIndicatorShown(false);
    header_->setSectionResizeMode(QHeaderView::Fixed);
    table_->setHorizontalHeaderLabels({ tr("ID"), tr("Field name"), tr("Type"), tr("Value(s)"), tr("Preview"),
                                        tr("Required"), tr("Per\nDevice"), tr("Show"), tr("Pattern"), tr("Hint"),
                                        QString() });
    // The widths add up to 850 of the table's 862 pixels. The horizontal scroll bar is off, so a
    // larger sum would push the last columns out of view.
    const int widths[ColumnCount] = { 20, 110, 105, 140, 50, 50, 50, 50, 105, 120, 50 };
    for (int column = 0; column < ColumnCount; ++column) {
        table_->setColumnWidth(column, widths[column]);
    }
    layout->addWidget(table_);
    trailingGuard_ = FocusGuard();
    layout->addWidget(trailingGuard_);
    layout->addStretch();

    auto* add = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
    connect(add, &QShortcut::activated, this, &CustomFieldSettings::OnAddField);
    connect(header_, &CustomHeader::AddFieldClicked, this, &CustomFieldSettings::OnAddField);
    connect(this, &CustomFieldSettings::ResetError, this, &CustomFieldSettings::OnResetError);
}

// The result is a line edit or a preview box, depending on the row's state. Toggling the preview
// replaces the widget, so the pointer is not one to keep.
QWidget* CustomFieldSettings::ValueWidget(int fieldIndex) const
{
    const auto it = rows_.find(fieldIndex);
    return it == rows_.end() ? nullptr : it->value;
}

// With multiple set, any choice may carry the marker, as in "a~,b~". Otherwise at most one may:
// the first half of the pattern wants exactly one marked choice, as in "a,b~,c", and the second
// half wants none. Both refuse "a,,b".
void CustomFieldSettings::SetChoicesValidator(QLineEdit* editor, bool multiple)
{
    static const QString multiplePattern = QStringLiteral(R"(^\s*[^,~]+~?\s*(?:,\s*[^,~]+~?\s*)*$)");
    static const QString singlePattern
        = QStringLiteral(R"(^(?:\s*[^,~]+\s*,)*\s*[^,~]+~\s*(?:,\s*[^,~]+\s*)*$|^\s*[^,~]+\s*(?:,\s*[^,~]+\s*)*$)");
    editor->setValidator(
        new QRegularExpressionValidator(QRegularExpression(multiple ? multiplePattern : singlePattern), editor));
}

QLineEdit* CustomFieldSettings::MakeValueEditor(int number)
{
    Q_UNUSED(number);
    auto* editor = new QLineEdit;
    editor->setMinimumWidth(100);
    editor->setFocusPolicy(Qt::TabFocus);
    connect(editor, &QLineEdit::textChanged, this, &SettingsWidget::SettingsModified);
    return editor;
}

// A field's number is not its table row: after field 1 is deleted, field 2 stands in row 0.
// Returns -1 for a number that is not in the table.
int CustomFieldSettings::TableRowOf(int number) const
{
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (QTableWidgetItem* item = table_->item(row, Id); item && item->text().toInt() == number) {
            return row;
        }
    }
    return -1;
}

// Creates the widgets of one record and stores them in it. The number and the two type flags must
// be right before the call, as they decide the position, the type entry and the validator; Load
// fills in texts and check marks afterwards.
void CustomFieldSettings::AddFieldRow(FieldRow& row)
{
    const int number = row.number;
    // Numbers start at 1. With fields 1 and 3 present, field 2 gets min(2, 1) = row 1, between
    // them; a number beyond the end is appended.
    const int tableRow = std::min(table_->rowCount(), number - 1);
    table_->insertRow(tableRow);
    auto* id = new QTableWidgetItem(QString::number(number));
    id->setTextAlignment(Qt::AlignCenter);
    table_->setItem(tableRow, Id, id);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    row.name = new QLineEdit;
    row.name->setMinimumWidth(100);
    row.name->setFocusPolicy(Qt::TabFocus);
    connect(row.name, &QLineEdit::textChanged, this, &SettingsWidget::SettingsModified);
    table_->setCellWidget(tableRow, FieldName, Holder(row.name, left));

    row.type = Gui::Utils::CreateComboBox();
    row.type->setMinimumWidth(100);
    // The item data is the type name that Save writes. The positions 0, 1 and 2 matter as well,
    // since OnFieldTypeChanged and Save compare them as numbers.
    row.type->addItem(tr("Textfield"), QStringLiteral("input"));
    row.type->setItemData(0, tr("Allow users to enter a value manually"), Qt::ToolTipRole);
    row.type->addItem(tr("Droplist"), QStringLiteral("dropdown"));
    row.type->setItemData(1, tr("Allow users to select a value from a pre-defined list of values"), Qt::ToolTipRole);
    row.type->addItem(tr("Multidroplist"), QStringLiteral("multidropdown"));
    row.type->setItemData(2, tr("Allow users to select multiple values from a pre-defined list of values"),
                          Qt::ToolTipRole);
    connect(row.type, &QComboBox::currentIndexChanged, this, &SettingsWidget::SettingsModified);
    table_->setCellWidget(tableRow, Type, Holder(row.type, left));

    QLineEdit* value = MakeValueEditor(number);
    row.value = value;
    if (row.textField) {
        row.type->setCurrentIndex(0);
    } else {
        row.type->setCurrentIndex(row.multipleSelection ? 2 : 1);
        value->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
        SetChoicesValidator(value, row.multipleSelection);
    }
    // Connected only after the type was selected above. OnFieldTypeChanged uses the preview button
    // and the pattern and hint editors, which do not exist yet at that point. The lambda keeps the
    // number, not the table row, because table rows move.
    connect(row.type, &QComboBox::currentIndexChanged, this, [this, number] {
        OnFieldTypeChanged(number);
    });
    table_->setCellWidget(tableRow, Values, Holder(value, left));

    row.preview = SmallIconButton(previewPixmap_, tr("Preview the Droplist/Multidroplist input field"));
    row.preview->setEnabled(!row.textField);
    connect(row.preview, &QPushButton::clicked, this, [this, number] {
        OnTogglePreviewEditField(number);
    });
    table_->setCellWidget(tableRow, Preview, Holder(row.preview, Qt::AlignCenter));

    const auto box = [this](const QString& toolTip, bool checked) {
        QCheckBox* check = Gui::Utils::CreateCheckBox(QString(), toolTip);
        check->setChecked(checked);
        connect(check, &QCheckBox::stateChanged, this, &SettingsWidget::SettingsModified);
        return check;
    };
    row.required = box(tr("Require input for this field when prompted"), true);
    row.perDevice = box(tr("Prompt for this field on a per-device basis"), false);
    row.show = box(tr("Show this field in any custom field editor dialog"), true);
    table_->setCellWidget(tableRow, Required, Holder(row.required, Qt::AlignCenter));
    table_->setCellWidget(tableRow, PerDevice, Holder(row.perDevice, Qt::AlignCenter));
    table_->setCellWidget(tableRow, Show, Holder(row.show, Qt::AlignCenter));

    row.pattern = new QLineEdit;
    row.pattern->setMinimumWidth(100);
    row.pattern->setFocusPolicy(Qt::TabFocus);
    row.hint = new QLineEdit;
    row.hint->setMinimumWidth(100);
    row.hint->setFocusPolicy(Qt::TabFocus);
    row.hint->setEnabled(false);
    QLineEdit* hint = row.hint;
    // Typing a pattern opens the hint, and clearing it closes the hint again. The lambda takes the
    // hint pointer by value, as it must not hold on to the row reference after this method
    // returns.
    connect(row.pattern, &QLineEdit::textChanged, this, [this, hint](const QString& text) {
        emit SettingsModified();
        hint->setEnabled(!text.isEmpty());
    });
    connect(row.hint, &QLineEdit::textChanged, this, &SettingsWidget::SettingsModified);
    table_->setCellWidget(tableRow, Pattern, Holder(row.pattern, left));
    table_->setCellWidget(tableRow, Hint, Holder(row.hint, left));

    row.remove = SmallIconButton(deletePixmap_, tr("Delete this field"));
    connect(row.remove, &QPushButton::clicked, this, [this, number] {
        OnDeleteField(number);
    });
    table_->setCellWidget(tableRow, Delete, Holder(row.remove, Qt::AlignCenter));
}

// Chains the widgets in column order, row after row, from one guard to the other. It has to run
// after each change to the rows or to a value cell, since setTabOrder links only the widgets that
// exist at that moment.
void CustomFieldSettings::UpdateTabOrder()
{
    QWidget* previous = leadingGuard_;
    for (int tableRow = 0; tableRow < table_->rowCount(); ++tableRow) {
        QTableWidgetItem* item = table_->item(tableRow, Id);
        const int number = item ? item->text().toInt() : 0;
        const auto it = rows_.find(number);
        if (number <= 0 || it == rows_.end()) {
            continue;
        }
        const FieldRow& row = *it;
        for (QWidget* widget : { static_cast<QWidget*>(row.name), static_cast<QWidget*>(row.type), row.value,
                                 static_cast<QWidget*>(row.preview), static_cast<QWidget*>(row.required),
                                 static_cast<QWidget*>(row.perDevice), static_cast<QWidget*>(row.show),
                                 static_cast<QWidget*>(row.pattern), static_cast<QWidget*>(row.hint),
                                 static_cast<QWidget*>(row.remove) }) {
            setTabOrder(previous, widget);
            previous = widget;
        }
    }
    setTabOrder(previous, trailingGuard_);
}

// A second error within the ten seconds reuses the timer, and start() begins the full interval
// anew, so the older error's timeout does not cut the newer text short.
void CustomFieldSettings::ShowError(const QString& text)
{
    error_->setText(text);
    error_->show();
    if (!errorTimer_) {
        errorTimer_ = new QTimer(this);
        errorTimer_->setSingleShot(true);
        errorTimer_->setInterval(ErrorMilliseconds);
        connect(errorTimer_, &QTimer::timeout, this, [this] {
            // The timer is in the middle of its own signal here, so it is deleted later, from the
            // event loop. The null pointer makes the next error create a new one.
            errorTimer_->deleteLater();
            errorTimer_ = nullptr;
            emit ResetError();
        });
    }
    errorTimer_->start();
}

void CustomFieldSettings::OnResetError()
{
    error_->clear();
    error_->hide();
}

// Listeners can receive SettingsModified while this runs, since AddFieldRow connects the widgets
// before they are filled. An owner that tracks changes has to reset its state after the call.
void CustomFieldSettings::Load(Options& options)
{
    // Removing the table rows destroys the cell widgets, so the records that point to them have to
    // go as well.
    table_->clearContents();
    table_->setRowCount(0);
    rows_.clear();
    const QString lockTip = tr("This field is locked and cannot be edited");
    for (const Common::DataStructs::UserField& field : options.GetUserFields()) {
        FieldRow& row = rows_[field.Index];
        row = FieldRow {};
        row.number = field.Index;
        row.textField = field.IsTextField;
        row.multipleSelection = field.IsMultiSelect;
        row.locked = field.Locked;
        AddFieldRow(row);
        row.name->setText(QString::fromStdString(field.Name));
        auto* value = static_cast<QLineEdit*>(row.value);
        if (field.IsTextField) {
            if (!field.Value.empty()) {
                value->setText(QString::fromStdString(field.Value));
            }
            row.hint->setEnabled(false);
            if (!field.ValidationPattern.empty()) {
                row.pattern->setText(QString::fromStdString(field.ValidationPattern));
            }
            if (!field.PatternHint.empty()) {
                row.hint->setText(QString::fromStdString(field.PatternHint));
                row.hint->setEnabled(true);
            }
        } else {
            row.pattern->setEnabled(false);
            row.hint->setEnabled(false);
            QStringList choices;
            for (const std::string& option : field.PromptOptions) {
                choices << QString::fromStdString(option);
            }
            const QString stored = QString::fromStdString(field.Value);
            // Without a list of options the stored value serves as the list, and then each choice
            // is found in selected and marked: "b,c" becomes "b~,c~". With the options a, b, c and
            // the value "b" the text is "a,b~,c".
            if (choices.isEmpty() && !stored.isEmpty()) {
                choices = stored.split(QLatin1Char(','), Qt::SkipEmptyParts);
            }
            const QStringList selected = stored.split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString& choice : choices) {
                if (selected.contains(choice)) {
                    choice += QLatin1Char('~');
                }
            }
            row.choicesText = choices.join(QLatin1Char(','));
            if (!row.choicesText.isEmpty()) {
                value->setText(row.choicesText);
            }
        }
        row.required->setChecked(field.Required);
        row.perDevice->setChecked(field.PerDevice);
        row.show->setChecked(field.ShowInEditor);
        // Done last, because setting a pattern text enables the hint through its signal and would
        // undo part of the lock.
        if (field.Locked) {
            for (QWidget* widget : { static_cast<QWidget*>(row.name), static_cast<QWidget*>(row.type), row.value,
                                     static_cast<QWidget*>(row.required), static_cast<QWidget*>(row.perDevice),
                                     static_cast<QWidget*>(row.show), static_cast<QWidget*>(row.pattern),
                                     static_cast<QWidget*>(row.hint) }) {
                widget->setEnabled(false);
                widget->setToolTip(lockTip);
            }
            row.remove->setEnabled(false);
        }
    }
    UpdateTabOrder();
}

void CustomFieldSettings::OnAddField()
{
    int n = 1;
    // Looks for the lowest free number and relies on the keys coming in ascending order. Keys 1, 2
    // and 4 give n = 3, and no keys give 1. Without a gap n ends one past the last key, which can
    // exceed the maximum. A key below 1 is taken over as n so that the check below refuses to add.
    for (const int k : rows_.keys()) {
        if (k < 1) {
            n = k;
            break;
        }
        if (k != n) {
            break;
        }
        ++n;
    }
    if (n < 1 || n > MaximumFields) {
        QString text = tr("Error encountered: Unable to add new field.");
        if (n > MaximumFields) {
            text += tr(" Maximum number of custom fields has been reached.");
        }
        ShowError(text);
        return;
    }
    // A new row by itself changes nothing that is saved, since Save treats a row without a name
    // like a missing one. Typing the name emits SettingsModified.
    FieldRow& row = rows_[n];
    row.number = n;
    AddFieldRow(row);
    UpdateTabOrder();
    row.name->setFocus(Qt::OtherFocusReason);
}

void CustomFieldSettings::OnDeleteField(int fieldIndex)
{
    const int tableRow = TableRowOf(fieldIndex);
    if (tableRow < 0) {
        return;
    }
    if (rows_.value(fieldIndex).locked) {
        ShowError(tr("Error encountered: This field is locked and cannot be deleted."));
        return;
    }
    // The other fields keep their numbers, and the next OnAddField can fill the gap.
    table_->removeRow(tableRow);
    rows_.remove(fieldIndex);
    UpdateTabOrder();
    emit SettingsModified();
}

void CustomFieldSettings::OnFieldTypeChanged(int fieldIndex)
{
    auto it = rows_.find(fieldIndex);
    if (it == rows_.end()) {
        return;
    }
    // The preview must be closed while textField still has its old value, because the toggle
    // refuses to act on a text field. The value cell would otherwise stay a combo box, and Save
    // casts it to a line edit.
    if (!it->editorShown) {
        OnTogglePreviewEditField(fieldIndex);
        it = rows_.find(fieldIndex);
    }
    FieldRow& row = *it;
    const int index = row.type->currentIndex();
    if (index == 1 || index == 2) {
        row.preview->setEnabled(true);
        row.textField = false;
        row.multipleSelection = index == 2;
        row.pattern->setEnabled(false);
        row.hint->setEnabled(false);
    } else {
        row.preview->setEnabled(false);
        row.textField = true;
        row.multipleSelection = false;
        row.pattern->setEnabled(true);
        // The pattern text outlives a switch to a list type and back, so the hint follows whether
        // one is there.
        if (!row.pattern->text().isEmpty()) {
            row.hint->setEnabled(true);
        }
    }
}

void CustomFieldSettings::OnTogglePreviewEditField(int fieldIndex)
{
    const auto it = rows_.find(fieldIndex);
    const int tableRow = TableRowOf(fieldIndex);
    if (it == rows_.end() || tableRow < 0 || it->textField) {
        return;
    }
    FieldRow& row = *it;
    QWidget* replacement = nullptr;
    if (row.editorShown) {
        row.preview->setIcon(QIcon(editPixmap_));
        row.preview->setToolTip(tr("Edit the available choices for this Droplist/Multidroplist input field.\nChoices "
                                   "suffixed with the '~' character will be default selected when\na value selection "
                                   "for this field is prompted."));
        // choicesText is what the editor gets back later. A pick made in the preview box is not
        // read, so it is lost when the preview closes.
        const QStringList marked = NormalisedChoices(static_cast<QLineEdit*>(row.value)->text());
        row.choicesText = marked.join(QLatin1Char(','));
        QStringList choices;
        QStringList defaults;
        SplitDefaults(marked, choices, defaults);
        // A multiple selection shows all defaults, joined as "b,c"; a single one takes the first.
        // From "a, b ~" the single box gets a and b with b selected; with no default it gets index
        // -1.
        const QString current = defaults.isEmpty() ? QString()
            : row.multipleSelection                ? defaults.join(QLatin1Char(','))
                                                   : defaults.first();
        if (row.multipleSelection) {
            auto* combo = new MultiSelectComboBox;
            combo->SetEmptyText(tr("-- No Selection --"));
            combo->AddItems(choices);
            if (!current.isEmpty()) {
                combo->setCurrentText(current);
            }
            replacement = combo;
        } else {
            QComboBox* combo = Gui::Utils::CreateComboBox(tr("-- No Selection --"));
            combo->setModel(new QStringListModel(choices, combo));
            combo->setCurrentIndex(current.isEmpty() ? -1 : combo->findText(current));
            replacement = combo;
        }
    } else {
        row.preview->setIcon(QIcon(previewPixmap_));
        row.preview->setToolTip(tr("Preview the Droplist/Multidroplist input field"));
        QLineEdit* editor = MakeValueEditor(fieldIndex);
        editor->setText(row.choicesText);
        SetChoicesValidator(editor, row.multipleSelection);
        replacement = editor;
    }
    replacement->setMinimumWidth(100);
    replacement->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    QWidget* old = table_->cellWidget(tableRow, Values);
    if (!old) {
        replacement->deleteLater();
        return;
    }
    // The old holder goes after its cell is taken over; emptying it first keeps its
    // widget from outliving the row's pointer.
    Gui::Utils::ClearLayout(old->layout());
    table_->removeCellWidget(tableRow, Values);
    table_->setCellWidget(tableRow, Values, Holder(replacement, Qt::AlignLeft | Qt::AlignVCenter));
    // Has to be set before UpdateTabOrder, which would otherwise chain the widget that was just
    // removed.
    row.value = replacement;
    UpdateTabOrder();
    row.preview->setFocus(Qt::OtherFocusReason);
    row.editorShown = !row.editorShown;
}

void CustomFieldSettings::Save(Options& options)
{
    // Visits each possible number, not only the existing rows, so that the options of deleted
    // fields are cleared too.
    for (int n = 1; n <= MaximumFields; ++n) {
        auto it = rows_.find(n);
        if (it == rows_.end()) {
            options.ClearUserFieldOptions(n);
            continue;
        }
        bool previewClosed = false;
        const int typeIndex = it->type->currentIndex();
        // Brings the editor back so that its text can be read below. This and the setText further
        // down can emit SettingsModified in the middle of saving. A text field needs no such step,
        // as OnFieldTypeChanged has already closed its preview.
        if ((typeIndex == 1 || typeIndex == 2) && !it->editorShown) {
            OnTogglePreviewEditField(n);
            previewClosed = true;
            it = rows_.find(n);
        }
        FieldRow& row = *it;
        auto* editor = static_cast<QLineEdit*>(row.value);
        const QString name = row.name->text();
        QString value = editor->text();
        QStringList choices;
        if (typeIndex != 0) {
            const QStringList marked = NormalisedChoices(value);
            row.choicesText = marked.join(QLatin1Char(','));
            editor->setText(row.choicesText);
            QStringList defaults;
            SplitDefaults(marked, choices, defaults);
            // The value option holds just the defaults and the values option the whole list:
            // "a,b~,c~" in a multidroplist gives "b,c" and "a,b,c", in a droplist "b" and "a,b,c".
            value = defaults.isEmpty() ? QString()
                : typeIndex == 1       ? defaults.first()
                                       : defaults.join(QLatin1Char(','));
        }
        // A field without a name is not kept, whatever its other cells hold, but its row stays in
        // the table.
        if (name.isEmpty()) {
            options.ClearUserFieldOptions(n);
            continue;
        }
        std::string nameOption, typeOption, valueOption, valuesOption, requiredOption, perDeviceOption, lockedOption,
            showOption, patternOption, hintOption;
        Options::GetUserFieldOptionNames(n, &nameOption, &typeOption, &valueOption, &valuesOption, &requiredOption,
                                         &perDeviceOption, &lockedOption, &showOption, &patternOption, &hintOption);
        options.SetString(nameOption, name.toStdString());
        options.SetString(typeOption, row.type->currentData().toString().toStdString());
        options.SetString(valueOption, value.isEmpty() ? std::string("unset") : value.toStdString());
        // A text field arrives here with no choices and previewClosed false, so a list left from
        // an earlier type is removed.
        if (!choices.isEmpty()) {
            options.SetString(valuesOption, choices.join(QLatin1Char(',')).toStdString());
        } else if (previewClosed) {
            options.SetString(valuesOption, "unset");
        } else {
            options.Remove(valuesOption);
        }
        options.SetBool(requiredOption, row.required->isChecked());
        options.SetBool(perDeviceOption, row.perDevice->isChecked());
        options.SetBool(lockedOption, row.locked);
        options.SetBool(showOption, row.show->isChecked());
        options.SetString(patternOption, row.pattern->text().toStdString());
        options.SetString(hintOption, row.hint->text().toStdString());
    }
    options.LoadUserFields();
}
