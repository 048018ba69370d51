/*
 * Drives the report settings page through its own widgets and checks what it leaves in an Options
 * store. The usual path is: fill an Options object, load it into the page, click or type, save the
 * page back, then read the keys. Loading has to come before the edits, because it overwrites
 * editors whose values are stored, and saving has to come before the keys are read. A recurring
 * rule is that a switched-off or empty setting has its key removed instead of being stored as
 * false or as an empty text.
 */
#include "Gui/Widgets/ReportSettings.h"

#include "Gui/Widgets/PageWidgets.h"
#include "common/Options.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using PageWidgets::Button;
using PageWidgets::EditBeside;
using PageWidgets::EditWithTip;
using PageWidgets::Text;

namespace {

// Owns the page and borrows pointers to its child widgets, so the pointers live exactly as long as
// this object. They are looked up by caption or tip, which ties the tests to the visible wording
// of the page.
struct ReportPage {
    ReportSettings page;
    QCheckBox* xml = nullptr;
    QCheckBox* json = nullptr;
    QCheckBox* pdf = nullptr;
    QCheckBox* details = nullptr;
    QCheckBox* fingerprint = nullptr;
    QCheckBox* encrypt = nullptr;
    QCheckBox* removable = nullptr;
    QLineEdit* sector = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* pattern = nullptr;
    QLineEdit* directory = nullptr;

    ReportPage()
    {
        page.show();
        xml = Button<QCheckBox>(&page, "XML File");
        json = Button<QCheckBox>(&page, "JSON File");
        pdf = Button<QCheckBox>(&page, "PDF File");
        details = Button<QCheckBox>(&page, "Include Hardware Details");
        fingerprint = Button<QCheckBox>(&page, "Write Fingerprint");
        encrypt = Button<QCheckBox>(&page, "Encrypt report with password:");
        removable = Button<QCheckBox>(&page, "Removable Device");
        sector = EditBeside(&page, "Location (Sector):");
        password = EditWithTip(&page, "Creates reports that are encrypted");
        pattern = EditBeside(&page, "Report filename pattern:");
        // The directory editor is found by elimination: it is the line edit that is none of the
        // three already known. This holds only while the page has exactly one such extra editor;
        // with two, the last one in the list would win.
        for (QLineEdit* edit : page.findChildren<QLineEdit*>()) {
            if (edit != sector && edit != password && edit != pattern) {
                directory = edit;
            }
        }
    }
    void Load(Options& options) { PageWidgets::LoadBlocked(page, options); }
};

// Tells a missing key from a stored zero: a missing one gives an empty optional, which never
// equals 0u. A test expecting 0 therefore also proves that the key was written.
std::optional<std::uint64_t> Sector(const Options& o)
{
    const Options::Store store = o.GetStore();
    const auto it = store.find("fingerprint-sector");
    return it == store.end() ? std::nullopt : std::optional(it->second.as<std::uint64_t>());
}

} // namespace

TEST(ReportSettingsTest, PdfWithoutDetailsAndTheLetterOrder)
{
    ReportPage p;
    Options options;
    // Here o stands for a PDF without hardware details and p for one with them. Given both, the
    // page keeps p alone, so "op" comes back as "p".
    options.SetString("report-file-types", "op");
    p.Load(options);
    EXPECT_TRUE(p.pdf->isChecked());
    EXPECT_TRUE(p.details->isChecked()) << "p wins over o wherever it stands";
    EXPECT_FALSE(p.details->isHidden());
    p.page.Save(options);
    EXPECT_EQ(options.GetString("report-file-types"), "p");

    // The saved letters follow a fixed order, not the loaded one: the PDF letter, then x, then j,
    // which turns "jxo" into "oxj".
    options.SetString("report-file-types", "jxo");
    p.Load(options);
    EXPECT_FALSE(p.details->isChecked());
    p.page.Save(options);
    EXPECT_EQ(options.GetString("report-file-types"), "oxj");

    // The details box is checked first so that the last expectation means something; it was
    // unchecked after loading "jxo".
    p.details->click();
    p.pdf->click();
    EXPECT_TRUE(p.details->isHidden());
    EXPECT_FALSE(p.details->isChecked()) << "unchecking the PDF unchecks its details";
}

TEST(ReportSettingsTest, SaveTable)
{
    // One row of the table. The stored function fills the options before the load, edit works on
    // the page and may also check what the load produced, and check reads the options after the
    // save.
    struct Case {
        const char* name;
        std::function<void(Options&)> stored;
        std::function<void(ReportPage&)> edit;
        std::function<void(const Options&)> check;
    };
    const Case cases[] = {
        { "no file type removes the types and both destinations",
          [](Options& o) {
              o.SetString("report-file-types", "x");
              o.SetBool("report-to-removable", true);
              o.SetString("report-directory", "C:\\Reports");
          },
          [](ReportPage& p) {
              // Only "x" was loaded, so this click removes the last file type, which empties and
              // disables both destinations.
              p.xml->click();
              EXPECT_FALSE(p.removable->isChecked());
              EXPECT_FALSE(p.removable->isEnabled());
              EXPECT_TRUE(p.directory->text().isEmpty());
              EXPECT_FALSE(p.directory->isEnabled());
              // The boxes are out of reach now; even checked by code they are not stored.
              p.removable->setChecked(true);
          },
          [](const Options& o) {
              // All three keys were present before the save, so it has to remove them actively,
              // not merely skip writing them.
              EXPECT_FALSE(o.IsSet("report-file-types"));
              EXPECT_FALSE(o.IsSet("report-to-removable"));
              EXPECT_FALSE(o.IsSet("report-directory"));
          } },
        { "destinations with a type",
          [](Options& o) {
              o.SetString("report-file-types", "j");
              o.SetBool("report-to-removable", true);
              o.SetString("report-directory", "C:\\Reports");
          },
          [](ReportPage& p) {
              EXPECT_TRUE(p.removable->isChecked());
              EXPECT_EQ(p.directory->text(), "C:\\Reports");
              EXPECT_EQ(p.directory->toolTip(), "C:\\Reports");
          },
          [](const Options& o) {
              EXPECT_EQ(Text(o, "report-file-types"), "j");
              EXPECT_TRUE(o.GetBool("report-to-removable"));
              EXPECT_EQ(Text(o, "report-directory"), "C:\\Reports");
          } },
        { "fingerprint with an empty sector stores 0", [](Options&) {},
          [](ReportPage& p) {
              // The box starts unchecked on a fresh page, so one click turns it on and opens the
              // sector editor.
              p.fingerprint->click();
              EXPECT_TRUE(p.sector->isEnabled());
              p.sector->clear();
          },
          [](const Options& o) {
              EXPECT_TRUE(o.GetBool("fingerprint-device"));
              EXPECT_EQ(Sector(o), 0u);
          } },
        { "fingerprint off removes both",
          [](Options& o) {
              o.SetBool("fingerprint-device", true);
              o.SetUInt64("fingerprint-sector", 4096);
          },
          [](ReportPage& p) {
              EXPECT_EQ(p.sector->text(), "4096");
              // The load checked the box, so this click turns it off. The sector key must go too,
              // although 4096 was stored.
              p.fingerprint->click();
          },
          [](const Options& o) {
              EXPECT_FALSE(o.IsSet("fingerprint-device"));
              EXPECT_FALSE(o.IsSet("fingerprint-sector"));
          } },
        { "encrypt without a password removes it", [](Options&) {},
          [](ReportPage& p) {
              EXPECT_FALSE(p.password->isEnabled());
              // Checking the box only opens the password editor. With nothing typed there is no
              // password to store, so the key stays absent.
              p.encrypt->click();
              EXPECT_TRUE(p.password->isEnabled());
          },
          [](const Options& o) {
              EXPECT_FALSE(o.IsSet("encrypt-reports"));
          } },
        { "password and pattern stored, one file", [](Options&) {},
          [](ReportPage& p) {
              // The click must come before the typing: the password editor is disabled until then,
              // and a disabled widget takes no key presses.
              p.encrypt->click();
              QTest::keyClicks(p.password, "s3cret");
              QTest::keyClicks(p.pattern, "report-{date}");
              Button(&p.page, "Put reports in one file")->click();
          },
          [](const Options& o) {
              EXPECT_EQ(Text(o, "encrypt-reports"), "s3cret");
              EXPECT_EQ(Text(o, "report-filename-pattern"), "report-{date}");
              EXPECT_TRUE(o.GetBool("consolidated-reporting"));
          } },
        { "empty pattern and unchecked one file are removed",
          [](Options& o) {
              o.SetString("report-filename-pattern", "r-{date}");
              o.SetBool("consolidated-reporting", true);
          },
          [](ReportPage& p) {
              // Both values were loaded from the store, so clearing the text and clicking the
              // checked box take them back out.
              p.pattern->clear();
              Button(&p.page, "Put reports in one file")->click();
          },
          [](const Options& o) {
              EXPECT_FALSE(o.IsSet("report-filename-pattern"));
              EXPECT_FALSE(o.IsSet("consolidated-reporting"));
          } },
    };
    // Each row gets its own page and options, so nothing carries over from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportPage p;
        Options options;
        c.stored(options);
        p.Load(options);
        c.edit(p);
        p.page.Save(options);
        c.check(options);
    }
}

TEST(ReportSettingsTest, SectorTakesTwelveDigitsOnly)
{
    ReportPage p;
    p.fingerprint->click();
    p.sector->clear();
    // The letter is refused and thirteen digits remain; the first twelve are kept and the final 3
    // is dropped. The result, 123456789012, does not fit in 32 bits, so the save is also checked
    // for keeping the full 64-bit value.
    QTest::keyClicks(p.sector, "12a34567890123");
    EXPECT_EQ(p.sector->text(), "123456789012");
    Options options;
    p.page.Save(options);
    EXPECT_EQ(Sector(options), 123456789012u);
}

TEST(ReportSettingsTest, LoadWithoutStoredValuesKeepsThoseEditors)
{
    ReportPage p;
    Options first;
    first.SetBool("fingerprint-device", true);
    first.SetUInt64("fingerprint-sector", 77);
    first.SetString("encrypt-reports", "pw");
    p.Load(first);
    EXPECT_TRUE(p.encrypt->isChecked());
    EXPECT_EQ(p.password->echoMode(), QLineEdit::Password);
    Options second;
    // The second options object is empty, and the two settings react differently. The fingerprint
    // box and its sector keep what the first load gave them, while encryption is switched off and
    // its editor disabled.
    p.Load(second);
    EXPECT_TRUE(p.fingerprint->isChecked()) << "an absent fingerprint leaves the box as it was";
    EXPECT_EQ(p.sector->text(), "77");
    EXPECT_FALSE(p.encrypt->isChecked());
    EXPECT_FALSE(p.password->isEnabled());
}

TEST(ReportSettingsTest, EditsCountAsChanges)
{
    ReportPage p;
    QSignalSpy modified(&p.page, &SettingsWidget::SettingsModified);
    // More than one signal is accepted here. The type must be checked before the next step, since
    // the destinations are disabled without one and a disabled box ignores click().
    p.xml->click();
    EXPECT_GE(modified.count(), 1);
    modified.clear();
    p.removable->click();
    EXPECT_EQ(modified.count(), 1);
    modified.clear();
    // A single character is typed, so exactly one signal is expected.
    QTest::keyClicks(p.directory, "D");
    EXPECT_EQ(modified.count(), 1);
}
