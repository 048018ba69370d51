/*
 * Builds keyboards of different form factors and languages and checks which keys they hold, how
 * these look and which of them a key event lights. Each test gets its keyboard from make(), looks
 * keys up by legend or grid position, and reports presses and releases straight to testKey() with
 * no window or focus involved; the effect is read back as a key's state, the mismatch label or the
 * captured signal. make() replaces the previous keyboard, so key pointers taken before it must not
 * be used after it.
 */
#include "HardwareTestsSupport.h"
#include "RecordingHost.h"

#include "HardwareTests/src/gui/KeyWidget.h"
#include "HardwareTests/src/gui/KeyboardWidget.h"
#include "support/LogCapture.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

// Keys of a block, legend-less ones included, spacers not.
int keysIn(const QLayout* layout)
{
    int count = 0;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* key = qobject_cast<KeyWidget*>(layout->itemAt(i)->widget()); key && !key->isBlank())
            ++count;
    return count;
}
// The counterpart of keysIn: the two together account for each KeyWidget in the layout, which the
// total in BlocksOfEachLayout relies on.
int blanksIn(const QLayout* layout)
{
    int count = 0;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* key = qobject_cast<KeyWidget*>(layout->itemAt(i)->widget()); key && key->isBlank())
            ++count;
    return count;
}

using HardwareTestsSupport::stateOf;

class KeyboardWidgetTest : public ::testing::Test {
protected:
    // A testing keyboard of that form factor and language.
    KeyboardWidget& make(const char* formFactor, const char* language)
    {
        keyboard = std::make_unique<KeyboardWidget>(&host);
        // The layout is chosen in configuring mode and testing mode is entered last, which leaves
        // ordinary keys untested instead of grey.
        keyboard->setConfigurable(true);
        keyboard->setFormFactor(QString::fromLatin1(formFactor));
        keyboard->setLanguage(QString::fromLatin1(language));
        keyboard->rebuild();
        keyboard->setConfigurable(false);
        return *keyboard;
    }
    // Every key that shows the legend, as lower or upper legend.
    QList<KeyWidget*> find(const QString& legend) const
    {
        QList<KeyWidget*> found;
        for (KeyWidget* key : keyboard->keys())
            if (key->lower().legend == legend || key->upper().legend == legend)
                found.append(key);
        return found;
    }
    // Fails softly: the expectation records a count other than 1 and the test goes on with the
    // first match, or with nullptr when there is none.
    KeyWidget* one(const QString& legend) const
    {
        const QList<KeyWidget*> found = find(legend);
        EXPECT_EQ(found.size(), 1) << legend.toStdString();
        return found.value(0);
    }
    // The key of a block's grid at that row and column.
    static KeyWidget* at(QGridLayout* grid, int row, int column)
    {
        // For a key that spans several cells the grid returns the same item for each of them; an
        // empty cell or another kind of widget gives nullptr.
        QLayoutItem* item = grid->itemAtPosition(row, column);
        return item ? qobject_cast<KeyWidget*>(item->widget()) : nullptr;
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A press is reported as Active and a release, below, as Tested, so a key pressed and
        // released ends as tested.
        keyboard->testKey(key, modifiers, KeyState::Active);
    }
    void release(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        keyboard->testKey(key, modifiers, KeyState::Tested);
    }

    RecordingHost host;
    std::unique_ptr<KeyboardWidget> keyboard;
};

TEST_F(KeyboardWidgetTest, BlocksOfEachLayout)
{
    struct Case {
        const char* formFactor;
        const char* language;
        int main;
        int blanks;
        bool numPad;
    };
    // The German, Belgian and French blocks have two more keys and two legend-less ones compared
    // with the US block; the Japanese has four more keys and none without a legend. Between full
    // and compact, the keypad is the one block that differs.
    const Case cases[] = {
        { "full", "us", 60, 0, true }, { "compact", "us", 60, 0, false }, { "full", "fi", 60, 0, true },
        { "full", "jp", 64, 0, true }, { "full", "de", 62, 2, true },     { "compact", "de", 62, 2, false },
        { "full", "be", 62, 2, true }, { "compact", "fr", 62, 2, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.formFactor) + " " + c.language);
        KeyboardWidget& widget = make(c.formFactor, c.language);
        EXPECT_EQ(keysIn(widget.mainBlock()), c.main);
        EXPECT_EQ(blanksIn(widget.mainBlock()), c.blanks);
        EXPECT_EQ(keysIn(widget.functionRow()), 16);
        EXPECT_EQ(keysIn(widget.navigationCluster()), 10);
        ASSERT_EQ(widget.numPad() != nullptr, c.numPad);
        if (c.numPad) {
            EXPECT_EQ(keysIn(widget.numPad()), 17);
        }
        // For example, full German gives 62 + 2 + 16 + 10 + 17 = 107 keys and compact German,
        // without the keypad, 90.
        EXPECT_EQ(widget.keys().size(), c.main + c.blanks + 16 + 10 + (c.numPad ? 17 : 0));
        // Every row of the main block fills 30 half-key columns, the ISO Enter over the
        // legend-less keys.
        for (int row = 0; row < 5; ++row)
            EXPECT_NE(at(widget.mainBlock(), row, 29), nullptr) << row;
    }
}

TEST_F(KeyboardWidgetTest, LanguageVariantsOfTheUsBlock)
{
    make("full", "jp");
    for (const char* legend : { "漢字", "無 変換", "変換", "ローマ字", "Menu" })
        ASSERT_NE(one(QString::fromUtf8(legend)), nullptr) << legend;
    EXPECT_EQ(one("Space")->width(), 124);
    EXPECT_EQ(one("ローマ字")->lower().key, Qt::Key_Romaji);
    EXPECT_TRUE(find("`").isEmpty());

    make("full", "us");
    EXPECT_EQ(one("Space")->width(), 250);
    EXPECT_EQ(find("Alt").size(), 2);
    EXPECT_TRUE(find("Alt Gr").isEmpty());
    EXPECT_EQ(one("\\")->width(), 60);

    make("full", "fi");
    // Finnish has the same 60 keys in its main block as US, but Alt Gr takes the place of one of
    // the two Alt keys.
    EXPECT_EQ(find("Alt").size(), 1);
    EXPECT_EQ(one("Alt Gr")->lower().key, Qt::Key_AltGr);
    EXPECT_EQ(at(keyboard->mainBlock(), 4, 20), one("Alt Gr"));
}

// The legends as printed, spaces and the arrows outside the Basic Multilingual Plane
// included, and the codes each listens for.
TEST_F(KeyboardWidgetTest, LegendsAndCodes)
{
    struct Case {
        const char* language;
        const char* legend;
        int lowerKey;
        const char* upper;
        int upperKey;
    };
    // Key_unknown marks a legend that is printed but has no code to listen for: on the German 6
    // key the digit lights the key, the ampersand above it does not. Letters are listed by their
    // upper-case code, as Qt reports them, so é stands with 0xC9, which is É.
    const Case cases[] = {
        { "de", "2   ²", 0x32, "\"", 0x22 },
        { "de", "ß  \\", 0xDF, "?", 0x3F },
        { "de", "´", Qt::Key_Dead_Acute, "`", Qt::Key_unknown },
        { "de", "6", 0x36, "&", Qt::Key_unknown },
        { "de", "   μ", Qt::Key_unknown, "M", 0x4D },
        { "de", "Ä", 0xC4, "", Qt::Key_unknown },
        { "de", "Cmd", Qt::Key_Meta, "Win", Qt::Key_Meta },
        { "be", "é  ~", 0xC9, "2", 0x32 },
        { "be", "è  `", 0xC8, "7", 0x37 },
        { "be", "à  @", 0xC0, "0", 0x30 },
        { "be", "ù", 0xD9, "%", 0x25 },
        { "be", "&", 0x31, "1", 0x31 },
        { "fr", "^", Qt::Key_Dead_Circumflex, "¨", Qt::Key_Dead_Circumflex },
        { "fr", "*", 0x2A, "μ", 0x2A },
        { "fr", "$  ¤", 0x24, "£", Qt::Key_Dead_Currency },
        { "fr", " €", 0xA4, "E", 0x45 },
        { "us", "\xF0\x9F\x9E\x81", Qt::Key_Up, "", Qt::Key_unknown },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.legend);
        make("compact", c.language);
        QList<KeyWidget*> keys;
        for (KeyWidget* key : keyboard->keys())
            if (key->lower().legend == QString::fromUtf8(c.legend))
                keys.append(key);
        ASSERT_FALSE(keys.isEmpty());
        const KeyWidget* key = keys.front();
        EXPECT_EQ(int(key->lower().key), c.lowerKey);
        EXPECT_EQ(key->upper().legend, QString::fromUtf8(c.upper));
        EXPECT_EQ(int(key->upper().key), c.upperKey);
        EXPECT_EQ(key->lower().modifiers, Qt::NoModifier);
    }
    // The ISO Enter spans two rows, 39 wide; the right-hand Ctrl is one pixel narrower.
    make("full", "de");
    KeyWidget* enter = find("Enter").front();
    EXPECT_EQ(enter->size(), QSize(39, 72));
    int row = -1, column = -1, rows = 0, columns = 0;
    keyboard->mainBlock()->getItemPosition(keyboard->mainBlock()->indexOf(enter), &row, &column, &rows, &columns);
    // Row 1, column 28, two rows by two columns: the key covers rows 1 and 2 of the last two
    // half-key columns, 28 and 29.
    EXPECT_EQ(QList<int>({ row, column, rows, columns }), QList<int>({ 1, 28, 2, 2 }));
    EXPECT_EQ(find("Ctrl").back()->width(), 60);
    // Keypad keys require the keypad modifier, on both legends.
    KeyWidget* home = at(keyboard->numPad(), 1, 0);
    EXPECT_EQ(home->lower().key, Qt::Key_Home);
    EXPECT_EQ(home->upper().key, Qt::Key_7);
    EXPECT_EQ(home->lower().modifiers, Qt::KeypadModifier);
    EXPECT_EQ(home->upper().modifiers, Qt::KeypadModifier);
    EXPECT_EQ(at(keyboard->numPad(), 4, 0)->size(), QSize(82, 35));
}

TEST_F(KeyboardWidgetTest, LabelSizes)
{
    make("full", "us");
    EXPECT_EQ(one("A")->lowerLabel()->objectName(), "BigText");
    EXPECT_EQ(one("Backspace")->lowerLabel()->objectName(), "SmallText");
    KeyWidget* seven = find("7").front();
    EXPECT_EQ(seven->upperLabel()->objectName(), "SmallText");
    EXPECT_EQ(seven->lowerLabel()->objectName(), "SmallText");
    // Two UTF-16 units: small.
    EXPECT_EQ(at(keyboard->navigationCluster(), 3, 1)->lowerLabel()->objectName(), "SmallText");
}

// Which keys an event lights: twins together, keypad against navigation, the first
// fitting entry, and the mismatch message otherwise.
TEST_F(KeyboardWidgetTest, EventsMarkTheirKeys)
{
    LogCapture log;
    // The key press messages are debug output, so the category is switched on for the checks of
    // the log at the end.
    QLoggingCategory::setFilterRules(QStringLiteral("test.keyboard.widget.debug=true"));
    make("full", "us");
    QSignalSpy captured(keyboard.get(), &KeyboardWidget::keyEventCaptured);

    const auto twins = [&](const char* legend, Qt::Key key) {
        SCOPED_TRACE(legend);
        const QList<KeyWidget*> pair = find(QString::fromLatin1(legend));
        ASSERT_EQ(pair.size(), 2);
        // The Shift press carries its own modifier and must still light both keys. The Cmd pair
        // goes straight to tested on the press, without an active stage.
        press(key, key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::NoModifier);
        for (KeyWidget* k : pair)
            EXPECT_EQ(stateOf(k), key == Qt::Key_Meta ? "tested" : "active");
        release(key);
        for (KeyWidget* k : pair)
            EXPECT_EQ(stateOf(k), "tested");
    };
    twins("Shift", Qt::Key_Shift);
    twins("Ctrl", Qt::Key_Control);
    twins("Alt", Qt::Key_Alt);
    twins("Cmd", Qt::Key_Meta);
    // One signal for each key marked: 4 pairs, 2 keys, a press and a release make 4 x 2 x 2 = 16.
    EXPECT_EQ(captured.count(), 16);

    // The keypad's Home/7 needs the keypad modifier; the navigation Home none.
    KeyWidget* navigationHome = at(keyboard->navigationCluster(), 0, 1);
    KeyWidget* keypadHome = at(keyboard->numPad(), 1, 0);
    press(Qt::Key_Home, Qt::KeypadModifier);
    EXPECT_EQ(stateOf(keypadHome), "active");
    EXPECT_EQ(stateOf(navigationHome), "untested");
    // Without the keypad modifier the same code goes to the navigation block, so this release
    // marks another key than the press before it.
    release(Qt::Key_Home);
    EXPECT_EQ(stateOf(navigationHome), "tested");
    // A keypad 7 lights the keypad, a plain 7 the main block, Ctrl+7 falls back to it.
    KeyWidget* mainSeven = find("7").front();
    press(Qt::Key_7, Qt::KeypadModifier);
    EXPECT_EQ(stateOf(mainSeven), "untested");
    press(Qt::Key_7, Qt::ControlModifier);
    EXPECT_EQ(stateOf(mainSeven), "active");
    // Return is the main block's Enter, Enter with the keypad modifier the keypad's.
    KeyWidget* keypadEnter = at(keyboard->numPad(), 3, 3);
    release(Qt::Key_Return);
    EXPECT_EQ(stateOf(at(keyboard->mainBlock(), 2, 26)), "tested");
    EXPECT_EQ(stateOf(keypadEnter), "untested");
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(stateOf(keypadEnter), "active");

    // No key of that code: the message in the press colour, then the release colour.
    EXPECT_FALSE(keyboard->mismatchLabel()->isVisibleTo(keyboard.get()));
    const qsizetype before = captured.count();
    press(Qt::Key_F13);
    EXPECT_TRUE(keyboard->mismatchLabel()->isVisibleTo(keyboard.get()));
    EXPECT_EQ(keyboard->mismatchLabel()->property("state").toString(), "active");
    release(Qt::Key_F13);
    EXPECT_EQ(keyboard->mismatchLabel()->property("state").toString(), "tested");
    EXPECT_EQ(captured.count(), before);
    EXPECT_TRUE(log.Contains("Unmapped key event: Key_F13"));
    EXPECT_TRUE(log.Contains("Key press: Key_Home"));
    // The rules hold for the whole process and are reset so that later tests do not run with this
    // category switched on.
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(KeyboardWidgetTest, LayoutCases)
{
    // Belgian 0x31: the "&" entry fits first; the keypad's 1 needs its modifier.
    make("full", "be");
    KeyWidget* ampersand = one("&");
    KeyWidget* keypadOne = at(keyboard->numPad(), 3, 0);
    press(Qt::Key_1);
    EXPECT_EQ(stateOf(ampersand), "active");
    EXPECT_EQ(stateOf(keypadOne), "untested");
    // The mended accents light their own keys.
    press(Qt::Key(0xC9));
    EXPECT_EQ(stateOf(one("é  ~")), "active");
    EXPECT_EQ(stateOf(one("è  `")), "untested");

    // German: nothing listens for the ampersand.
    make("full", "de");
    // The ampersand is printed on the German 6 key, but that legend has no code, so the event
    // finds no match and the message appears.
    press(Qt::Key_Ampersand);
    EXPECT_TRUE(keyboard->mismatchLabel()->isVisibleTo(keyboard.get()));
    press(Qt::Key(0xC4));
    EXPECT_EQ(stateOf(one("Ä")), "active");

    // Compact: a keypad event matching several entries, none fitting, is a mismatch; one
    // matching a single key marks it.
    make("compact", "be");
    // Both legends of the Belgian key carry 0x31 and neither accepts the keypad modifier, so
    // nothing is lit. In the US case below, Home and slash each belong to one key alone, and that
    // key is marked despite the modifier.
    press(Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(stateOf(one("&")), "untested");
    EXPECT_TRUE(keyboard->mismatchLabel()->isVisibleTo(keyboard.get()));
    make("compact", "us");
    press(Qt::Key_Home, Qt::KeypadModifier);
    EXPECT_EQ(stateOf(one("Home")), "active");
    press(Qt::Key_Slash, Qt::KeypadModifier);
    EXPECT_EQ(stateOf(one("/")), "active");
    EXPECT_FALSE(keyboard->mismatchLabel()->isVisibleTo(keyboard.get()));
}

TEST_F(KeyboardWidgetTest, ModesAndUntestableKeys)
{
    KeyboardWidget& widget = make("full", "us");
    KeyWidget* print = one("Screen");
    // Testing: choices hidden, Print Screen shown disabled but still reacting.
    EXPECT_FALSE(widget.formFactorChoice()->isVisibleTo(&widget));
    EXPECT_EQ(stateOf(print), "disabled");
    EXPECT_EQ(stateOf(one("A")), "untested");
    press(Qt::Key_Print);
    EXPECT_EQ(stateOf(print), "active");
    release(Qt::Key_Print);
    EXPECT_EQ(stateOf(print), "tested");

    // A rebuild forgets the test's states.
    press(Qt::Key_A);
    widget.rebuild();
    // Keys are looked up again after the rebuild; Print Screen is back to disabled although it had
    // been tested.
    EXPECT_EQ(stateOf(one("A")), "untested");
    EXPECT_EQ(stateOf(one("Screen")), "disabled");

    // Configuring: every key grey, the choices shown; a choice rebuilds.
    widget.setConfigurable(true);
    EXPECT_TRUE(widget.formFactorChoice()->isVisibleTo(&widget));
    EXPECT_EQ(stateOf(one("A")), "disabled");
    // Choosing an entry is enough: the keypad is gone at once with no call to rebuild(). Index 1
    // is compact here and index 2 below is German.
    widget.formFactorChoice()->setCurrentIndex(1);
    EXPECT_EQ(widget.numPad(), nullptr);
    widget.languageChoice()->setCurrentIndex(2);
    EXPECT_NE(widget.mainBlock()->itemAtPosition(1, 28), nullptr);
    EXPECT_EQ(one("Ä")->property("state").toString(), "disabled");

    // Legend-less keys stay invisible and disabled, whatever reaches them.
    widget.setConfigurable(false);
    QList<KeyWidget*> blanks;
    for (KeyWidget* key : widget.keys())
        if (key->isBlank())
            blanks.append(key);
    ASSERT_EQ(blanks.size(), 2);
    KeyWidget* blank = blanks.back();
    // Sets the state directly, past the key lookup, to show that the key itself refuses to be lit.
    blank->setState(KeyState::Active);
    EXPECT_EQ(blank->objectName(), "Empty");
    EXPECT_EQ(stateOf(blank), "disabled");
}

TEST_F(KeyboardWidgetTest, SettingWordsAreCaseSensitive)
{
    struct Case {
        const char* formFactor;
        const char* language;
        int formFactorIndex;
        int languageIndex;
    };
    // An unknown word falls back to index 0, full size or US. Compact with a capital C, DE in
    // capitals and de with a trailing space count as unknown, so words are compared exactly, with
    // no trimming.
    const Case cases[] = {
        { "full", "us", 0, 0 },     { "compact", "jp", 1, 5 }, { "Compact", "DE", 0, 0 },
        { "COMPACT", "de ", 0, 0 }, { "", "", 0, 0 },          { "compact", "fr", 1, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.formFactor) + "/" + c.language);
        KeyboardWidget& widget = make(c.formFactor, c.language);
        EXPECT_EQ(widget.formFactor(), c.formFactorIndex);
        EXPECT_EQ(widget.language(), c.languageIndex);
        EXPECT_EQ(widget.numPad() == nullptr, c.formFactorIndex == 1);
    }
}

} // namespace
