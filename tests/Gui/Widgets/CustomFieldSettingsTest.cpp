/*
 * Drives the custom field page through its own widgets and checks what ends up in an Options
 * object. CustomFieldPage shows the page, and Cell finds the editor inside a table cell so that a
 * test can type or click as a user would. Stored fields go in through StoreField and Load and come
 * back out through Save, after which the tests read the "user<n>" keys. Table rows count from 0
 * while field numbers count from 1 and can have gaps, so the two must not be mixed up.
 */
#include "Gui/Widgets/CustomFieldSettings.h"
#include "Gui/Widgets/PageWidgets.h"

#include "Gui/Widgets/CustomHeader.h"
#include "common/Options.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using PageWidgets::Text;

namespace {

// The values serve directly as column indexes, so their order has to match the columns of the
// page's table.
enum Column { Id, FieldName, Type, Values, Preview, Required, PerDevice, Show, Pattern, Hint, Delete };

// The cell widget is only a holder, and the editor is searched for among its descendants. A cell
// without a widget, or a holder without a T, gives null; the tests dereference most results
// unchecked and so rely on the editor being there.
template <class T>
T* Cell(const CustomFieldSettings& page, int tableRow, int column)
{
    QWidget* holder = page.Table()->cellWidget(tableRow, column);
    return holder ? holder->findChild<T*>() : nullptr;
}

QStringList Numbers(const CustomFieldSettings& page)
{
    // The number is a plain table item and not a cell widget, so it is read through item() and not
    // through Cell. The list keeps the row order, which lets the tests check sorting as well as
    // content.
    QStringList numbers;
    for (int row = 0; row < page.Table()->rowCount(); ++row) {
        numbers << page.Table()->item(row, Id)->text();
    }
    return numbers;
}

// Field n as the options file would hold it.
void StoreField(Options& o, int n, const std::string& name, const std::string& type, const std::string& value,
                const std::optional<std::string>& values = std::nullopt)
{
    // For n = 3 the keys are "user3-name", "user3-type" and plain "user3" for the value.
    // "user3-values" is written only when choices are given, so a text field leaves that key
    // alone.
    const std::string prefix = "user" + std::to_string(n);
    o.SetString(prefix + "-name", name);
    o.SetString(prefix + "-type", type);
    o.SetString(prefix, value);
    if (values) {
        o.SetString(prefix + "-values", *values);
    }
}

struct CustomFieldPage {
    CustomFieldSettings page;
    CustomFieldPage()
    {
        // The page is shown at once because the focus, shortcut and mouse checks need a visible
        // window.
        page.resize(900, 600);
        page.show();
    }
    void Load(Options& options)
    {
        // StoreField sets single keys only; LoadUserFields has to run first so that the page finds
        // them as user fields.
        options.LoadUserFields();
        PageWidgets::LoadBlocked(page, options);
    }
    // The slot is called by name, so renaming it still compiles here and fails only when the test
    // runs.
    void Add() { QMetaObject::invokeMethod(&page, "OnAddField"); }
    QLineEdit* ValueEdit(int row) const { return Cell<QLineEdit>(page, row, Values); }
    // Index 0 is the text field, 1 the droplist and 2 the multidroplist, stored as "input",
    // "dropdown" and "multidropdown".
    void SetType(int row, int index) const { Cell<QComboBox>(page, row, Type)->setCurrentIndex(index); }
    // The same button opens the preview and, clicked again, brings the editor back.
    void TogglePreview(int row) const { Cell<QPushButton>(page, row, Preview)->click(); }
};

} // namespace

TEST(CustomFieldSettingsTest, ANewFieldTakesTheSmallestFreeNumberAndItsDefaults)
{
    CustomFieldPage p;
    // hasFocus() is true only inside the active window, so the focus check further down depends on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.page));
    Options options;
    for (int n = 1; n <= 5; ++n) {
        StoreField(options, n, std::string("F").append(std::to_string(n)), "input", "v");
    }
    p.Load(options);
    EXPECT_EQ(Numbers(p.page), QStringList({ "1", "2", "3", "4", "5" }));
    QSignalSpy modified(&p.page, &SettingsWidget::SettingsModified);
    // Row 2 holds field 3, so the delete leaves a gap between the numbers 2 and 4.
    Cell<QPushButton>(p.page, 2, Delete)->click();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(Numbers(p.page), QStringList({ "1", "2", "4", "5" }));

    modified.clear();
    // Ctrl+A adds a field. The smallest free number is 3, and the new row goes in at index 2, not
    // at the end, so the numbers stay ascending.
    QTest::keyClick(&p.page, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Numbers(p.page), QStringList({ "1", "2", "3", "4", "5" }));
    EXPECT_EQ(modified.count(), 0) << "adding is no change until the field has a name";
    EXPECT_TRUE(Cell<QLineEdit>(p.page, 2, FieldName)->hasFocus());
    EXPECT_EQ(Cell<QComboBox>(p.page, 2, Type)->currentText(), "Textfield");
    EXPECT_TRUE(Cell<QCheckBox>(p.page, 2, Required)->isChecked());
    EXPECT_FALSE(Cell<QCheckBox>(p.page, 2, PerDevice)->isChecked());
    EXPECT_TRUE(Cell<QCheckBox>(p.page, 2, Show)->isChecked());
    // A new field is a text field without a pattern: there are no choices to preview, and a hint
    // can be typed only once a pattern is set.
    EXPECT_FALSE(Cell<QPushButton>(p.page, 2, Preview)->isEnabled());
    EXPECT_FALSE(Cell<QLineEdit>(p.page, 2, Hint)->isEnabled());

    // A nameless field is not saved.
    p.page.Save(options);
    EXPECT_FALSE(options.IsSet("user3-name"));
    EXPECT_FALSE(options.IsSet("user3"));
    // Fields 1, 2, 4 and 5 remain; the nameless field 3 is on the page but not among the saved
    // ones.
    EXPECT_EQ(options.GetUserFields().size(), 4u);
}

TEST(CustomFieldSettingsTest, TheEleventhFieldIsRefusedWithAnErrorThatGoesAway)
{
    CustomFieldPage p;
    for (int n = 0; n < 10; ++n) {
        p.Add();
    }
    EXPECT_EQ(p.page.Table()->rowCount(), 10);
    EXPECT_TRUE(p.page.ErrorLabel()->isHidden());
    p.Add();
    EXPECT_EQ(p.page.Table()->rowCount(), 10);
    EXPECT_FALSE(p.page.ErrorLabel()->isHidden());
    EXPECT_EQ(p.page.ErrorLabel()->text(),
              "Error encountered: Unable to add new field. Maximum number of custom fields has been reached.");
    // findChild without a name takes any timer below the page, so this relies on the error timer
    // being the one it finds.
    QTimer* timer = p.page.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10000);
    EXPECT_TRUE(timer->isSingleShot());
    // What the timer's end sends, without waiting ten seconds for it.
    emit p.page.ResetError();
    EXPECT_TRUE(p.page.ErrorLabel()->isHidden());
    EXPECT_TRUE(p.page.ErrorLabel()->text().isEmpty());
}

TEST(CustomFieldSettingsTest, ListChoicesAreNormalisedAndTheirDefaultsStored)
{
    // type is the index for SetType, normalised is the editor's text after saving, and values and
    // value are the stored choices and defaults. A "~" after a choice marks it as a default.
    struct Case {
        const char* name;
        int type;
        QString typed;
        QString normalised;
        std::string values;
        std::string value;
    };
    // In the first case the commas give " red ", " green ~ ", "", " blue ". The empty piece is
    // dropped, the rest is trimmed, and "green~" loses its mark in the stored choices and becomes
    // the value. The last case keeps its blank piece as an empty choice, so a piece counts as
    // empty by its text before trimming.
    const Case cases[] = {
        { "droplist with spaces and an empty choice", 1, " red , green ~ ,, blue ", "red,green~,blue", "red,green,blue",
          "green" },
        { "multidroplist with two defaults", 2, "a~,b~,c", "a~,b~,c", "a,b,c", "a,b" },
        { "multidroplist without a default", 2, "a,b,c", "a,b,c", "a,b,c", "unset" },
        { "a choice of spaces only stays as an empty one", 1, "a,   ,b", "a,,b", "a,,b", "unset" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomFieldPage p;
        p.Add();
        Cell<QLineEdit>(p.page, 0, FieldName)->setText("Colour");
        p.SetType(0, c.type);
        p.ValueEdit(0)->setText(c.typed);
        Options options;
        p.page.Save(options);
        // Saving also rewrites the editor, so its text has to be read after Save.
        EXPECT_EQ(p.ValueEdit(0)->text(), c.normalised);
        EXPECT_EQ(Text(options, "user1-values"), c.values);
        EXPECT_EQ(Text(options, "user1"), c.value);
        EXPECT_EQ(Text(options, "user1-type"), c.type == 1 ? "dropdown" : "multidropdown");
    }
}

TEST(CustomFieldSettingsTest, ChoiceValidators)
{
    Options options;
    StoreField(options, 1, "One", "dropdown", "unset", "a,b");
    StoreField(options, 2, "Many", "multidropdown", "unset", "a,b");
    CustomFieldPage p;
    p.Load(options);
    int position = 0;
    // validate() takes text and position by non-const reference, which is why both are named
    // variables.
    QString twoDefaults = "a~,b~";
    // A droplist allows one default at most. The check accepts Invalid as well as Intermediate,
    // since either keeps the text from being acceptable.
    EXPECT_NE(p.ValueEdit(0)->validator()->validate(twoDefaults, position), QValidator::Acceptable);
    EXPECT_EQ(p.ValueEdit(1)->validator()->validate(twoDefaults, position), QValidator::Acceptable);
    QString oneDefault = "a,b~";
    EXPECT_EQ(p.ValueEdit(0)->validator()->validate(oneDefault, position), QValidator::Acceptable);
}

TEST(CustomFieldSettingsTest, LoadMarksTheSelectedChoices)
{
    Options options;
    StoreField(options, 1, "Site", "dropdown", "South", "North,South,East");
    // The choices are "unset" here but the value is "p,q", so the editor is filled from the value
    // and shows both as marked choices.
    StoreField(options, 2, "Tags", "multidropdown", "p,q", "unset");
    CustomFieldPage p;
    p.Load(options);
    EXPECT_EQ(p.ValueEdit(0)->text(), "North,South~,East");
    EXPECT_EQ(p.ValueEdit(1)->text(), "p~,q~");
    EXPECT_EQ(Cell<QComboBox>(p.page, 1, Type)->currentText(), "Multidroplist");
    EXPECT_FALSE(Cell<QLineEdit>(p.page, 0, Pattern)->isEnabled());
}

TEST(CustomFieldSettingsTest, PreviewShowsTheDefaultsAndSaveClosesIt)
{
    CustomFieldPage p;
    p.Add();
    Cell<QLineEdit>(p.page, 0, FieldName)->setText("Site");
    p.SetType(0, 1);
    p.ValueEdit(0)->setText("North, South~");
    p.TogglePreview(0);
    // ValueWidget takes the field number, so 1 means the field in row 0. While the preview is open
    // the widget is a combo box; the cast gives null for the line edit, which the assertion below
    // catches.
    auto* combo = qobject_cast<QComboBox*>(p.page.ValueWidget(1));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "South");
    EXPECT_EQ(combo->count(), 2);
    EXPECT_TRUE(Cell<QPushButton>(p.page, 0, Preview)->toolTip().startsWith("Edit the available choices"));
    p.TogglePreview(0);
    ASSERT_NE(qobject_cast<QLineEdit*>(p.page.ValueWidget(1)), nullptr);
    EXPECT_EQ(p.ValueEdit(0)->text(), "North,South~") << "the editor comes back normalised";

    // Without a default the preview shows the placeholder; an empty list closed by
    // saving is stored as "unset".
    p.ValueEdit(0)->setText("North");
    p.TogglePreview(0);
    // The widget is fetched anew after a toggle, because the toggle swaps the combo box and the
    // line edit; a pointer from before must not be used for the new state.
    combo = qobject_cast<QComboBox*>(p.page.ValueWidget(1));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->placeholderText(), "-- No Selection --");
    p.TogglePreview(0);
    p.ValueEdit(0)->clear();
    // The preview is left open on purpose, so that Save has to close it and still store the
    // emptied list.
    p.TogglePreview(0);
    Options options;
    p.page.Save(options);
    EXPECT_NE(qobject_cast<QLineEdit*>(p.page.ValueWidget(1)), nullptr) << "saving closed the preview";
    EXPECT_EQ(Text(options, "user1-values"), "unset");
    EXPECT_EQ(Text(options, "user1"), "unset");
}

TEST(CustomFieldSettingsTest, TextFieldPatternHintAndTypeChange)
{
    CustomFieldPage p;
    p.Add();
    Cell<QLineEdit>(p.page, 0, FieldName)->setText("Asset");
    QLineEdit* pattern = Cell<QLineEdit>(p.page, 0, Pattern);
    QLineEdit* hint = Cell<QLineEdit>(p.page, 0, Hint);
    pattern->setText("^\\d+$");
    EXPECT_TRUE(hint->isEnabled());
    hint->setText("digits");
    // Clearing the pattern disables the hint but keeps its text, which is why "digits" is still
    // saved below.
    pattern->clear();
    EXPECT_FALSE(hint->isEnabled());
    p.ValueEdit(0)->setText(" A-17 ");
    Options options;
    p.page.Save(options);
    EXPECT_EQ(Text(options, "user1"), " A-17 ") << "a text value is stored as typed";
    EXPECT_EQ(Text(options, "user1-pattern"), "");
    EXPECT_EQ(Text(options, "user1-pattern-hint"), "digits");
    // An empty string and a missing key are different results: the cleared pattern is stored as
    // "", while a text field gets no choices key at all.
    EXPECT_EQ(Text(options, "user1-values"), std::nullopt);

    // A list turned back into a text field keeps the typed text as its value.
    p.SetType(0, 1);
    EXPECT_FALSE(pattern->isEnabled());
    p.ValueEdit(0)->setText("x,y~");
    p.SetType(0, 0);
    EXPECT_TRUE(pattern->isEnabled());
    p.page.Save(options);
    // For a text field "~" has no meaning, so the mark is stored as part of the value.
    EXPECT_EQ(Text(options, "user1"), "x,y~");
    EXPECT_EQ(Text(options, "user1-type"), "input");
}

TEST(CustomFieldSettingsTest, ALockedFieldStaysAsLoaded)
{
    Options options;
    StoreField(options, 2, "Operator", "input", "Kim");
    options.SetBool("user2-locked", true);
    CustomFieldPage p;
    p.Load(options);
    QLineEdit* name = Cell<QLineEdit>(p.page, 0, FieldName);
    EXPECT_FALSE(name->isEnabled());
    EXPECT_EQ(name->toolTip(), "This field is locked and cannot be edited");
    EXPECT_FALSE(Cell<QPushButton>(p.page, 0, Delete)->isEnabled());
    // A disabled button cannot be clicked, so the slot is called directly to show that it refuses
    // by itself. Its argument is the field number 2, although the field is in row 0.
    QMetaObject::invokeMethod(&p.page, "OnDeleteField", Q_ARG(int, 2));
    EXPECT_EQ(p.page.Table()->rowCount(), 1);
    EXPECT_EQ(p.page.ErrorLabel()->text(), "Error encountered: This field is locked and cannot be deleted.");
    p.page.Save(options);
    EXPECT_TRUE(options.GetBool("user2-locked"));
    EXPECT_EQ(Text(options, "user2"), "Kim");
    EXPECT_EQ(Text(options, "user2-name"), "Operator");
}

TEST(CustomFieldSettingsTest, TheHeaderButtonAddsOnAPressAndReleaseInside)
{
    CustomFieldPage p;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.page));
    CustomHeader* header = p.page.Header();
    // repaint() paints at once instead of queueing, so the button's rectangle is read after the
    // header has been drawn.
    header->viewport()->repaint();
    const QRect button = header->AddButtonRect();
    ASSERT_TRUE(button.isValid());
    QTest::mouseMove(header->viewport(), button.center());
    EXPECT_TRUE(header->IsHovered());
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_TRUE(header->IsPressed());
    // The release is at the same height but at x = 5, outside the button, so the press alone must
    // not add a row.
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(5, button.center().y()));
    EXPECT_EQ(p.page.Table()->rowCount(), 0) << "released outside the button";
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(p.page.Table()->rowCount(), 1);
}
