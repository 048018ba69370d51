/*
 * Checks how a UserField is compared, ordered, reset and written as JSON. Equality looks at Index,
 * Name and EntityId, while ordering looks at Index alone, and merging lists with sort and unique
 * depends on both. Since equality ignores the other members, the tests that care about the whole
 * content compare JSON texts instead. The message form has all sixteen keys and the report form
 * eight of them.
 */
#include "datastructs/UserField.h"

#include "JsonCompare.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Common::DataStructs;

namespace {

UserField Field(std::int32_t index, const std::string& name, std::int32_t entityId, const std::string& value = "")
{
    UserField f;
    f.Index = index;
    f.Name = name;
    f.EntityId = entityId;
    f.Value = value;
    return f;
}

// The flags, the length and the entity id all differ from the defaults listed in DefaultForms, so
// a member that Reset or the serializer forgot becomes visible.
UserField FilledUserField()
{
    UserField f;
    f.Index = 3;
    f.Name = "Site";
    f.Value = "a,b";
    f.Required = true;
    f.IsTextField = false;
    f.IsMultiSelect = true;
    f.MaxLength = 20;
    f.PromptOptions = { "a~", "b", "c~" };
    f.ValidationPattern = "^[a-z]+$";
    f.PatternHint = "letters";
    f.DefaultValue = "a";
    f.UseDefaultValue = true;
    f.ShowInEditor = false;
    f.Locked = true;
    f.PerDevice = true;
    f.EntityId = 5;
    return f;
}

} // namespace

TEST(UserFieldTest, EqualityUsesIndexNameAndEntityId)
{
    struct Case {
        UserField a;
        UserField b;
        bool equal;
    };
    // The name is compared with its case, so "Site" and "site" differ. The last row changes
    // Required and empties PromptOptions, yet the fields remain equal.
    const Case cases[] = {
        { Field(2, "Site", -1, "x"), Field(2, "Site", -1, "y"), true },
        { Field(2, "Site", 5), Field(2, "Site", -1), false },
        { Field(2, "Site", -1), Field(3, "Site", -1), false },
        { Field(2, "Site", -1), Field(2, "site", -1), false },
        { FilledUserField(),
          [] {
              auto f = FilledUserField();
              f.Required = false;
              f.PromptOptions.clear();
              return f;
          }(),
          true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.Name << c.a.EntityId << " / " << c.b.Name << c.b.EntityId;
    }
}

TEST(UserFieldTest, OrderByIndexAlone)
{
    EXPECT_TRUE(Field(1, "z", 9) < Field(2, "a", -1));
    EXPECT_FALSE(Field(2, "a", -1) < Field(1, "z", 9));
    // Neither field is less than the other although their names differ, so they are equivalent for
    // sorting without being equal.
    EXPECT_FALSE(Field(2, "a", -1) < Field(2, "b", -1));
    EXPECT_FALSE(Field(2, "b", -1) < Field(2, "a", -1));

    // Merging sorts by this order and drops entries equal to their predecessor.
    std::vector<UserField> fields
        = { Field(3, "C", -1), Field(1, "A", -1), Field(3, "C", -1, "later"), Field(1, "A", 4) };
    // The sort must be stable: it yields A, A for entity 4, C, C "later", and unique then keeps
    // the first C with its empty value. Both A entries stay because their EntityId differs. unique
    // compares neighbours only, so equal fields separated by another one of the same index would
    // both remain.
    std::stable_sort(fields.begin(), fields.end());
    fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].EntityId, -1);
    EXPECT_EQ(fields[1].EntityId, 4);
    EXPECT_EQ(fields[2].Value, "");
}

TEST(UserFieldTest, ResetRestoresTheDefaults)
{
    auto f = FilledUserField();
    f.Reset();
    // Compared as text because == would not notice a leftover value, flag or pattern.
    EXPECT_EQ(Json::ToMessageText(f), Json::ToMessageText(UserField()));
    EXPECT_TRUE(f.PromptOptions.empty());
}

TEST(UserFieldTest, DefaultForms)
{
    auto f = UserField();
    f.Index = 1;
    f.Name = "Site";
    // Input rules such as Required, MaxLength and PromptOptions, as well as Locked, PerDevice and
    // EntityId, are absent from the report.
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(f),
                                      R"({"Index":1,"Name":"Site","Value":"","ValidationPattern":"","PatternHint":"",)"
                                      R"("DefaultValue":"","UseDefaultValue":false,"ShowInEditor":true})"));
    const auto message = Json::ToMessageText(f);
    EXPECT_TRUE(JsonCompare::IsCompact(message));
    EXPECT_TRUE(
        JsonCompare::SameJson(message,
                              R"({"Index":1,"Name":"Site","Value":"","Required":false,"IsTextField":true,)"
                              R"("IsMultiSelect":false,"MaxLength":60,"PromptOptions":[],"ValidationPattern":"",)"
                              R"("PatternHint":"","DefaultValue":"","UseDefaultValue":false,"ShowInEditor":true,)"
                              R"("Locked":false,"PerDevice":false,"EntityId":-1})"));
}

TEST(UserFieldTest, FilledForms)
{
    // A multi-select value stays one string, "a,b", whereas PromptOptions is written as an array
    // with its "~" characters unchanged.
    EXPECT_TRUE(JsonCompare::SameJson(
        Json::ToReportText(FilledUserField()),
        R"({"Index":3,"Name":"Site","Value":"a,b","ValidationPattern":"^[a-z]+$",)"
        R"("PatternHint":"letters","DefaultValue":"a","UseDefaultValue":true,"ShowInEditor":false})"));
    EXPECT_TRUE(JsonCompare::SameJson(
        Json::ToMessageText(FilledUserField()),
        R"({"Index":3,"Name":"Site","Value":"a,b","Required":true,"IsTextField":false,)"
        R"("IsMultiSelect":true,"MaxLength":20,"PromptOptions":["a~","b","c~"],)"
        R"("ValidationPattern":"^[a-z]+$","PatternHint":"letters","DefaultValue":"a",)"
        R"("UseDefaultValue":true,"ShowInEditor":false,"Locked":true,"PerDevice":true,"EntityId":5})"));
}
