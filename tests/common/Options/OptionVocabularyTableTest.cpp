/*
 * Pins down the shape of the shared option vocabulary: group captions in order, group sizes, names
 * at chosen positions and the C++ type stored for chosen options. The first test walks the groups,
 * joins their names and compares the result with the flattened boost description, so both views
 * must agree name for name. The second derives the size of the reduced view from the complete one.
 * Adding or removing an option therefore means changing the group size and the totals here too.
 */
#include "common/Options/OptionVocabulary.h"

#include <gtest/gtest.h>

#include <set>

namespace po = boost::program_options;

namespace {

// Boost appends a nested group's options to its parent's own list, so options() on the complete
// description also yields the names of nested groups, in the order they were added.
std::vector<std::string> NamesOf(const po::options_description& description)
{
    std::vector<std::string> names;
    for (const auto& option : description.options())
        names.push_back(option->long_name());
    return names;
}

} // namespace

// Each group's caption, size and a few names at known places: the first and last of
// each, and the first of a value type where that marks the order inside the group.
TEST(OptionVocabularyTableTest, GroupsInOrderWithTheirSizesAndKnownNames)
{
    struct Group {
        const char* caption;
        std::size_t size;
        // Pairs of a zero-based index and the name expected there. Other positions are held only
        // by the group's size and the checks on the joined list.
        std::vector<std::pair<std::size_t, const char*>> known;
    };
    // The row order is the expected group order. The user field positions fit blocks of ten names:
    // index 44 is 4 * 10 + 4, the fifth name of user5, and 99 closes the block of user10.
    const Group expected[] = {
        { "General Options",
          26,
          { { 0, "help" }, { 1, "display-screensaver" }, { 12, "ui-scaling-factor" }, { 25, "ws-progress" } } },
        // 41 and the TPM owner pass phrase, a setting where a built-in key would be.
        { "Erasure and Verification Options",
          42,
          { { 0, "fingerprint-device" },
            { 10, "fail-on-protection-removal-fail" },
            { 41, "post-perform-smart-test" } } },
        { "Reimaging Options", 11, { { 0, "tov-install-dpk" }, { 10, "tov-msc-server-ip" } } },
        { "General Reporting Options",
          15,
          { { 0, "report-to-removable" }, { 7, "report-reallocated-sectors" }, { 14, "report-utc-offset" } } },
        { "Network Share Destination Options", 7, { { 0, "samba-server" }, { 6, "samba-security" } } },
        { "Miscellaneous Options", 31, { { 0, "stop-on-dirty" }, { 30, "exit-options" } } },
        { "Custom User Field Options",
          100,
          { { 0, "user1" }, { 9, "user1-pattern-hint" }, { 44, "user5-required" }, { 99, "user10-pattern-hint" } } },
        { "Internal Testing Options", 13, { { 0, "unlock-drives" }, { 12, "depopulate-element" } } },
        { "Hidden options", 1, { { 0, "corvane-usage-statistics-override-url" } } },
        { "Raid Options", 3, { { 0, "raid-skip" }, { 2, "raid-set-to-raid-mode" } } },
        { "Hardware Testing Options", 41, { { 0, "test-battery" }, { 40, "test-wireless-accepted-ssids" } } },
        { "Network Options", 4, { { 0, "network-proxy-port" }, { 3, "network-proxy-password" } } },
        { "Deprecated Options", 18, { { 0, "pre-wipe-encryption-key-reset" }, { 17, "tag-device" } } },
    };
    const auto& groups = SharedOptionVocabulary()->CompleteGroups();
    // Fatal on purpose, because the loop runs to groups.size() and uses the same index for
    // expected.
    ASSERT_EQ(groups.size(), std::size(expected));
    std::vector<std::string> all;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(expected[i].caption);
        EXPECT_EQ(groups[i].caption, expected[i].caption);
        // Fatal as well: the known positions index straight into names, and a shorter group would
        // be read past its end.
        ASSERT_EQ(groups[i].names.size(), expected[i].size);
        for (const auto& [at, name] : expected[i].known)
            EXPECT_EQ(groups[i].names[at], name) << at;
        all.insert(all.end(), groups[i].names.begin(), groups[i].names.end());
    }
    // The sum of the sizes above: 26 + 42 + 11 + 15 + 7 + 31 + 100 + 13 + 1 + 3 + 41 + 4 + 18.
    EXPECT_EQ(all.size(), 312u);
    // A set drops duplicates, so an equal count proves that no name occurs twice, even across
    // groups.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 312u);
    // Comparing vectors checks the order too, not just the same set of names.
    EXPECT_EQ(NamesOf(SharedOptionVocabulary()->Complete()), all);
}

TEST(OptionVocabularyTableTest, ReducedDescriptionHoldsTenGroups)
{
    // The order differs from the complete view: hardware testing comes fourth, and the
    // miscellaneous group precedes reporting.
    const char* const captions[] = { "General Options",
                                     "Erasure and Verification Options",
                                     "Reimaging Options",
                                     "Hardware Testing Options",
                                     "Miscellaneous Options",
                                     "General Reporting Options",
                                     "Network Share Destination Options",
                                     "Custom User Field Options",
                                     "Network Options",
                                     "Deprecated Options" };
    const auto& groups = SharedOptionVocabulary()->ReducedGroups();
    ASSERT_EQ(groups.size(), std::size(captions));
    for (std::size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ(groups[i].caption, captions[i]);
    // The groups left out are internal testing (13), hidden (1) and RAID (3), which leaves 295
    // options.
    EXPECT_EQ(SharedOptionVocabulary()->Reduced().options().size(), 312u - 13u - 1u - 3u);
}

TEST(OptionVocabularyTableTest, ValueTypes)
{
    const auto vocabulary = SharedOptionVocabulary();
    // type_info cannot be copied, so the table holds pointers to it.
    const std::pair<const char*, const std::type_info*> kinds[] = {
        { "ui-scaling-factor", &typeid(double) },
        { "ws-progress", &typeid(std::vector<std::string>) },
        { "report-reallocated-sectors", &typeid(int) },
        { "samba-security", &typeid(Common::DataStructs::SambaSecurity) },
        { "exit-options", &typeid(Common::DataStructs::ExitOption) },
        { "post-perform-smart-test", &typeid(Common::DataStructs::SelfTestType) },
        { "erasure-standard-sshd", &typeid(Common::ErasureStandard) },
        { "test-memory-duration", &typeid(int) },
        { "raid-auto", &typeid(bool) },
        { "hpa-adjust", &typeid(int) },
        { "verify-repeated-byte", &typeid(int) },
        { "wipe-level-sshd", &typeid(char) },
        { "tag-device", &typeid(std::string) },
        { "use-format-unit", &typeid(bool) },
    };
    for (const auto& [name, kind] : kinds) {
        ASSERT_NE(vocabulary->KindOf(name), nullptr) << name;
        // Compares the type_info objects rather than their addresses, since one type may have more
        // than one such object.
        EXPECT_EQ(*vocabulary->KindOf(name), *kind) << name;
    }
    // help takes no value and so has no stored kind.
    EXPECT_EQ(vocabulary->KindOf("help"), nullptr);
}
