/*
 * Builds the on-screen keyboard from layout tables and finds the key that belongs to a key event.
 * A change of form factor or language ends in rebuild(), which picks the table of the language's
 * family, and buildKeyboard() then replaces the KeyWidgets; adding a key also enters its legends
 * in m_keyMap. testKey() searches that map, marks the matching widget and emits keyEventCaptured,
 * or shows the mismatch label. The map points to widgets held in m_keys, so the two are filled and
 * emptied together.
 */
#include "HardwareTests/src/gui/KeyboardWidget.h"

#include "HardwareTests/src/gui/GuiTestLogging.h"
#include "HardwareTests/src/gui/KeyWidget.h"
#include "HardwareTests/src/gui/StateProperty.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaEnum>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

namespace zkq::vormish {

namespace Layouts = KeyboardLayouts;

namespace {

constexpr int BlockSpacing = 2;
constexpr int ChoiceWidth = 250;

// The setting words, in the order of the choices' entries.
constexpr std::array<const char*, 2> FormFactorWords { "full", "compact" };
constexpr std::array<const char*, 6> LanguageWords { "us", "fi", "de", "be", "fr", "jp" };
// Shown as they are in every translation.
constexpr std::array<const char*, 6> LanguageNames { "English - US", "Finnish", "German",
                                                     "Belgian",      "French",  "Japanese" };

// The keys whose twins light together: both Shift, Ctrl, Alt, AltGr and Windows keys.
bool isModifierKey(Qt::Key key)
{
    // Shift, Control, Meta and Alt are consecutive values in Qt, while AltGr lies outside that
    // range and needs its own test.
    return (key >= Qt::Key_Shift && key <= Qt::Key_Alt) || key == Qt::Key_AltGr;
}

KeyDefinition definition(const char* legend, int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::Key code = Qt::Key(key);
    // A legend without a key code gets no modifiers either, even on the keypad, and stays out of
    // the key map.
    return { QString::fromUtf8(legend), code, code == Qt::Key_unknown ? Qt::NoModifier : modifiers };
}

QString keyName(Qt::Key key)
{
    const char* name = QMetaEnum::fromType<Qt::Key>().valueToKey(key);
    return name ? QString::fromLatin1(name) : QStringLiteral("0x%1").arg(uint(key), 0, 16);
}

template <class Layout>
Layout* blockLayout()
{
    auto* layout = new Layout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(BlockSpacing);
    return layout;
}

// A style sheet rule that selects on a property isn't evaluated again when the property changes,
// so the widget is taken through the style once more.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

KeyboardWidget::KeyboardWidget(VormishGuiTestDecorator* host, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(10);

    auto* choices = new QHBoxLayout;
    choices->setContentsMargins(0, 0, 0, 0);
    const auto makeChoice = [host] {
        QComboBox* box = host->createComboBox(QString(), nullptr);
        box->setMinimumWidth(ChoiceWidth);
        QSizePolicy policy = box->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        box->setSizePolicy(policy);
        return box;
    };
    m_formFactorChoice = makeChoice();
    m_formFactorChoice->addItem(QIcon(), tr("Full Size"));
    m_formFactorChoice->addItem(QIcon(), tr("Compact"));
    m_languageChoice = makeChoice();
    for (const char* name : LanguageNames)
        m_languageChoice->addItem(QIcon(), QString::fromLatin1(name));
    // Connected after the items are added: the first item of an empty combo box makes index 0
    // current and emits currentIndexChanged, and the rebuild this would trigger needs
    // m_keyboardLayout and m_mismatch, which don't exist yet.
    connect(m_formFactorChoice, &QComboBox::currentIndexChanged, this, &KeyboardWidget::onFormFactorChanged);
    connect(m_languageChoice, &QComboBox::currentIndexChanged, this, &KeyboardWidget::onLanguageChanged);
    choices->addStretch();
    choices->addWidget(m_formFactorChoice);
    choices->addSpacing(20);
    choices->addWidget(m_languageChoice);
    choices->addStretch();

    m_keyboardLayout = new QVBoxLayout;
    m_keyboardLayout->setContentsMargins(0, 8, 0, 0);
    m_keyboardLayout->setSpacing(BlockSpacing);

    auto* message = new QHBoxLayout;
    m_mismatch
        = new QLabel(tr("A keypress was detected that doesn't match any key on the selected layout/form-factor"));
    QSizePolicy policy = m_mismatch->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_mismatch->setSizePolicy(policy);
    m_mismatch->hide();
    message->addStretch();
    message->addWidget(m_mismatch);
    message->addStretch();

    outer->addStretch();
    outer->addLayout(choices);
    outer->addLayout(m_keyboardLayout);
    outer->addLayout(message);
    outer->addStretch();
    rebuild();
}

KeyboardWidget::~KeyboardWidget()
{
    // The keys have no parent of their own until a layout gives them this one.
    qDeleteAll(m_keys);
    qDeleteAll(m_spacers);
}

void KeyboardWidget::setConfigurable(bool configurable)
{
    m_configurable = configurable;
    // Reaches the untestable keys as well, so disableUntestableKeys() has to follow it.
    setAllKeys(configurable ? KeyState::Disabled : KeyState::Untested);
    m_formFactorChoice->setVisible(configurable);
    m_languageChoice->setVisible(configurable);
    if (!configurable)
        disableUntestableKeys();
    m_mismatch->hide();
}

// Moves the combo box, whose signal then runs onFormFactorChanged() and rebuilds. From full size,
// "compact" gives index 1; a word that leaves the index as it is emits nothing and rebuilds
// nothing.
void KeyboardWidget::setFormFactor(const QString& word)
{
    for (std::size_t i = 0; i < FormFactorWords.size(); ++i)
        if (word == QLatin1String(FormFactorWords[i]))
            m_formFactor = int(i);
    m_formFactorChoice->setCurrentIndex(m_formFactor);
}

void KeyboardWidget::setLanguage(const QString& word)
{
    for (std::size_t i = 0; i < LanguageWords.size(); ++i)
        if (word == QLatin1String(LanguageWords[i]))
            m_language = int(i);
    // m_family isn't set here but in onLanguageChanged(), which this call reaches if the index
    // changes: "fr" gives 4, and familyOf(4) then selects the table.
    m_languageChoice->setCurrentIndex(m_language);
}

void KeyboardWidget::onFormFactorChanged(int index)
{
    if (index < 0 || index >= int(FormFactorWords.size()))
        return;
    m_formFactor = index;
    rebuild();
}

void KeyboardWidget::onLanguageChanged(int index)
{
    if (index < 0 || index >= int(LanguageWords.size()))
        return;
    m_language = index;
    m_family = Layouts::familyOf(index);
    rebuild();
}

// The key widgets are made anew, so marks of keys already tested are lost and pointers taken from
// keys() are no longer valid. The new keys then get the state that fits m_configurable.
void KeyboardWidget::rebuild()
{
    switch (m_family) {
    case Layouts::Family::Us:
        buildUsLayout();
        break;
    case Layouts::Family::German:
        buildGermanLayout();
        break;
    case Layouts::Family::BelgianFrench:
        buildBelgianFrenchLayout();
        break;
    }
    setAllKeys(m_configurable ? KeyState::Disabled : KeyState::Untested);
    m_formFactorChoice->setVisible(m_configurable);
    m_languageChoice->setVisible(m_configurable);
    if (!m_configurable)
        disableUntestableKeys();
    resetMismatch();
}

void KeyboardWidget::buildUsLayout()
{
    buildKeyboard(Layouts::usBlock(m_language));
}

void KeyboardWidget::buildGermanLayout()
{
    buildKeyboard(Layouts::germanBlock());
}

void KeyboardWidget::buildBelgianFrenchLayout()
{
    buildKeyboard(Layouts::belgianFrenchBlock());
}

void KeyboardWidget::buildKeyboard(const QList<Layouts::LayoutRow>& block)
{
    clear();
    buildFunctionRow();
    m_keyboardLayout->addLayout(m_functionRow);
    m_keyboardLayout->addSpacing(12);
    m_bodyRow = new QHBoxLayout;
    m_bodyRow->setContentsMargins(0, 0, 0, 0);
    m_mainBlock = buildGrid(block, Qt::NoModifier);
    m_bodyRow->addLayout(m_mainBlock);
    m_bodyRow->addSpacing(20);
    m_navigation = buildGrid(Layouts::navigationCluster(), Qt::NoModifier);
    m_bodyRow->addLayout(m_navigation);
    if (m_formFactor == FullSize) {
        m_bodyRow->addSpacing(20);
        // The keypad modifier in the map entries is what tells the keypad's 1 from the 1 of the
        // main block in testKey().
        m_numPad = buildGrid(Layouts::numPad(), Qt::KeypadModifier);
        m_bodyRow->addLayout(m_numPad);
    }
    m_bodyRow->addStretch();
    m_keyboardLayout->addLayout(m_bodyRow);
    m_keyboardLayout->addStretch();
    disableUntestableKeys();
}

void KeyboardWidget::buildFunctionRow()
{
    m_functionRow = blockLayout<QHBoxLayout>();
    for (const Layouts::LayoutKey& key : Layouts::functionRow()) {
        const QSize size(key.width, key.height);
        if (!key.lower) {
            m_functionRow->addWidget(makeSpacerKey(size));
            continue;
        }
        addKeyToRow(m_functionRow, definition(key.lower, key.lowerKey, Qt::NoModifier),
                    definition(key.upper, key.upperKey, Qt::NoModifier), size);
    }
    m_functionRow->addStretch();
}

// Places the rows key by key and keeps later rows clear of tall keys. A key at column 6 with two
// columns and two rows marks cells 6 and 7 of the next row as taken, so a key that would start
// there at 6 moves on to 8. A given column is used without this check, and only a key's first cell
// is looked up, so the tables must leave room for its full width.
QGridLayout* KeyboardWidget::buildGrid(const QList<Layouts::LayoutRow>& rows, Qt::KeyboardModifiers modifiers)
{
    auto* grid = blockLayout<QGridLayout>();
    // Cells taken by keys of the rows above that reach into a row.
    QList<QList<bool>> taken(rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        int column = 0;
        for (const Layouts::LayoutKey& key : rows[row]) {
            if (key.column >= 0) {
                column = key.column;
            } else {
                while (column < taken[row].size() && taken[row][column])
                    ++column;
            }
            const QSize size(key.width, key.height);
            if (!key.lower) {
                grid->addWidget(makeSpacerKey(size), row, column, key.rows, key.columns);
            } else {
                addKeyToGrid(grid, definition(key.lower, key.lowerKey, modifiers),
                             definition(key.upper, key.upperKey, modifiers), row, column, key.rows, key.columns, size);
            }
            // A span that reaches past the last row is recorded only for rows that exist; resize()
            // fills new cells with false.
            for (int below = row + 1; below < row + key.rows && below < rows.size(); ++below) {
                if (taken[below].size() < column + key.columns)
                    taken[below].resize(column + key.columns);
                for (int c = column; c < column + key.columns; ++c)
                    taken[below][c] = true;
            }
            column += key.columns;
        }
    }
    return grid;
}

// Layouts don't delete their widgets, so the keys and spacers are deleted separately. Deleting the
// taken items also frees the grids nested in them, so the pointers are reset; m_numPad then stays
// null on a compact keyboard.
void KeyboardWidget::clear()
{
    qDeleteAll(m_keys);
    m_keys.clear();
    qDeleteAll(m_spacers);
    m_spacers.clear();
    m_keyMap.clear();
    while (QLayoutItem* item = m_keyboardLayout->takeAt(0))
        delete item;
    m_functionRow = nullptr;
    m_bodyRow = nullptr;
    m_mainBlock = nullptr;
    m_navigation = nullptr;
    m_numPad = nullptr;
    m_mismatch->hide();
}

void KeyboardWidget::addKeyToGrid(QGridLayout* grid, const KeyDefinition& lower, const KeyDefinition& upper, int row,
                                  int column, int rowSpan, int columnSpan, const QSize& size)
{
    auto* key = new KeyWidget(lower, upper, size);
    // Both legends lead to the same widget: a key with 1 and ! in its definitions answers to Key_1
    // and to Key_Exclam. Legends without a code stay out of the map.
    for (const KeyDefinition* legend : { &lower, &upper })
        if (legend->key != Qt::Key_unknown)
            m_keyMap.append({ legend->legend, legend->key, legend->modifiers, key });
    m_keys.append(key);
    grid->addWidget(key, row, column, rowSpan, columnSpan);
}

void KeyboardWidget::addKeyToRow(QHBoxLayout* row, const KeyDefinition& lower, const KeyDefinition& upper,
                                 const QSize& size)
{
    auto* key = new KeyWidget(lower, upper, size);
    for (const KeyDefinition* legend : { &lower, &upper })
        if (legend->key != Qt::Key_unknown)
            m_keyMap.append({ legend->legend, legend->key, legend->modifiers, key });
    m_keys.append(key);
    row->addWidget(key);
}

// Gaps are KeyWidgets with two empty definitions, held apart from m_keys so that setAllKeys() and
// testKey() don't reach them.
KeyWidget* KeyboardWidget::makeSpacerKey(const QSize& size)
{
    auto* spacer = new KeyWidget({}, {}, size);
    m_spacers.append(spacer);
    return spacer;
}

void KeyboardWidget::disableUntestableKeys()
{
    for (KeyWidget* key : std::as_const(m_keys)) {
        const Qt::Key lower = key->lower().key;
        const Qt::Key upper = key->upper().key;
        // Print Screen seldom reaches a program; it still reacts when it does.
        if (lower == Qt::Key_Print || upper == Qt::Key_Print
            || (lower == Qt::Key_unknown && upper == Qt::Key_unknown)) {
            // Only the style property changes here; the map entries stay, so testKey() can still
            // mark Print Screen.
            key->setProperty(StateProperty, QStringLiteral("disabled"));
            repolish(key);
        }
    }
}

// Narrows down the map entries with the key's code: a single match is taken whatever the
// modifiers, twins of a modifier key are all marked, and otherwise the first entry that fits wins.
// The pointers in entries refer into m_keyMap, so no slot of keyEventCaptured may rebuild the
// keyboard during the call.
void KeyboardWidget::testKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const KeyState& state)
{
    QList<const KeyMapEntry*> entries;
    for (const KeyMapEntry& entry : std::as_const(m_keyMap))
        if (entry.key == key)
            entries.append(&entry);
    if (entries.isEmpty()) {
        reportMismatch(key, modifiers, state);
        return;
    }
    qCDebug(lcKeyboardWidget).noquote() << (state == KeyState::Active ? "Key press:" : "Key release:") << keyName(key)
                                        << modifiers;
    // The Windows key's release seldom reaches a program: it counts as tested on press.
    const KeyState applied = key == Qt::Key_Meta ? KeyState::Tested : state;
    if (entries.size() == 1) {
        mark(entries.front()->widget, applied);
        return;
    }
    if (isModifierKey(key)) {
        for (const KeyMapEntry* entry : std::as_const(entries))
            mark(entry->widget, applied);
        return;
    }
    for (const KeyMapEntry* entry : std::as_const(entries)) {
        // A keypad entry needs its modifier among those held, a plain entry needs none held. For 1
        // on a full keyboard, a press with KeypadModifier passes over the main block's key and
        // fits the keypad's.
        const bool fits = entry->modifiers != Qt::NoModifier ? (modifiers & entry->modifiers) == entry->modifiers
                                                             : modifiers == Qt::NoModifier;
        if (fits) {
            mark(entry->widget, applied);
            return;
        }
    }
    // A compact keyboard has no keypad entries, so a keypad event that still has several
    // candidates is shown as a mismatch instead of lighting one of them.
    if (m_formFactor == Compact && modifiers.testFlag(Qt::KeypadModifier)) {
        reportMismatch(key, modifiers, state);
        return;
    }
    // Held modifiers can keep a plain entry from fitting: if * is on the main block and the
    // keypad, Shift and * fit neither, and the main block's key is taken here.
    for (const KeyMapEntry* entry : std::as_const(entries)) {
        if (entry->modifiers == Qt::NoModifier) {
            mark(entry->widget, applied);
            return;
        }
    }
}

void KeyboardWidget::setAllKeys(KeyState state)
{
    for (KeyWidget* key : std::as_const(m_keys))
        key->setState(state);
}

void KeyboardWidget::mark(KeyWidget* widget, KeyState state)
{
    widget->setState(state);
    emit keyEventCaptured(widget);
}

void KeyboardWidget::reportMismatch(Qt::Key key, Qt::KeyboardModifiers modifiers, KeyState state)
{
    // The label stays up through later matching keys, until the keyboard is rebuilt or
    // setConfigurable() is called.
    m_mismatch->show();
    m_mismatch->setProperty(StateProperty,
                            state == KeyState::Active ? QStringLiteral("active") : QStringLiteral("tested"));
    repolish(m_mismatch);
    qCDebug(lcKeyboardWidget).noquote() << "Unmapped key event:" << keyName(key) << modifiers
                                        << "FormFactor:" << m_formFactor << "Language:" << m_language;
}

void KeyboardWidget::resetMismatch()
{
    m_mismatch->hide();
    // An invalid QVariant removes the dynamic property, so the label returns to its plain style.
    m_mismatch->setProperty(StateProperty, QVariant());
    repolish(m_mismatch);
}

} // namespace zkq::vormish
