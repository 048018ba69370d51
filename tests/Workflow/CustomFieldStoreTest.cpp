/*
 * Checks how a CustomFieldStore answers for a field by name and level, where an empty key stands
 * for the computer and a key such as dev1 for a device. The fixture loads two global fields and
 * one per-device field. The tests then change the store by name with SetValue, by whole field with
 * AddField or by index with ApplyEditedFields, and read the outcome back through GetValue and the
 * lists. Names and indices that match nothing configured become workflow fields of their level,
 * which a new load of the configuration clears.
 */
#include "Workflow/CustomFieldStore.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using Common::DataStructs::UserField;
using Workflows::CustomFieldStore;

namespace {

UserField Text(int index, const std::string& name, const std::string& value, bool perDevice = false)
{
    UserField field;
    field.Index = index;
    field.Name = name;
    field.Value = value;
    field.PerDevice = perDevice;
    return field;
}

// Starts from a text field with an empty value; options is taken by value so that it can be moved
// into the field.
UserField Choice(int index, const std::string& name, std::vector<std::string> options, bool multi = false)
{
    UserField field = Text(index, name, {});
    field.IsTextField = false;
    field.IsMultiSelect = multi;
    field.PromptOptions = std::move(options);
    return field;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
std::vector<int> Indices(const std::vector<UserField>& fields)
{
    std::vector<int> indices;
    for (const auto& field : fields)
        indices.push_back(field.Index);
    return indices;
}

class CustomFieldStoreTest : public ::testing::Test {
protected:
    CustomFieldStoreTest()
    {
        // The first list holds the global definitions, the second the per-device ones. Bay comes
        // in with PerDevice false, yet its device copy is expected to have it true: the list
        // decides, not the flag.
        store.LoadConfiguredFields({ Text(1, "Asset tag", "A1"), Choice(2, "Grade", { "A", "B~" }) },
                                   { Text(3, "Bay", "x") });
    }

    CustomFieldStore store;
};

TEST_F(CustomFieldStoreTest, GlobalValueIsOneValueForEveryLevel)
{
    for (const std::string key : { "", "dev1", "dev2" })
        EXPECT_EQ(store.GetValue("Asset tag", key), "A1") << key;
    ASSERT_TRUE(store.SetValue("Asset tag", "B2", "dev1"));
    for (const std::string key : { "", "dev1", "dev2" })
        EXPECT_EQ(store.GetValue("Asset tag", key), "B2") << key;
}

TEST_F(CustomFieldStoreTest, PerDeviceFieldGivesItsDefaultUntilTheDeviceHasItsOwn)
{
    EXPECT_EQ(store.GetValue("Bay", "dev1"), "x");
    // The default x is not seen at the computer level, where a per-device field reads as an empty
    // string.
    EXPECT_EQ(store.GetValue("Bay", ""), "");
    ASSERT_TRUE(store.SetValue("Bay", "7", "dev1"));
    EXPECT_EQ(store.GetValue("Bay", "dev1"), "7");
    EXPECT_EQ(store.GetValue("Bay", "dev2"), "x");
    EXPECT_EQ(store.GetValue("Bay", ""), "");
    // The device's copy keeps the definition's properties and index.
    const auto fields = store.GetConfiguredFields("dev1");
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].Index, 3);
    EXPECT_TRUE(fields[0].PerDevice);
}

TEST_F(CustomFieldStoreTest, ConflictsAreRefusedAndChangeNothing)
{
    const auto before = store.GetAllFields("dev1");
    // A is one of Grade's options and is still refused, as SetValue does not write to a choice
    // field. The AddField calls below differ from the definition in options, multi-select or kind.
    EXPECT_FALSE(store.SetValue("Grade", "A", "dev1"));
    EXPECT_FALSE(store.AddField(Choice(9, "Grade", { "A", "C" }), ""));
    EXPECT_FALSE(store.AddField(Choice(9, "Grade", { "A", "B~" }, true), ""));
    EXPECT_FALSE(store.AddField(Text(9, "Grade", "A"), ""));
    EXPECT_FALSE(store.AddField(Choice(9, "Asset tag", { "A" }), ""));
    const auto after = store.GetAllFields("dev1");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].Value, before[i].Value);
    // The same choice list is no conflict: its value goes to the definition.
    UserField same = Choice(9, "Grade", { "A", "B~" });
    same.Value = "A";
    // The match is by name: index 9 differs from Grade's 2 and is no conflict.
    EXPECT_TRUE(store.AddField(same, ""));
    EXPECT_EQ(store.GetValue("Grade", ""), "A");
}

TEST_F(CustomFieldStoreTest, NewNameBecomesAWorkflowFieldOfItsDeviceAlone)
{
    ASSERT_TRUE(store.SetValue("Seal", "s1", "dev1"));
    const auto first = store.GetAllFields("dev1");
    const auto seal = std::find_if(first.begin(), first.end(), [](const auto& f) {
        return f.Name == "Seal";
    });
    ASSERT_NE(seal, first.end());
    EXPECT_EQ(seal->Index, 4) << "the next free index";
    EXPECT_TRUE(seal->IsTextField);
    EXPECT_EQ(seal->MaxLength, 60);
    EXPECT_EQ(seal->EntityId, -1);
    ASSERT_TRUE(store.SetValue("Seal", "s2", "dev1"));
    EXPECT_EQ(store.GetValue("Seal", "dev1"), "s2");
    EXPECT_EQ(store.GetValue("Seal", "dev2"), "");
    EXPECT_EQ(store.GetValue("Seal", ""), "");
    EXPECT_EQ(store.GetUsedIndices().count(4), 1);
}

TEST_F(CustomFieldStoreTest, AllFieldsAreSortedWithOnePerIndex)
{
    // Index 2 belongs to Grade. The add succeeds, but the list keeps one field per index, and
    // Grade hides this one.
    ASSERT_TRUE(store.AddField(Text(2, "Shadow", "first collected wins"), ""));
    ASSERT_TRUE(store.AddField(Text(0, "Early", "e"), ""));
    // Gives dev1 its own copy of Bay. Index 3 is in the device's list because of this; the
    // definition alone is not listed.
    ASSERT_TRUE(store.SetValue("Bay", "9", "dev1"));
    ASSERT_TRUE(store.AddField(Text(5, "Own", "o"), "dev1"));
    const auto device = store.GetAllFields("dev1");
    EXPECT_EQ(Indices(device), (std::vector<int> { 0, 1, 2, 3, 5 }));
    EXPECT_EQ(device[2].Name, "Grade");
    EXPECT_EQ(device[3].Value, "9");
    // The computer level never sees per-device definitions nor device fields.
    EXPECT_EQ(Indices(store.GetAllFields("")), (std::vector<int> { 0, 1, 2 }));
}

TEST_F(CustomFieldStoreTest, LoadingTheConfigurationDropsWhatWorkflowsAdded)
{
    ASSERT_TRUE(store.SetValue("Seal", "s", "dev1"));
    ASSERT_TRUE(store.AddField(Text(8, "Note", "n"), ""));
    ASSERT_TRUE(store.SetValue("Bay", "7", "dev1"));
    store.LoadConfiguredFields({ Text(1, "Asset tag", "A1") }, { Text(3, "Bay", "x") });
    EXPECT_EQ(store.GetValue("Seal", "dev1"), "");
    EXPECT_EQ(store.GetValue("Note", ""), "");
    EXPECT_EQ(store.GetValue("Bay", "dev1"), "x");
    EXPECT_EQ(Indices(store.GetAllFields("dev1")), (std::vector<int> { 1 }));
    // With an empty key this counts the definitions of both lists, here Asset tag and Bay.
    EXPECT_EQ(store.GetConfiguredFields("").size(), 2u);
}

TEST_F(CustomFieldStoreTest, EditedFieldsAreFiledByIndex)
{
    // Matched by index 1, so the value and entity id are taken while the name stays Asset tag.
    UserField tag = Text(1, "renamed in the editor", "T9");
    tag.EntityId = 12;
    UserField bay = Text(3, "Bay", "B4", true);
    // No definition has index 20, so this becomes a workflow field of dev1 and is left out of the
    // returned list.
    UserField extra = Text(20, "Extra", "e1");
    const auto listed = store.ApplyEditedFieldsAndList({ tag, bay, extra }, "dev1");
    EXPECT_EQ(store.GetValue("Asset tag", ""), "T9");
    EXPECT_EQ(store.GetValue("Bay", "dev1"), "B4");
    EXPECT_EQ(store.GetValue("Extra", "dev1"), "e1");
    EXPECT_EQ(store.GetValue("Extra", ""), "");
    // The configured fields of the level: the global ones and the device's copies.
    std::vector<std::string> names;
    for (const auto& field : listed)
        names.push_back(field.Name + "=" + field.Value);
    EXPECT_EQ(names, (std::vector<std::string> { "Asset tag=T9", "Grade=", "Bay=B4" }));
    EXPECT_EQ(listed[0].EntityId, 12);
    // A second edit of the created field only changes its value.
    extra.Value = "e2";
    extra.Name = "Other name";
    // Index 20 finds the field made by the first edit, so the changed name is ignored.
    store.ApplyEditedFields({ extra }, "dev1");
    EXPECT_EQ(store.GetValue("Extra", "dev1"), "e2");
    EXPECT_EQ(store.GetValue("Other name", "dev1"), "");
    // A per-device field edited at the computer level is a workflow field there.
    store.ApplyEditedFields({ Text(3, "Bay", "C1", true) }, "");
    EXPECT_EQ(store.GetValue("Bay", ""), "C1");
}

TEST(CustomFieldStoreIndexTest, IndicesRunOutAtTheWarningAnd1000)
{
    CustomFieldStore store;
    // Each new name takes one free index, so these 999 names use up 1 to 999.
    for (int i = 1; i <= 999; ++i)
        ASSERT_TRUE(store.SetValue(std::string("f").append(std::to_string(i)), "v", ""));
    EXPECT_EQ(store.GetUsedIndices().size(), 999);
    LogCapture log;
    // The write still succeeds: running out gives a warning, and the field gets index 1000.
    ASSERT_TRUE(store.SetValue("one too many", "v", ""));
    EXPECT_TRUE(log.Contains("All custom field indices (1-999) are exhausted"));
    const auto fields = store.GetAllFields("");
    EXPECT_EQ(fields.back().Index, 1000);
    EXPECT_EQ(fields.back().Name, "one too many");
}

} // namespace
