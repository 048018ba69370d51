/*
 * Checks how JSON form descriptions become ConfigItem objects, covering field types, nested items,
 * secret values, action strings and item identity. Three of the four tests run a table whose
 * entries pair an input with the expected result. The form test loads items.json from the source
 * tree through Fixture and picks items out by variable name with Find. The test of secret values
 * seals its own input with encryptText, so it holds only while encryption and the parser use the
 * same build passphrase.
 */
#include "builder/package/ConfigItem.h"
#include "builder/package/EncryptedValues.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Parses the file anew on each call. EXPECT records a failed open and carries on, since ASSERT
// cannot be used in a function that returns a value; the parser then gets an empty array, and the
// size check in the calling test stops it.
QList<ConfigItem> Fixture()
{
    QFile file(QM_SOURCE_DIR "/tests/builder/package/items.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<ConfigItem> items;
    ConfigItem::parseItems(QJsonDocument::fromJson(file.readAll()).array(), items);
    return items;
}

// Searches depth first: an item is compared before its children, and its children before its next
// sibling, so the first match in form order wins. The result points into the given list, which
// must outlive it and stay unchanged. It is nullptr when no item at any depth has the variable.
const ConfigItem* Find(const QList<ConfigItem>& items, const QString& variable)
{
    for (const ConfigItem& item : items) {
        if (item.Variable == variable)
            return &item;
        if (const ConfigItem* child = Find(item.Children, variable))
            return child;
    }
    return nullptr;
}

// Lists the given level only, in order; children are not entered.
QStringList Variables(const QList<ConfigItem>& items)
{
    QStringList variables;
    for (const ConfigItem& item : items)
        variables << item.Variable;
    return variables;
}

} // namespace

TEST(ConfigItem, ParsesTheManifestForm)
{
    const QList<ConfigItem> items = Fixture();
    const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    // The checkbox word and the number are dropped, the checkbox's child with it.
    ASSERT_EQ(items.size(), 13);
    EXPECT_EQ(Find(items, "DROPPED"), nullptr);
    EXPECT_EQ(Find(items, "CHILD"), nullptr);
    // The variables at positions 2 and 3 must be lower-case UUIDs without braces and must differ,
    // so that these two items cannot share a name.
    const QString first = items.at(2).Variable;
    const QString second = items.at(3).Variable;
    EXPECT_TRUE(uuid.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(uuid.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);

    struct Case {
        const char* variable;
        std::function<void(const ConfigItem&)> check;
    };
    const Case cases[] = {
        { "SLIDER",
          [](const ConfigItem& i) {
              EXPECT_EQ(i.type(), ConfigItemType::Slider);
              EXPECT_EQ(i.Value.toString(), "10");
              // The value 10 stays above the maximum of 9: neither parsing nor value() limits it
              // to the range.
              EXPECT_EQ(i.value().toInt(), 10);
              EXPECT_EQ(i.Minimum, 2);
              EXPECT_EQ(i.Maximum, 9);
          } },
        { "BOUNDS",
          [](const ConfigItem& i) {
              EXPECT_EQ(i.Minimum, 0);
              EXPECT_EQ(i.Maximum, 100);
              EXPECT_EQ(i.Step, 3);
              EXPECT_EQ(i.value(), QVariant(0));
          } },
        { "DAMAGED",
          [](const ConfigItem& i) {
              EXPECT_TRUE(i.Encrypted);
              // The item stays marked as secret although its value came out empty.
              EXPECT_EQ(i.Value.toString(), "");
          } },
        { "MULTI",
          [](const ConfigItem& i) {
              EXPECT_EQ(i.Separator, ",");
              // A failed ASSERT leaves just this lambda. It guards the at() calls below, and the
              // loop still goes on to the next case.
              ASSERT_EQ(i.Choices.size(), 3);
              EXPECT_EQ(i.Choices.at(2).first, "C");
              EXPECT_EQ(i.Choices.at(2).second.toInt(), 3);
              ASSERT_EQ(i.ChoiceActions.size(), 1);
              EXPECT_EQ(i.ChoiceActions.at(0).first, "a");
              EXPECT_EQ(i.ChoiceActions.at(0).second.Arguments, QStringList { "PROXY" });
              EXPECT_TRUE(i.Action.isEmpty());
              // Action is empty here, yet hasAction() is true: an action tied to a choice counts
              // as well as one on the item itself.
              EXPECT_TRUE(i.hasAction());
          } },
        { "PIPES",
          [](const ConfigItem& i) {
              EXPECT_EQ(i.Separator, " | ");
          } },
        { "SELECT",
          [](const ConfigItem& i) {
              EXPECT_EQ(i.Action.Name, "toggleVisible");
              EXPECT_EQ(i.Action.Arguments, (QStringList { "A", "B" }));
              EXPECT_TRUE(i.ChoiceActions.isEmpty());
              EXPECT_TRUE(i.hasAction());
          } },
        { "BOOL",
          [](const ConfigItem& i) {
              EXPECT_TRUE(i.Action.isEmpty());
              EXPECT_FALSE(i.hasAction());
              EXPECT_EQ(i.value(), QVariant(true));
          } },
        { "GROUP",
          [](const ConfigItem& i) {
              EXPECT_TRUE(i.Exclusive);
              EXPECT_EQ(Variables(i.Children), (QStringList { "FIRST", "SECOND" }));
              EXPECT_EQ(i.Children.at(0).value(), QVariant(false));
              EXPECT_EQ(i.Children.at(1).Action.Arguments, (QStringList { "URL", "USER", "PASS", "CERT" }));
          } },
        { "ACCORDION",
          [](const ConfigItem& i) {
              EXPECT_EQ(i.AppearsOn, BuildMode::Advanced);
              EXPECT_FALSE(i.Visible);
              EXPECT_FALSE(i.Exclusive);
              ASSERT_EQ(i.Children.size(), 1);
              EXPECT_EQ(i.Children.at(0).Filter, "*.xml");
              // A child answers for its own mode: this one appears in Simple although its parent
              // belongs to Advanced.
              EXPECT_TRUE(i.Children.at(0).appearsOn(BuildMode::Simple));
              EXPECT_FALSE(i.Children.at(0).appearsOn(BuildMode::Advanced));
          } },
        { "WRONG_TYPES",
          [](const ConfigItem& i) {
              EXPECT_FALSE(i.Encrypted);
              EXPECT_TRUE(i.Enabled);
              EXPECT_TRUE(i.Visible);
              EXPECT_TRUE(i.Required);
              EXPECT_EQ(i.Name, "");
              EXPECT_EQ(i.Filter, "");
              EXPECT_EQ(i.ValidationPattern, "[a-z]+");
              EXPECT_EQ(i.AppearsOn, BuildMode::Undetermined);
              // Undetermined does not hide an item; it places it in both modes.
              EXPECT_TRUE(i.appearsOn(BuildMode::Simple) && i.appearsOn(BuildMode::Advanced));
          } },
        { "BUTTON",
          [](const ConfigItem& i) {
              EXPECT_TRUE(i.Action.isEmpty());
          } },
    };
    for (const Case& c : cases) {
        const ConfigItem* item = Find(items, c.variable);
        // This ends the whole test, because the check would dereference the null pointer. The
        // variable is streamed here since SCOPED_TRACE only starts afterwards.
        ASSERT_NE(item, nullptr) << c.variable;
        SCOPED_TRACE(c.variable);
        c.check(*item);
    }
}

TEST(ConfigItem, EncryptedValuesArriveDecryptedAndStaySecret)
{
    // Sealed at run time, so the test works with whatever passphrase the build has.
    const QString sealed = "<enc>" + encryptText(secretValuePassphrase(), "S3cret!");
    struct Case {
        QJsonObject item;
        bool encrypted;
        QString value;
    };
    // The prefix decides whether a value is decrypted: it wins over "encrypted": false, while
    // "encrypted": true on plain text marks the item and leaves the text alone. The prefix is
    // matched by case, so "<ENC>upper" stays as written. A bare "<enc>" has nothing behind it and
    // gives an empty value that still counts as secret.
    const Case cases[] = {
        { { { "type", "text" }, { "value", sealed } }, true, "S3cret!" },
        { { { "type", "text" }, { "value", sealed }, { "encrypted", false } }, true, "S3cret!" },
        { { { "type", "text" }, { "value", "plain" }, { "encrypted", true } }, true, "plain" },
        { { { "type", "text" }, { "value", "<ENC>upper" } }, false, "<ENC>upper" },
        { { { "type", "selection" }, { "value", sealed } }, true, "S3cret!" },
        { { { "type", "text" }, { "value", "<enc>" } }, true, "" },
    };
    for (const Case& c : cases) {
        QList<ConfigItem> items;
        ConfigItem::parseItems(QJsonArray { c.item }, items);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.at(0).Encrypted, c.encrypted) << c.value.toStdString();
        EXPECT_EQ(items.at(0).Value.toString(), c.value);
    }
    // Built from the command line, a value is stored as given.
    const ConfigItem given("V", sealed, QString());
    EXPECT_EQ(given.Value.toString(), sealed);
    EXPECT_FALSE(given.Encrypted);
}

TEST(ConfigItem, ParsesActions)
{
    struct Case {
        const char* text;
        const char* name;
        QStringList arguments;
    };
    // Empty parts disappear, but parts made of blanks do not: "A,,B" gives two arguments, while
    // "A, ,B" keeps its middle part, trimmed to an empty string. In the same way "toggleEnabled(
    // )" has one empty argument and "toggleEnabled()" is refused. The whole text must match,
    // including letter case and no blanks at either end. A known name with too few arguments, such
    // as three for validateMcCredentials, is refused too. A refused text gives an empty name and
    // no arguments.
    const Case cases[] = {
        { "toggleEnabled(X)", "toggleEnabled", { "X" } },
        { "toggleEnabled(X, Y, Z)", "toggleEnabled", { "X", "Y", "Z" } },
        { "toggleVisible(A, ,B)", "toggleVisible", { "A", "", "B" } },
        { "toggleVisible(A,,B)", "toggleVisible", { "A", "B" } },
        { "toggleEnabled(f(x))", "toggleEnabled", { "f(x)" } },
        { "validateMcCredentials(URL, USER, PASS, CERT)", "validateMcCredentials", { "URL", "USER", "PASS", "CERT" } },
        { "validateMcCredentials(URL, USER, PASS)", "", {} },
        { "toggleEnabled()", "", {} },
        { "toggleEnabled( )", "toggleEnabled", { "" } },
        { "toggleEnabled", "", {} },
        { "ToggleEnabled(X)", "", {} },
        { "toggleEnabled(X) ", "", {} },
        { " toggleEnabled(X)", "", {} },
        { "showHelp(X)", "", {} },
        { "", "", {} },
    };
    for (const Case& c : cases) {
        const ConfigItemAction action = ConfigItem::parseAction(c.text);
        EXPECT_EQ(action.Name, c.name) << c.text;
        EXPECT_EQ(action.Arguments, c.arguments) << c.text;
    }
}

TEST(ConfigItem, CopiesKeepTheirIdentity)
{
    const ConfigItem item;
    ConfigItem copy = item;
    copy.Value = "changed";
    // Equality is about identity, not content: a copy with another Value still equals its source,
    // while two default-built items differ.
    EXPECT_TRUE(copy == item);
    EXPECT_FALSE(ConfigItem() == item);
    EXPECT_FALSE(item.Id.isNull());
    EXPECT_EQ(item.Variable, "");
    EXPECT_EQ(parseConfigItemType("MultiSelection"), ConfigItemType::Multiselection);
    EXPECT_EQ(parseConfigItemType("checkbox"), ConfigItemType::None);
}
