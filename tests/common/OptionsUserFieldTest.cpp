#include "common/Options.h"

#include <gtest/gtest.h>

using Common::DataStructs::UserField;

namespace {

std::string OptionName(unsigned n, int which)
{
    std::string names[10];
    Options::GetUserFieldOptionNames(n, &names[0], &names[1], &names[2], &names[3], &names[4], &names[5], &names[6],
                                     &names[7], &names[8], &names[9]);
    return names[which];
}

enum Which { Name, Type, Value, Values, Required, PerDevice, Locked, ShowInEditor, Pattern, PatternHint };

} // namespace

TEST(OptionsUserFieldTest, OptionNames)
{
    const char* expected[] = { "user10-name",     "user10-type",        "user10",        "user10-values",
                               "user10-required", "user10-per-device",  "user10-locked", "user10-show-in-editor",
                               "user10-pattern",  "user10-pattern-hint" };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(OptionName(10, i), expected[i]);
    std::string value;
    Options::GetUserFieldOptionNames(3, nullptr, nullptr, &value, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
    EXPECT_EQ(value, "user3");
}

TEST(OptionsUserFieldTest, ReadingFields)
{
    struct Case {
        const char* name;
        unsigned n;
        std::vector<std::pair<Which, std::string>> texts;
        bool listed;
        std::string value;
        bool isText;
        bool isMulti;
        std::vector<std::string> choices;
    };
    const Case cases[] = {
        { "unset value", 3, { { Value, "unset" }, { Name, "Site" } }, true, "", true, false, {} },
        { "only values", 4, { { Values, "a,b" } }, true, "", false, false, { "a", "b" } },
        { "multidropdown", 5, { { Type, "MultiDropDown" }, { Values, "a,b" } }, true, "", false, true, { "a", "b" } },
        { "input with values", 6, { { Type, "input" }, { Values, "x" } }, true, "", false, false, { "x" } },
        { "comma value", 7, { { Value, "x,y" }, { Type, "input" } }, true, "x,y", true, true, {} },
        { "markers single", 8, { { Values, " a~ , b ,,c~ " } }, true, "", false, false, { "a~", "b", "c" } },
        { "markers multi",
          8,
          { { Values, " a~ , b ,,c~ " }, { Type, "multidropdown" } },
          true,
          "",
          false,
          true,
          { "a~", "b", "c~" } },
        { "double marker", 9, { { Values, "a~~b" } }, true, "", false, false, { "ab~" } },
        { "unset values", 2, { { Values, "unset" } }, true, "", false, false, {} },
        { "dropdown word", 2, { { Type, "dropdown" }, { Value, "v" } }, true, "v", true, false, {} },
        { "undefined", 1, { { Name, "Only a name" } }, false, "", true, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        for (const auto& [which, text] : c.texts)
            ASSERT_TRUE(options.SetString(OptionName(c.n, which), text));
        UserField field;
        ASSERT_EQ(options.ReadUserField(c.n, field), c.listed);
        if (!c.listed) {
            EXPECT_EQ(field.Index, 0);
            continue;
        }
        EXPECT_EQ(field.Index, static_cast<int>(c.n));
        EXPECT_EQ(field.Value, c.value);
        EXPECT_EQ(field.IsTextField, c.isText);
        EXPECT_EQ(field.IsMultiSelect, c.isMulti);
        EXPECT_EQ(field.PromptOptions, c.choices);
    }
}

TEST(OptionsUserFieldTest, FlagsAndTexts)
{
    Options options;
    options.SetString("user2", "v");
    UserField defaults;
    ASSERT_TRUE(options.ReadUserField(2, defaults));
    EXPECT_FALSE(defaults.Required);
    EXPECT_TRUE(defaults.ShowInEditor);
    EXPECT_EQ(defaults.MaxLength, 60);
    EXPECT_EQ(defaults.EntityId, -1);

    options.SetString("user2-name", "unset");
    options.SetBool("user2-required", true);
    options.SetBool("user2-per-device", true);
    options.SetBool("user2-locked", true);
    options.SetBool("user2-show-in-editor", false);
    options.SetString("user2-pattern", "^[0-9]+$");
    options.SetString("user2-pattern-hint", "digits");
    UserField field;
    ASSERT_TRUE(options.ReadUserField(2, field));
    EXPECT_EQ(field.Name, "unset");
    EXPECT_TRUE(field.Required);
    EXPECT_TRUE(field.PerDevice);
    EXPECT_TRUE(field.Locked);
    EXPECT_FALSE(field.ShowInEditor);
    EXPECT_EQ(field.ValidationPattern, "^[0-9]+$");
    EXPECT_EQ(field.PatternHint, "digits");
}

TEST(OptionsUserFieldTest, ListAndSelections)
{
    Options options;
    options.SetString("user10", "ten");
    options.SetString("user1", "one");
    options.SetString("user3-values", "a");
    options.SetBool("user3-per-device", true);
    EXPECT_FALSE(options.HasUserFields());
    options.LoadUserFields();
    ASSERT_TRUE(options.HasUserFields());
    const auto fields = options.GetUserFields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].Index, 1);
    EXPECT_EQ(fields[1].Index, 3);
    EXPECT_EQ(fields[2].Index, 10);
    ASSERT_EQ(options.GetPerDeviceUserFields().size(), 1u);
    EXPECT_EQ(options.GetPerDeviceUserFields()[0].Index, 3);
    ASSERT_EQ(options.GetGlobalUserFields().size(), 2u);
    EXPECT_EQ(options.GetGlobalUserFields()[1].Index, 10);

    const Options copy(options);
    EXPECT_EQ(copy.GetUserFields().size(), 3u);
}

TEST(OptionsUserFieldTest, ClearingAFieldsOptions)
{
    Options options;
    for (int which = Name; which <= PatternHint; ++which) {
        const std::string name = OptionName(4, which);
        if (which >= Required && which <= ShowInEditor)
            options.SetBool(name, true);
        else
            options.SetString(name, "x");
    }
    options.SetString("user5", "kept");
    options.LoadUserFields();
    options.ClearUserFieldOptions(4);
    for (int which = Name; which <= PatternHint; ++which)
        EXPECT_FALSE(options.IsSet(OptionName(4, which))) << which;
    EXPECT_TRUE(options.IsSet("user5"));
    UserField field;
    EXPECT_FALSE(options.ReadUserField(4, field));
    // The list is rebuilt only on request.
    EXPECT_EQ(options.GetUserFields().size(), 2u);
}
