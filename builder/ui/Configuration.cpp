/*
 * Turns a product's configuration items into a form and writes what the operator enters back into
 * the options. enter() rebuilds the form: buildEditors() and createEditor() make a widget per
 * item, going down into accordions and groups, and m_editors keeps a copy of the item under its
 * widget. From then on that copy holds the current value and the enabled and visible flags. The
 * widgets' handlers update it and run toggle actions on other rows, and validate() governs Next
 * and Save. leave() and saving read the copies through collectValues(); loading a file writes into
 * them.
 */
#include "builder/ui/Configuration.h"

#include "builder/services/FileUtilities.h"
#include "builder/services/PortalCredentials.h"
#include "builder/ui/Accordion.h"
#include "builder/ui/Button.h"
#include "builder/ui/FileSelect.h"
#include "builder/ui/Group.h"
#include "builder/ui/IconButton.h"
#include "builder/ui/ModalDialog.h"
#include "builder/ui/MultiSelectComboBox.h"
#include "builder/ui/Slider.h"
#include "builder/ui/Status.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcBuilderConfigurationPage, "builder.configurationpage")

constexpr int TextWidth = 465;
constexpr int ChoiceWidth = 250;
// Drawn in this all but black, the disabled Save icon stays apart from the enabled one.
constexpr QRgb SaveDisabledColour = 0x000001;

void SetUpForm(QFormLayout* form)
{
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignVCenter);
    form->setVerticalSpacing(8);
    form->setHorizontalSpacing(16);
}

// With a comma as separator "a,,b" gives a and b, and an empty value gives an empty list; without
// SkipEmptyParts it would give a list holding one empty string.
QStringList SplitValue(const QString& value, const QString& separator)
{
    return value.split(separator, Qt::SkipEmptyParts);
}

// Compares as text, so the number 5 matches an entry whose data is "5". Returns the first match,
// or -1, which a combo box takes as no selection.
int EntryOf(const QComboBox* combo, const QVariant& value)
{
    const QString text = value.toString();
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toString() == text)
            return i;
    return -1;
}

bool IsToggle(const ConfigItemAction& action)
{
    return action.Name == QLatin1String(ConfigItemAction::ToggleEnabled)
        || action.Name == QLatin1String(ConfigItemAction::ToggleVisible);
}

bool IsContainer(ConfigItemType type)
{
    return type == ConfigItemType::Accordion || type == ConfigItemType::Group;
}

} // namespace

Configuration::Configuration(QWidget* parent)
    : IScreen(parent)
    , m_form(new QFormLayout)
    , m_requiredNote(
          new Status(tr("<b>*</b> Denotes required fields."), QStringLiteral(":/Images/Icon/info-status.svg")))
    , m_load(new IconButton(QStringLiteral(":/Images/Icon/load.svg"), tr("Load")))
    , m_save(new IconButton(QStringLiteral(":/Images/Icon/save.svg"), tr("Save")))
{
    setTitle(tr("Configure Product"));
    auto* content = new QFrame;
    content->setLayout(m_form);
    SetUpForm(m_form);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);

    m_load->setToolTip(tr("Load Configuration"));
    m_load->setIconSize(QSize(40, 40));
    m_save->setToolTip(tr("Save Configuration"));
    m_save->setIconSize(QSize(36, 36));
    // Both stay hidden until enter() finds a configuration file named in the options.
    m_load->hide();
    m_save->hide();
    connect(m_load, &QPushButton::clicked, this, &Configuration::onLoadClicked);
    connect(m_save, &QPushButton::clicked, this, &Configuration::onSaveClicked);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    header->addWidget(new QLabel(tr("Provide requested configuration parameters below")));
    header->addStretch();
    header->addWidget(m_load);
    header->addWidget(m_save);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addLayout(header);
    layout->addWidget(scroll, 1);
    setContentLayout(layout);

    insertFooterWidget(m_requiredNote);
    setButtonsVisible(Back | Next);
}

bool Configuration::enter(Options& options)
{
    // Removing a row deletes its widgets, so the containers that refer to these widgets are
    // emptied right after, before anything looks up a dead pointer.
    while (m_form->rowCount() > 0)
        m_form->removeRow(0);
    m_editors.clear();
    m_editorOrder.clear();
    m_items.clear();
    m_extraItems.clear();
    // The button groups are children of the page and not of the rows, so removing the rows does
    // not delete them.
    qDeleteAll(m_exclusiveGroups);
    m_exclusiveGroups.clear();
    m_mode = options.Mode;

    // Without items the page is passed over, unless a configuration file is named: then it is
    // shown with an empty form, with Load and Save at hand.
    if (!options.SelectedProductConfiguration.isEmpty()) {
        bool anyRequired = false;
        buildEditors(options.SelectedProductConfiguration, m_form, anyRequired, m_mode);
        m_requiredNote->setVisible(anyRequired);
    } else if (options.SelectedProductConfigurationFile.isEmpty()) {
        return false;
    }

    if (!options.SelectedProductConfigurationFile.isEmpty()) {
        m_configurationFileName = options.SelectedProductConfigurationFile;
        // Items of type None get no editor. With a file in use they are set apart here, so that
        // leave() and saving can add them again unchanged.
        for (const ConfigItem& item : options.SelectedProductConfiguration) {
            if (item.isType(ConfigItemType::None))
                m_extraItems.append(item);
            else
                m_items.append(item);
        }
        m_load->show();
        m_save->setDisabledColor(QColor::fromRgb(SaveDisabledColour));
        m_save->show();
    } else {
        m_items = options.SelectedProductConfiguration;
    }
    // The null editor makes validate() apply the items' actions too, so that the rows start in the
    // state their switches and selections call for. No row is marked as wrong yet.
    validate(nullptr, false);
    return true;
}

void Configuration::leave(Options& options)
{
    // The record still holds the None items that enter() copied to m_extraItems. They are taken
    // out before that list is appended, or each pass through the page would double them.
    if (!m_extraItems.isEmpty())
        options.SelectedProductConfiguration.removeIf([](const ConfigItem& item) {
            return item.isType(ConfigItemType::None);
        });
    collectValues(options.SelectedProductConfiguration, m_mode);
    options.SelectedProductConfiguration.append(m_extraItems);
    options.ConfigurationFileLoaded = m_fileLoaded;
}

bool Configuration::isRevisitable(const Options& options) const
{
    return !options.SelectedProductConfiguration.isEmpty();
}

bool Configuration::isIncomplete(const Options& options) const
{
    return options.needsConfiguration();
}

// Adds a row for each item that appears in the given mode. It calls itself through createEditor()
// for the children of containers, and the one anyRequired flag is handed down, so it covers the
// whole tree.
void Configuration::buildEditors(const QList<ConfigItem>& list, QFormLayout* formLayout, bool& anyRequired,
                                 BuildMode mode)
{
    // Counts the rows made, not the items seen: if the second of three items is skipped, the third
    // goes into row 1.
    int row = 0;
    for (const ConfigItem& source : list) {
        if (source.isType(ConfigItemType::None) || !source.appearsOn(mode))
            continue;
        ConfigItem item = source;
        // Remembers the form that holds the row, as a nested item's row can only be shown or
        // hidden through its container's form. It has to be set before createEditor() stores the
        // copy.
        item.FormLayout = formLayout;
        const QString label = item.Required ? QStringLiteral("* ") + item.Name : item.Name;
        QWidget* editor = createEditor(item, formLayout, anyRequired, mode);
        if (IsContainer(item.type()) || item.isType(ConfigItemType::Button)) {
            formLayout->insertRow(row, editor);
        } else {
            formLayout->insertRow(row, label, editor);
            if (item.isType(ConfigItemType::File))
                if (QLayoutItem* labelItem = formLayout->itemAt(row, QFormLayout::LabelRole))
                    labelItem->setAlignment(Qt::AlignBottom);
        }
        // Comes after the row is inserted, because hiding works on the row and the form does not
        // know the editor before.
        applyInitialState(editor, item);
        anyRequired |= item.Required;
        ++row;
        // A group's first member is checked once its row stands, so that it stores its value.
        if (item.isType(ConfigItemType::Group) && item.Exclusive) {
            auto* group = static_cast<Group*>(editor);
            auto* buttons = new QButtonGroup(this);
            buttons->setExclusive(true);
            m_exclusiveGroups.append(buttons);
            for (int child = 0; child < group->formLayout()->rowCount(); ++child) {
                QLayoutItem* field = group->formLayout()->itemAt(child, QFormLayout::FieldRole);
                auto* box = field ? qobject_cast<QCheckBox*>(field->widget()) : nullptr;
                const ConfigItem* childItem = box ? itemOf(box) : nullptr;
                // Only the group's direct Bool and Flag boxes become exclusive; its other fields,
                // and boxes nested deeper, stay independent.
                if (childItem && (childItem->isType(ConfigItemType::Bool) || childItem->isType(ConfigItemType::Flag)))
                    buttons->addButton(box);
            }
            if (!buttons->buttons().isEmpty())
                buttons->buttons().first()->setChecked(true);
        }
    }
}

// Makes the widget for one item, gives it the item's value and stores the item under it. The value
// is set before the signals are connected: the handlers use m_editors[...], which would create a
// blank entry if they ran before the item is stored.
QWidget* Configuration::createEditor(ConfigItem& item, QFormLayout* formLayout, bool& anyRequired, BuildMode mode)
{
    QWidget* editor = nullptr;
    switch (item.type()) {
    case ConfigItemType::Text: {
        auto* edit = new QLineEdit(item.Value.toString());
        edit->setFixedWidth(TextWidth);
        if (item.hasValidationPattern()) {
            edit->setToolTip(tr("Validation pattern: '%1'").arg(item.ValidationPattern));
            // The edit is the validator's parent and deletes it along with itself.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(item.ValidationPattern), edit));
        }
        if (item.Encrypted)
            edit->setEchoMode(QLineEdit::Password);
        connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString& text) {
            ConfigItem& own = m_editors[edit];
            // Typed text that does not yet match the pattern is stored as an invalid QVariant, so
            // a half-typed value does not reach the options. Without a validator any text is
            // acceptable.
            own.Value = edit->hasAcceptableInput() ? QVariant(text) : QVariant();
            validate(edit, false);
        });
        editor = edit;
        break;
    }
    case ConfigItemType::Bool:
    case ConfigItemType::Flag: {
        auto* box = new QCheckBox;
        box->setChecked(item.Value.toBool());
        connect(box, &QCheckBox::toggled, this, [this, box](bool checked) {
            m_editors[box].Value = checked;
            // A copy, so that the action stays intact while executeAction() writes to m_editors.
            const ConfigItem own = m_editors.value(box);
            if (own.hasAction())
                executeAction(own.Action, nullptr);
        });
        editor = box;
        break;
    }
    case ConfigItemType::File: {
        auto* select = new FileSelect(tr("Select File"), item.Value.toString());
        connect(select, &FileSelect::browse, this, [this, select] {
            const ConfigItem own = m_editors.value(select);
            const QString chosen = QFileDialog::getOpenFileName(this, tr("Select file"), QString(),
                                                                own.hasFilter() ? own.Filter : QStringLiteral("*"),
                                                                nullptr, QFileDialog::DontUseNativeDialog);
            // A cancelled dialog returns an empty path and the old value stays; the row is
            // validated either way.
            if (!chosen.isEmpty()) {
                select->setPath(chosen);
                m_editors[select].Value = chosen;
            }
            validate(select, false);
        });
        connect(select, &FileSelect::cleared, this, [this, select] {
            m_editors[select].Value = QString();
            validate(select, false);
        });
        editor = select;
        break;
    }
    case ConfigItemType::Selection: {
        auto* combo = new QComboBox;
        combo->setMinimumWidth(ChoiceWidth);
        // Set before the entries are added: with a placeholder in place the combo box does not
        // select its first entry by itself, so an item without a value starts with no selection.
        combo->setPlaceholderText(tr("- No selection -"));
        for (const auto& choice : item.Choices)
            combo->addItem(choice.first, choice.second);
        if (item.hasValue())
            combo->setCurrentIndex(EntryOf(combo, item.Value));
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int index) {
            onSelectionChanged(combo, index);
        });
        editor = combo;
        break;
    }
    case ConfigItemType::Multiselection: {
        auto* combo = new MultiSelectComboBox;
        combo->setMinimumWidth(ChoiceWidth);
        combo->setEmptyText(tr("- No selection -"));
        for (const auto& choice : item.Choices)
            combo->addItem(choice.first, choice.second);
        // The value is one string of the chosen entries joined by the item's separator: with a
        // semicolon, a and b are kept as "a;b".
        if (item.hasValue())
            combo->setCheckedIndices(combo->indicesOf(SplitValue(item.Value.toString(), item.Separator)));
        connect(combo, qOverload<QList<int>>(&MultiSelectComboBox::currentIndexChanged), this,
                [this, combo](const QList<int>& indices) {
                    onMultiselectionChanged(combo, indices);
                });
        editor = combo;
        break;
    }
    case ConfigItemType::Accordion: {
        auto* accordion = new Accordion(item.Name);
        editor = accordion;
        // Stored before the children are built, so that the container comes ahead of them in
        // m_editorOrder. The early return keeps it from being stored a second time below.
        m_editors.insert(editor, item);
        m_editorOrder.append(editor);
        buildEditors(item.Children, accordion->contentLayout(), anyRequired, mode);
        return editor;
    }
    case ConfigItemType::Button: {
        auto* button = new ::Button(item.Name);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        if (item.hasAction())
            connect(button, &QPushButton::clicked, this, [this, button] {
                executeAction(m_editors.value(button).Action, button);
            });
        editor = button;
        break;
    }
    case ConfigItemType::Slider: {
        auto* slider = new Slider;
        slider->setRange(item.Minimum, item.Maximum);
        slider->setStep(item.Step);
        slider->setValue(item.value().toInt());
        connect(slider, &Slider::valueChanged, this, [this, slider](int value) {
            m_editors[slider].Value = value;
            validate(slider, false);
        });
        editor = slider;
        break;
    }
    case ConfigItemType::Group: {
        auto* group = new Group;
        editor = group;
        m_editors.insert(editor, item);
        m_editorOrder.append(editor);
        buildEditors(item.Children, group->formLayout(), anyRequired, mode);
        return editor;
    }
    case ConfigItemType::None:
        break;
    }
    // Type None arrives here without an editor, but buildEditors() has already skipped such items.
    Q_ASSERT(editor);
    Q_UNUSED(formLayout);
    m_editors.insert(editor, item);
    m_editorOrder.append(editor);
    return editor;
}

// Disabled is tested first and hides the row as well, so Visible matters only for an enabled item.
// An accordion is also collapsed, through setActive().
void Configuration::applyInitialState(QWidget* editor, const ConfigItem& item)
{
    switch (item.type()) {
    case ConfigItemType::Accordion:
        if (!item.Enabled) {
            static_cast<Accordion*>(editor)->setActive(false);
            setRowShown(editor, false);
        } else if (!item.Visible) {
            setRowShown(editor, false);
        }
        break;
    // Unlike the other types, a disabled button stays in view, greyed.
    case ConfigItemType::Button:
        if (!item.Enabled)
            editor->setEnabled(false);
        else if (!item.Visible)
            setRowShown(editor, false);
        break;
    default:
        if (!item.Enabled) {
            editor->setEnabled(false);
            setRowShown(editor, false);
        } else if (!item.Visible) {
            setRowShown(editor, false);
        }
        break;
    }
}

// Null if the widget is not an editor of this form. The pointer leads into m_editors and should
// not be kept while entries are added or removed.
const ConfigItem* Configuration::itemOf(QWidget* editor) const
{
    const auto found = m_editors.constFind(editor);
    return found == m_editors.constEnd() ? nullptr : &found.value();
}

// Asks the form and not the widget, so the answer does not depend on whether the page is on
// screen.
bool Configuration::isRowShown(QWidget* editor) const
{
    const ConfigItem* item = itemOf(editor);
    return item && item->FormLayout && item->FormLayout->isRowVisible(editor);
}

// Hides or shows label and editor together. The item's value and flags are left alone, so a caller
// that means to change them has to do so itself.
void Configuration::setRowShown(QWidget* editor, bool shown)
{
    const ConfigItem* item = itemOf(editor);
    if (item && item->FormLayout)
        item->FormLayout->setRowVisible(editor, shown);
}

QWidget* Configuration::findEditorByKey(const QString& key) const
{
    if (key.isEmpty())
        return nullptr;
    // Goes by creation order, so that among items with the same key the first one made is found.
    for (QWidget* editor : m_editorOrder)
        if (m_editors.value(editor).fileKey(false) == key)
            return editor;
    return nullptr;
}

QWidget* Configuration::findEditorByVariable(const QString& variable) const
{
    // An empty name would match the first item that has no variable.
    if (variable.isEmpty())
        return nullptr;
    for (QWidget* editor : m_editorOrder)
        if (m_editors.value(editor).Variable == variable)
            return editor;
    return nullptr;
}

// Tries the variable, then the key, then name and type together, so that an item with neither
// variable nor key can still be found. Where several share name and type, the first one made is
// taken.
QWidget* Configuration::findEditorOf(const ConfigItem& item) const
{
    if (QWidget* editor = findEditorByVariable(item.Variable))
        return editor;
    if (QWidget* editor = findEditorByKey(item.Key))
        return editor;
    for (QWidget* editor : m_editorOrder) {
        const ConfigItem& own = m_editors[editor];
        if (own.Name == item.Name && own.type() == item.type())
            return editor;
    }
    return nullptr;
}

// Checks the enabled items and allows Next and Save only if they all pass. The error mark is
// updated just for changedEditor, so that rows the operator has not reached yet are not marked;
// markAll updates it on each checked row. With a null changedEditor the items' actions are applied
// as well.
void Configuration::validate(QWidget* changedEditor, bool markAll)
{
    bool valid = true;
    for (QWidget* editor : std::as_const(m_editorOrder)) {
        const ConfigItem& item = m_editors[editor];
        // A disabled item is never checked, whatever its row shows.
        if (!item.Enabled)
            continue;
        // A required item fails while it has no value. A file item also fails when its path does
        // not exist, even if it is optional.
        bool bad = item.Required && !item.hasValue();
        if (!bad && item.isType(ConfigItemType::File) && item.hasValue()
            && !QFileInfo::exists(nativeFilePath(item.Value.toString()))) {
            bad = true;
            editor->setToolTip(tr("Selected file does not exist!"));
        }
        if (editor == changedEditor || markAll) {
            editor->setProperty("error", bad);
            // A style sheet does not follow a changed property by itself; polishing again makes it
            // look at "error" anew.
            editor->style()->unpolish(editor);
            editor->style()->polish(editor);
        }
        valid = valid && !bad;
    }
    if (!changedEditor)
        applyInitialStates(m_items);
    m_save->setEnabled(valid);
    setButtonsEnabled(Next, valid);
}

// Brings the rows in line with the current values. Each switch or selection sets its targets to a
// definite on or off, where executeAction() flips them, so running this again does not undo the
// first run.
void Configuration::applyInitialStates(const QList<ConfigItem>& list)
{
    for (const ConfigItem& item : list) {
        if (item.isType(ConfigItemType::None))
            continue;
        QWidget* editor = findEditorOf(item);
        if (!editor)
            continue;
        const ConfigItem& own = m_editors[editor];
        const bool shownAndEnabled = own.Visible && own.Enabled;
        switch (own.type()) {
        case ConfigItemType::Accordion:
        case ConfigItemType::Group:
            // The children of a hidden or disabled container are left as they are.
            if (shownAndEnabled)
                applyInitialStates(item.Children);
            continue;
        case ConfigItemType::Selection:
            if (!own.Action.isEmpty()) {
                applyAction(own.Action, static_cast<QComboBox*>(editor)->currentIndex() >= 0);
                // This continues the loop and does not just leave the switch, so an item with an
                // action skips the code for its own row below.
                continue;
            }
            if (!own.ChoiceActions.isEmpty()) {
                auto* combo = static_cast<QComboBox*>(editor);
                // No selection is passed as an empty string, which turns no target on and hides
                // the targets of all the choices.
                applyChoiceActions(own.ChoiceActions,
                                   combo->currentIndex() >= 0 ? combo->currentData().toString() : QString());
                continue;
            }
            break;
        case ConfigItemType::Multiselection:
            if (!own.Action.isEmpty()) {
                applyAction(own.Action, !static_cast<MultiSelectComboBox*>(editor)->checkedIndices().isEmpty());
                continue;
            }
            break;
        case ConfigItemType::Bool:
        case ConfigItemType::Flag:
            if (!own.Action.isEmpty()) {
                applyAction(own.Action, static_cast<QCheckBox*>(editor)->isChecked());
                continue;
            }
            break;
        default:
            break;
        }
        if (shownAndEnabled) {
            editor->setEnabled(true);
            setRowShown(editor, true);
        } else {
            setRowShown(editor, false);
        }
    }
}

// Sets both flags and the row for either kind of toggle; the widget's own enabled state changes
// for ToggleEnabled only. Variables without an editor are passed over.
void Configuration::applyAction(const ConfigItemAction& action, bool on)
{
    if (!IsToggle(action))
        return;
    const bool enabling = action.Name == QLatin1String(ConfigItemAction::ToggleEnabled);
    for (const QString& variable : action.Arguments) {
        QWidget* target = findEditorByVariable(variable);
        if (!target)
            continue;
        ConfigItem& item = m_editors[target];
        item.Enabled = on;
        item.Visible = on;
        if (enabling)
            target->setEnabled(on);
        setRowShown(target, on);
    }
}

// Turns on the targets of the selected value's action, then hides those of the other choices.
// Flags are written for the selected choice only, through applyAction(); for the others just the
// widget and its row change.
void Configuration::applyChoiceActions(const QList<QPair<QString, ConfigItemAction>>& choiceActions,
                                       const QString& selectedValue)
{
    const QPair<QString, ConfigItemAction>* selected = nullptr;
    if (!selectedValue.isEmpty()) {
        for (const auto& choice : choiceActions)
            if (choice.first == selectedValue) {
                selected = &choice;
                break;
            }
        if (selected)
            applyAction(selected->second, true);
    }
    for (const auto& choice : choiceActions) {
        if (&choice == selected || !IsToggle(choice.second))
            continue;
        const bool enabling = choice.second.Name == QLatin1String(ConfigItemAction::ToggleEnabled);
        for (const QString& variable : choice.second.Arguments) {
            QWidget* target = findEditorByVariable(variable);
            if (!target)
                continue;
            if (enabling)
                target->setEnabled(false);
            setRowShown(target, false);
        }
    }
}

// Runs the credential check or a toggle and ignores other action names. A toggle inverts each
// target's present state, so it has to be called once per real change: a second call takes back
// the first.
void Configuration::executeAction(const ConfigItemAction& action, QWidget* sender)
{
    if (action.Name == QLatin1String(ConfigItemAction::ValidateMcCredentials)) {
        // The arguments name, in this order, the address, the user, the password and the
        // certificate switch; with fewer than four nothing is sent.
        if (action.Arguments.size() < 4)
            return;
        const QString address = variableValue(action.Arguments[0], false).toString();
        const QString user = variableValue(action.Arguments[1], false).toString();
        const QString password = variableValue(action.Arguments[2], false).toString();
        // Certificates are checked unless the form says otherwise.
        const QVariant flag = variableValue(action.Arguments[3], true);
        // The argument may be a variable or the setting itself: "false", with no editor of that
        // name, comes back as text and toBool() makes it false. A switch that exists but holds no
        // value counts as true.
        const bool validateCertificate = flag.isValid() && !flag.isNull() ? flag.toBool() : true;
        validateMcCredentials(this, address, user, password, validateCertificate, sender,
                              [this](const Common::Trust::BoundedReply& reply) {
                                  onCredentialsReply(reply);
                              });
        return;
    }
    if (!IsToggle(action))
        return;
    const bool enabling = action.Name == QLatin1String(ConfigItemAction::ToggleEnabled);
    for (const QString& variable : action.Arguments) {
        QWidget* target = findEditorByVariable(variable);
        if (!target)
            continue;
        ConfigItem& item = m_editors[target];
        bool on = false;
        if (enabling) {
            // The attribute is set only when the widget was disabled itself. isEnabled() would
            // also be false for one inside a disabled container, and the toggle would go the wrong
            // way.
            on = target->testAttribute(Qt::WA_ForceDisabled);
            target->setEnabled(on);
            item.Enabled = on;
            item.Visible = on;
        } else {
            // Tells whether the target would be seen if the page were, so it also works while the
            // page is hidden, when isVisible() is false for all its widgets.
            on = !target->isVisibleTo(this);
            item.Visible = on;
            // applyInitialStates() goes into a group only if both flags are set, so they are kept
            // in step here.
            if (item.isType(ConfigItemType::Group))
                item.Enabled = on;
        }
        setRowShown(target, on);
        if (on && item.isType(ConfigItemType::Accordion))
            static_cast<Accordion*>(target)->setContentVisible(true);
    }
}

void Configuration::onCredentialsReply(const Common::Trust::BoundedReply& reply)
{
    showCredentialTestOutcome(this, reply);
}

// An editor with that variable wins even if its value is empty; the fallback counts only when
// there is no such editor.
QVariant Configuration::variableValue(const QString& variable, bool literalFallback) const
{
    if (QWidget* editor = findEditorByVariable(variable))
        return m_editors.value(editor).Value;
    return literalFallback ? QVariant(variable) : QVariant();
}

void Configuration::onSelectionChanged(QWidget* editor, int index)
{
    auto* combo = static_cast<QComboBox*>(editor);
    // Read before the new value is stored, since both are needed to choose the actions to run.
    const QString oldValue = m_editors[editor].Value.toString();
    // Index -1 means that nothing is selected and is stored as an invalid value, whose text is
    // empty.
    m_editors[editor].Value = index >= 0 ? combo->itemData(index) : QVariant();
    validate(editor, false);
    const ConfigItem own = m_editors.value(editor);
    const QString newValue = own.Value.toString();
    // The old choice's targets toggle back, the new one's on.
    for (const auto& choice : own.ChoiceActions)
        if (choice.first == newValue || choice.first == oldValue)
            executeAction(choice.second, nullptr);
    runOwnActionOnEmptiness(editor, oldValue, newValue);
}

void Configuration::onMultiselectionChanged(QWidget* editor, const QList<int>& indices)
{
    auto* combo = static_cast<MultiSelectComboBox*>(editor);
    const QString oldValue = m_editors[editor].Value.toString();
    const QString separator = m_editors[editor].Separator;
    m_editors[editor].Value = combo->values(indices).join(separator);
    validate(editor, false);
    const ConfigItem own = m_editors.value(editor);
    const QString newValue = own.Value.toString();
    if (!own.ChoiceActions.isEmpty()) {
        const QStringList before = SplitValue(oldValue, separator);
        const QStringList after = SplitValue(newValue, separator);
        // Only a choice that was added or dropped runs its action: going from "a;b" to "b;c" runs
        // those of a and c, and leaves b's targets alone.
        for (const auto& choice : own.ChoiceActions)
            if (before.contains(choice.first) != after.contains(choice.first))
                executeAction(choice.second, nullptr);
    }
    runOwnActionOnEmptiness(editor, oldValue, newValue);
}

// Runs the item's own action only when the value goes from empty to filled or back. From nothing
// to A it runs; from A to B it does not, since a second toggle would switch the targets off again.
void Configuration::runOwnActionOnEmptiness(QWidget* editor, const QString& oldValue, const QString& newValue)
{
    const ConfigItem own = m_editors.value(editor);
    if (!own.Action.isEmpty() && oldValue.isEmpty() != newValue.isEmpty())
        executeAction(own.Action, nullptr);
}

// Writes the editors' state into the given list, going down into containers. Items that do not
// appear in the mode, or have no matching editor, keep their own values.
void Configuration::collectValues(QList<ConfigItem>& list, BuildMode mode) const
{
    for (ConfigItem& item : list) {
        if (!item.appearsOn(mode))
            continue;
        const ConfigItem* own = nullptr;
        for (QWidget* editor : m_editorOrder) {
            const ConfigItem* candidate = itemOf(editor);
            if (*candidate == item) {
                own = candidate;
                break;
            }
        }
        if (own) {
            // Done before the container test, so that the flags of accordions and groups are
            // written back too.
            item.Enabled = own->Enabled;
            item.Visible = own->Visible;
        }
        if (IsContainer(item.type())) {
            collectValues(item.Children, mode);
        } else if (own && own->Variable == item.Variable) {
            item.Value = own->Value;
            // Loading a file can set this on a text item that the product did not declare as
            // encrypted, so it has to travel with the value.
            item.Encrypted = own->Encrypted;
        }
    }
}

void Configuration::onLoadClicked()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Select configuration file"), QString(),
                                                      m_configurationFileName.isEmpty() ? QStringLiteral("*.cfg")
                                                                                        : m_configurationFileName,
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    QString refusal;
    const QList<ConfigItem> loaded = ConfigItem::loadConfiguration(path, &refusal);
    if (!refusal.isEmpty()) {
        // Nothing of a refused file is taken, and the operator is told why.
        ModalDialog::showMessage(this, ModalDialog::Warning, tr("Configuration File Refused"),
                                 tr("The configuration file %1 cannot be loaded: %2.").arg(path, refusal));
        return;
    }
    // Set only once the file has been accepted; leave() hands it on to the options.
    m_fileLoaded = true;
    for (const ConfigItem& read : loaded) {
        QWidget* editor = findEditorByKey(read.Key);
        if (!editor) {
            qCDebug(lcBuilderConfigurationPage) << "Extra config item found:" << read.Key;
            // An item without an editor is kept, so that leave() and saving still write it out.
            m_extraItems.append(read);
            continue;
        }
        // Keeps the change handlers, with their toggles and validation, from running for each
        // value. That is why the value is stored by hand below and validate() runs once at the
        // end.
        const QSignalBlocker blocked(editor);
        ConfigItem& own = m_editors[editor];
        switch (own.type()) {
        case ConfigItemType::Text: {
            auto* edit = static_cast<QLineEdit*>(editor);
            // A value stored encrypted stays hidden, whatever the product declared.
            if (read.Encrypted && edit->echoMode() != QLineEdit::Password) {
                own.Encrypted = true;
                edit->setEchoMode(QLineEdit::Password);
            }
            edit->setText(read.Value.toString());
            break;
        }
        case ConfigItemType::Bool:
        case ConfigItemType::Flag:
            static_cast<QCheckBox*>(editor)->setChecked(read.Value.toBool());
            break;
        case ConfigItemType::File:
            static_cast<FileSelect*>(editor)->setPath(read.Value.toString());
            break;
        case ConfigItemType::Selection: {
            auto* combo = static_cast<QComboBox*>(editor);
            if (combo->currentData().toString() != read.Value.toString())
                combo->setCurrentIndex(EntryOf(combo, read.Value));
            break;
        }
        case ConfigItemType::Multiselection: {
            auto* combo = static_cast<MultiSelectComboBox*>(editor);
            if (combo->values(combo->checkedIndices()).join(own.Separator) != read.Value.toString()) {
                combo->setCheckedIndices(combo->indicesOf(SplitValue(read.Value.toString(), own.Separator)));
            }
            break;
        }
        case ConfigItemType::Slider:
            static_cast<Slider*>(editor)->setValue(read.Value.toInt());
            break;
        default:
            break;
        }
        own.Value = read.Value;
        if (read.hasValue()) {
            // A loaded value also checks the switch whose ToggleEnabled action names this item
            // first, so that the row is not left disabled with a value in it.
            for (QWidget* other : std::as_const(m_editorOrder)) {
                ConfigItem& switchItem = m_editors[other];
                if (!(switchItem.isType(ConfigItemType::Bool) || switchItem.isType(ConfigItemType::Flag)))
                    continue;
                if (switchItem.Action.Name != QLatin1String(ConfigItemAction::ToggleEnabled)
                    || switchItem.Action.Arguments.value(0) != own.Variable)
                    continue;
                // The switch's handler would flip its targets; the closing validate() sets them
                // from the checked state instead.
                const QSignalBlocker blockedSwitch(other);
                static_cast<QCheckBox*>(other)->setChecked(true);
                switchItem.Value = true;
            }
        }
    }
    // Updates the mark on each enabled row, as many may have changed at once, and applies the
    // actions that the blocked signals held back.
    validate(nullptr, true);
}

void Configuration::onSaveClicked()
{
    const QString path
        = QFileDialog::getSaveFileName(this, tr("Save configuration file"), m_configurationFileName,
                                       QStringLiteral("*.cfg"), nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    // The values go into a copy, so saving leaves m_items as enter() filled it. The extra items
    // are held apart from it and are added last.
    QList<ConfigItem> copy = m_items;
    collectValues(copy, m_mode);
    copy.append(m_extraItems);
    if (!ConfigItem::saveConfiguration(path, copy, m_mode))
        ModalDialog::showMessage(this, ModalDialog::Failure, tr("Failure!"), tr("Unable to save configuration file"));
}
