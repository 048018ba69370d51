/*
 * Checks which C++ type each sampled option is declared with and how its text becomes a value of
 * that type. Conversions go one argument at a time through boost's command-line parser and the
 * complete description, and the checks then look at the boost::any left in the variables map. A
 * row with a null check expects the argument to be refused.
 */
#include "common/Options/OptionVocabulary.h"

#include <gtest/gtest.h>

#include <functional>

namespace po = boost::program_options;

namespace {

// Parses one command-line argument against the vocabulary; false when it is rejected.
bool Parse(const std::string& argument, po::variables_map& values)
{
    // One element is one token, so a value with a blank, as in "--exit-options=Exit Only", stays
    // whole.
    const std::vector<std::string> arguments = { argument };
    try {
        // run() finds syntax errors and unknown names, and store() converts the text, so both
        // kinds of refusal surface here.
        po::store(po::command_line_parser(arguments).options(SharedOptionVocabulary()->Complete()).run(), values);
        return true;
    } catch (const po::error&) {
        // The base class of boost's parsing and validation errors; an exception of another kind
        // still escapes and fails the test.
        return false;
    }
}

} // namespace

TEST(OptionVocabularyTest, DeclaredKinds)
{
    const auto vocabulary = SharedOptionVocabulary();
    // Repeated calls must hand out the same vocabulary object.
    EXPECT_EQ(vocabulary, SharedOptionVocabulary());
    EXPECT_EQ(*vocabulary->KindOf("language-id"), typeid(int));
    EXPECT_EQ(*vocabulary->KindOf("use-trim"), typeid(bool));
    EXPECT_EQ(*vocabulary->KindOf("samba-password"), typeid(std::string));
    EXPECT_EQ(*vocabulary->KindOf("erasure-level"), typeid(char));
    EXPECT_EQ(*vocabulary->KindOf("fingerprint-sector"), typeid(std::uint64_t));
    EXPECT_EQ(*vocabulary->KindOf("erasure-standard"), typeid(Common::ErasureStandard));
    EXPECT_EQ(*vocabulary->KindOf("user10-pattern-hint"), typeid(std::string));
    EXPECT_EQ(*vocabulary->KindOf("user7-locked"), typeid(bool));
    EXPECT_EQ(vocabulary->KindOf("not-an-option"), nullptr);
    // The lookup is case-sensitive: only "language-id" is known.
    EXPECT_EQ(vocabulary->KindOf("Language-Id"), nullptr);
}

TEST(OptionVocabularyTest, ValueConversions)
{
    using Common::DataStructs::ExitOption;
    using Common::DataStructs::SambaSecurity;
    using Common::DataStructs::SelfTestType;
    struct Case {
        const char* argument;
        const char* name;
        std::function<bool(const boost::any&)> check; // null: rejected
    };
    // The id is captured by value because the returned lambda outlives this call.
    const auto standard = [](std::int32_t id) {
        return [id](const boost::any& v) {
            return boost::any_cast<Common::ErasureStandard>(v).GetId() == id;
        };
    };
    // Compares as int, so a row can state a bare code: "7" stays 7 and "2x" is read as its leading
    // 2.
    const auto security = [](int code) {
        return [code](const boost::any& v) {
            return static_cast<int>(boost::any_cast<SambaSecurity>(v)) == code;
        };
    };
    const Case cases[] = {
        { "--erasure-standard=DOD", "erasure-standard", standard(4) },
        { "--erasure-standard=custom", "erasure-standard", standard(1) },
        { "--erasure-standard=NIST", "erasure-standard", standard(20) },
        { "--erasure-standard=BSI-GS", "erasure-standard", standard(15) },
        { "--erasure-standard=unknown", "erasure-standard", nullptr },
        { "--erasure-standard=NIST 800-88", "erasure-standard", nullptr },
        { "--perform-smart-test=SHORT", "perform-smart-test",
          [](const boost::any& v) {
              return boost::any_cast<SelfTestType>(v) == SelfTestType::Short;
          } },
        { "--samba-security=ntlmv2i", "samba-security", security(2) },
        { "--samba-security=Kerberos", "samba-security", security(0) },
        { "--samba-security=7", "samba-security", security(7) },
        { "--samba-security=2x", "samba-security", security(2) },
        { "--samba-security=99999999999", "samba-security", nullptr },
        { "--exit-options=2", "exit-options",
          [](const boost::any& v) {
              return boost::any_cast<ExitOption>(v) == ExitOption::ExitRebootAndShutdown;
          } },
        { "--exit-options=Exit Only", "exit-options", nullptr },
        { "--ensure-remapped-erasure", "ensure-remapped-erasure",
          [](const boost::any& v) {
              // Given without a value this flag stores false, so being present and being on are
              // different things.
              return !boost::any_cast<bool>(v);
          } },
        { "--ensure-remapped-erasure=true", "ensure-remapped-erasure",
          [](const boost::any& v) {
              return boost::any_cast<bool>(v);
          } },
        { "--use-trim=on", "use-trim",
          [](const boost::any& v) {
              return boost::any_cast<bool>(v);
          } },
        { "--use-trim=2", "use-trim", nullptr },
        { "--user3", "user3",
          [](const boost::any& v) {
              // A user field given without a value holds the text "unset" rather than an empty
              // string.
              return boost::any_cast<std::string>(v) == "unset";
          } },
        { "--verify-type=a", "verify-type",
          [](const boost::any& v) {
              // A char option takes exactly one character, hence the refusal of "ab" below.
              return boost::any_cast<char>(v) == 'a';
          } },
        { "--verify-type=ab", "verify-type", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // store() keeps a value that is already in the map, so a map shared between rows would
        // still show the first erasure-standard to the later ones.
        po::variables_map values;
        const bool accepted = Parse(c.argument, values);
        // Must stop the test on a mismatch, since calling a null std::function throws.
        ASSERT_EQ(accepted, c.check != nullptr);
        if (accepted) {
            ASSERT_TRUE(values.count(c.name));
            EXPECT_TRUE(c.check(values[c.name].value()));
        }
    }
}
