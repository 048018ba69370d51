/*
 * Tests both directions between the VerifySettings page and Options: Load turns stored options
 * into widget states, and Save writes the widgets back. Two tables of cases cover this, and each
 * case gets its own page and options. The verification type is stored as a letter, and the byte
 * pattern, percentage and skipped sectors are separate options that may be absent. The last test
 * counts SettingsModified signals to see which edits are reported as changes.
 */
#include "Gui/Widgets/VerifySettings.h"

#include "Gui/Widgets/PageWidgets.h"
#include "common/Options.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using PageWidgets::Button;
using PageWidgets::EditBeside;
using PageWidgets::EditWithTip;

namespace {

// The value has to go in as a char, since the option is read back with GetChar. The helper returns
// void because ASSERT_TRUE can only be used in such a function.
void SetLetter(Options& options, const char* name, char letter)
{
    ASSERT_TRUE(options.StoreValue(name, Options::Value(boost::any(letter), false)));
}

// Finds the page's widgets by their visible label or tooltip, so a changed wording on the page
// breaks these lookups. The pointers refer to widgets inside the page member and are valid only as
// long as it lives.
struct VerifyPage {
    VerifySettings page;
    QLineEdit* percent = nullptr;
    QLineEdit* pattern = nullptr;
    QLineEdit* beginning = nullptr;
    QLineEdit* end = nullptr;
    QCheckBox* skip = nullptr;

    VerifyPage()
    {
        page.show();
        percent = EditWithTip(&page, "The percentage of a device");
        pattern = EditBeside(&page, "Repeating byte pattern:");
        beginning = EditBeside(&page, "Beginning sectors:");
        end = EditBeside(&page, "End sectors:");
        skip = Button<QCheckBox>(&page, "Skip sector range");
    }
    // Returns the text of the first checked radio button, or an empty string when none is checked,
    // so it relies on the page having one exclusive choice.
    QString Checked() const
    {
        for (QRadioButton* button : page.findChildren<QRadioButton*>()) {
            if (button->isChecked()) {
                return button->text();
            }
        }
        return {};
    }
    // Goes through LoadBlocked, unlike the signal test at the end, which calls the page's own
    // Load.
    void Load(Options& options) { PageWidgets::LoadBlocked(page, options); }
};

// Holds the options to store and the widget states expected after loading. The skip flag also
// stands for whether the sector edit is enabled.
struct LoadCase {
    const char* name;
    std::function<void(Options&)> setUp;
    QString button;
    QString pattern;
    QString percent;
    bool skip;
    QString beginning;
    QString end;
};

} // namespace

TEST(VerifySettingsTest, LoadShowsTheStoredVerification)
{
    const LoadCase cases[] = {
        { "upper-case zeros",
          [](Options& o) {
              // Letters are accepted in either case. The edit then shows the byte that the choice
              // implies, 0x00, although no pattern is stored.
              SetLetter(o, "verify-type", 'Z');
          },
          "All zeros", "0x00", "100", false, "0", "0" },
        { "pattern without prefix",
          [](Options& o) {
              SetLetter(o, "verify-type", 'p');
              // A pattern without prefix is shown with one and in upper case, so "ab" becomes
              // "0xAB". One that already has its prefix is left alone, as the next case shows with
              // "0xcd".
              o.SetString("verify-repeating-byte-pattern", "ab");
          },
          "Repeating byte pattern", "0xAB", "100", false, "0", "0" },
        { "b is a pattern too, its prefix kept",
          [](Options& o) {
              SetLetter(o, "verify-type", 'b');
              o.SetString("verify-repeating-byte-pattern", "0xcd");
          },
          "Repeating byte pattern", "0xcd", "100", false, "0", "0" },
        { "pattern letter without a pattern",
          [](Options& o) {
              // The letter alone does not say what to compare with, so the page falls back to
              // auto-detect.
              SetLetter(o, "verify-type", 'p');
          },
          "Auto-detect", "", "100", false, "0", "0" },
        { "ones",
          [](Options& o) {
              SetLetter(o, "verify-type", 'o');
          },
          "All ones", "0xFF", "100", false, "0", "0" },
        { "unknown letter",
          [](Options& o) {
              // A letter the page does not know must select auto-detect and not leave the previous
              // choice standing.
              SetLetter(o, "verify-type", 'q');
          },
          "Auto-detect", "", "100", false, "0", "0" },
        { "percent and both skips",
          [](Options& o) {
              SetLetter(o, "verify-type", 'r');
              o.SetInt("verification-percent", 30);
              o.SetInt("verify-beginning-sectors-to-skip", 10);
              o.SetInt("verify-end-sectors-to-skip", 20);
          },
          "Verifiable random", "", "30", true, "10", "20" },
        { "end out of range alone",
          [](Options& o) {
              o.SetInt("verify-end-sectors-to-skip", 2000000);
          },
          "Auto-detect", "", "100", true, "0", "0" },
        { "both out of range",
          [](Options& o) {
              // Values above the accepted range are shown as 0. With both of them out of range
              // there is nothing to skip, so the box stays unchecked.
              o.SetInt("verify-beginning-sectors-to-skip", 2000000);
              o.SetInt("verify-end-sectors-to-skip", 2000000);
          },
          "Auto-detect", "", "100", false, "0", "0" },
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        VerifyPage p;
        // A page that showed other values first: loading must replace all of them.
        Options before;
        // No case expects the choice for 's', and the 7 leaves skip values behind, so anything the
        // second load fails to reset shows up as a mismatch.
        SetLetter(before, "verify-type", 's');
        before.SetInt("verify-beginning-sectors-to-skip", 7);
        p.Load(before);
        Options options;
        c.setUp(options);
        p.Load(options);
        EXPECT_EQ(p.Checked(), c.button);
        EXPECT_EQ(p.pattern->text(), c.pattern);
        // For zeros and ones the edit displays the implied byte but stays disabled. Only a
        // repeating pattern can be typed.
        EXPECT_EQ(p.pattern->isEnabled(), c.button == "Repeating byte pattern");
        EXPECT_EQ(p.percent->text(), c.percent);
        EXPECT_EQ(p.skip->isChecked(), c.skip);
        EXPECT_EQ(p.beginning->isEnabled(), c.skip);
        EXPECT_EQ(p.beginning->text(), c.beginning);
        EXPECT_EQ(p.end->text(), c.end);
    }
}

namespace {

// Each case stores options, loads them, edits the page and saves. An empty optional means that the
// option must not be set afterwards, which is different from holding 0 or empty text. patternEdit
// is what the edit shows after saving.
struct SaveCase {
    const char* name;
    std::function<void(Options&)> stored;
    std::function<void(VerifyPage&)> edit;
    char letter;
    std::optional<std::string> pattern;
    QString patternEdit;
    std::optional<int> percent;
    std::optional<int> beginning;
    std::optional<int> end;
};

// Keeps an absent option apart from one that holds an empty string.
std::optional<std::string> PatternOf(const Options& o)
{
    return o.IsSet("verify-repeating-byte-pattern") ? std::optional(o.GetString("verify-repeating-byte-pattern"))
                                                    : std::nullopt;
}

std::optional<int> IntOf(const Options& o, const char* name)
{
    return o.IsSet(name) ? std::optional(o.GetInt(name)) : std::nullopt;
}

} // namespace

TEST(VerifySettingsTest, SaveWritesTheChosenVerification)
{
    const auto none = [](Options&) {};
    // Builds an edit step that clicks one button. The step keeps only the pointer to the text,
    // which is fine for string literals because they last as long as the program.
    const auto choose = [](const char* text) {
        return [text](VerifyPage& p) {
            Button(&p.page, text)->click();
        };
    };
    const SaveCase cases[] = {
        { "zeros keep a stored pattern",
          [](Options& o) {
              SetLetter(o, "verify-type", 'z');
              // The edit shows 0x00 for zeros, but that is only a display value. Saving must not
              // write it over the stored 0xEE.
              o.SetString("verify-repeating-byte-pattern", "0xEE");
          },
          [](VerifyPage&) {},
          'z',
          "0xEE",
          "0x00",
          100,
          {},
          {} },
        { "odd pattern is padded",
          none,
          [](VerifyPage& p) {
              Button(&p.page, "Repeating byte pattern")->click();
              // Three digits make one and a half bytes, so a zero is added at the end: ABC becomes
              // 0xABC0, both in the option and in the edit.
              QTest::keyClicks(p.pattern, "ABC");
          },
          'p',
          "0xABC0",
          "0xABC0",
          100,
          {},
          {} },
        { "lower-case pattern is prefixed and raised",
          none,
          [](VerifyPage& p) {
              Button(&p.page, "Repeating byte pattern")->click();
              QTest::keyClicks(p.pattern, "a1b2");
          },
          'p',
          "0xA1B2",
          "0xA1B2",
          100,
          {},
          {} },
        { "empty pattern means auto-detect",
          [](Options& o) {
              // The edit is empty at the time of saving, so a repeating pattern has nothing to
              // repeat. The letter becomes 'a', and the stored 0x12 must be removed.
              o.SetString("verify-repeating-byte-pattern", "0x12");
          },
          choose("Repeating byte pattern"),
          'a',
          {},
          "",
          100,
          {},
          {} },
        { "same sectors drop the pattern",
          [](Options& o) {
              SetLetter(o, "verify-type", 'p');
              // Unlike zeros, this choice removes a stored pattern and empties the edit.
              o.SetString("verify-repeating-byte-pattern", "0x12");
          },
          choose("All sectors the same"),
          's',
          {},
          "",
          100,
          {},
          {} },
        { "a share of 0 is not stored",
          [](Options& o) {
              o.SetInt("verification-percent", 40);
          },
          [](VerifyPage& p) {
              // Clearing first makes the new text exactly "0", where typing alone would add to the
              // loaded 40. Saving must then remove the option, leaving neither 40 nor 0 behind.
              p.percent->clear();
              QTest::keyClicks(p.percent, "0");
          },
          'a',
          {},
          "",
          {},
          {},
          {} },
        { "an empty share is not stored",
          none,
          [](VerifyPage& p) {
              p.percent->clear();
          },
          'a',
          {},
          "",
          {},
          {},
          {} },
        { "skip with an empty end",
          none,
          [](VerifyPage& p) {
              // The sector edits are enabled only while the box is checked, so the click has to
              // come before the typing.
              p.skip->click();
              p.beginning->clear();
              QTest::keyClicks(p.beginning, "5");
              // An empty edit counts as 0 here, and the option is written. An empty percentage, by
              // contrast, is not stored at all.
              p.end->clear();
          },
          'a',
          {},
          "",
          100,
          5,
          0 },
        { "unchecked skip removes both",
          [](Options& o) {
              o.SetInt("verify-beginning-sectors-to-skip", 10);
              o.SetInt("verify-end-sectors-to-skip", 20);
          },
          [](VerifyPage& p) {
              // Loading 10 and 20 has checked the box, so this click unchecks it.
              p.skip->click();
          },
          'a',
          {},
          "",
          100,
          {},
          {} },
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        VerifyPage p;
        Options options;
        c.stored(options);
        p.Load(options);
        c.edit(p);
        // Saves into the same options that were loaded, so entries that no longer apply have to be
        // removed and not merely left unwritten.
        p.page.Save(options);
        EXPECT_EQ(options.GetChar("verify-type"), c.letter);
        EXPECT_EQ(PatternOf(options), c.pattern);
        EXPECT_EQ(p.pattern->text(), c.patternEdit);
        EXPECT_EQ(IntOf(options, "verification-percent"), c.percent);
        EXPECT_EQ(IntOf(options, "verify-beginning-sectors-to-skip"), c.beginning);
        EXPECT_EQ(IntOf(options, "verify-end-sectors-to-skip"), c.end);
        EXPECT_TRUE(options.IsSet("verify-track-byte-distribution")) << "stored also when false";
        // Without skipping, both edits return to "0", so old numbers do not linger on the page.
        if (!c.beginning) {
            EXPECT_EQ(p.beginning->text(), "0");
            EXPECT_EQ(p.end->text(), "0");
        }
    }
}

TEST(VerifySettingsTest, OnlyUserEditsAndCompletePatternsCountAsChanges)
{
    VerifyPage p;
    QSignalSpy modified(&p.page, &SettingsWidget::SettingsModified);
    Options options;
    options.SetInt("verification-percent", 50);
    options.SetInt("verify-end-sectors-to-skip", 9);
    // Loading unblocked: the percentage and sector edits stay silent when set by code.
    p.page.Load(options);
    EXPECT_EQ(p.percent->text(), "50");
    EXPECT_TRUE(p.end->isEnabled());

    Button(&p.page, "Repeating byte pattern")->click();
    // Choosing the radio button may itself count as a change, so the count restarts before typing.
    modified.clear();
    QTest::keyClicks(p.pattern, "A");
    EXPECT_EQ(modified.count(), 0) << "one hex digit is not a pattern yet";
    // The second digit completes the byte AB, and only then is a change reported.
    QTest::keyClicks(p.pattern, "B");
    EXPECT_EQ(modified.count(), 1);
    QTest::keyClick(p.pattern, Qt::Key_G);
    EXPECT_EQ(p.pattern->text(), "AB") << "the validator refuses a non-hex letter";

    modified.clear();
    // Selecting the text makes the typing replace 50. Each keystroke is reported, first for "7"
    // and then for "75", which gives two.
    p.percent->selectAll();
    QTest::keyClicks(p.percent, "75");
    EXPECT_EQ(modified.count(), 2);
    modified.clear();
    QTest::keyClicks(p.end, "1");
    EXPECT_EQ(modified.count(), 1);
    Button(&p.page, "Track byte value distribution")->click();
    // The count was not cleared after the sector edit, so the total is one for that keystroke and
    // one for this click.
    EXPECT_EQ(modified.count(), 2);
}
