/*
 * Drives an ErasureSettings page and its standard selector through stored options and simulated
 * input, then checks what the widgets show and what Save writes back. Most tests follow one path:
 * fill an Options object, Load it into a fresh page, act on the widgets, Save, and compare the
 * options. The ErasurePage helper finds the child widgets while the page still shows its defaults,
 * so it has to be built before Load. The last test works on a bare ErasureStandardSelector and
 * registers custom standards that it reads from temporary files.
 */
#include "Gui/Widgets/ErasureSettings.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/ErasureStandardSelector.h"
#include "Gui/Widgets/PageWidgets.h"
#include "common/Options.h"
#include "common/Options/OptionKinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using Common::ErasureStandard;
using Common::DataStructs::SelfTestType;
using PageWidgets::Button;
using PageWidgets::ComboWith;

namespace {

// Reads the item data, where the selector keeps the standard's key, so that the comparison does
// not depend on the displayed names. The combo's order is kept, so a reordered list counts as a
// difference.
QStringList Items(ErasureStandardSelector* selector)
{
    QStringList items;
    for (int i = 0; i < selector->Combo()->count(); ++i) {
        items << selector->Combo()->itemData(i).toString();
    }
    return items;
}

// An empty key list asks FromKeys for the full set of standards. The result is computed when the
// test runs, so adding a standard to the program needs no change here.
QStringList AllKeys()
{
    QStringList keys;
    for (const ErasureStandard& standard : ErasureStandard::FromKeys({})) {
        keys << standard.GetKey();
    }
    return keys;
}

// Bundles a page with the child widgets the tests touch. The pointers belong to the page's widget
// tree and die with it, so none of them may be kept longer than this struct.
struct ErasurePage {
    ErasureSettings page;
    QSlider* slider = nullptr;
    QLabel* percentLabel = nullptr;
    QComboBox* smart = nullptr;
    QComboBox* tpm = nullptr;

    explicit ErasurePage(bool deviceSpecific = false)
        : page(deviceSpecific)
    {
        page.show();
        slider = page.findChild<QSlider*>();
        // The label has no name to search by, so it is recognised by the default share "1" that it
        // shows. This works before Load only: a stored share of 3 would change the text and leave
        // percentLabel null, which Warned() would then use.
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (label->text() == "1") {
                percentLabel = label;
            }
        }
        smart = ComboWith(&page, "None", "Short");
        // The device-specific form is not searched for a TPM combo, so tpm stays null there and
        // tests built with true must not use it.
        if (!deviceSpecific) {
            tpm = ComboWith(&page, "None", "Unverified clear");
        }
    }
    void Load(Options& options) { PageWidgets::LoadBlocked(page, options); }
    // True when the slider, the percent label and the tool tip all carry the warning together. A
    // false result means that at least one of the three is missing.
    bool Warned() const
    {
        return Gui::Utils::GetStyleProperty(slider, "warning").toBool()
            && Gui::Utils::GetStyleProperty(percentLabel, "warning").toBool() && !percentLabel->toolTip().isEmpty();
    }
};

// Tells an option that is not set (nullopt) from one that holds a standard, so that a test can
// check that Save removed an entry and did not merely empty it.
std::optional<QString> StandardKey(const Options& o, const char* name)
{
    return o.IsSet(name) ? std::optional(o.GetErasureStandard(name).GetKey()) : std::nullopt;
}

} // namespace

// A choices list is accepted as a whole or not at all. "dod,nist_purge" gives those two keys in
// that order, while one unknown key, as in "dod,no_such_standard", brings back the full list, the
// same as no option at all.
TEST(ErasureSettingsTest, ChoicesListTheOfferedStandards)
{
    struct Case {
        const char* choices;
        QStringList keys;
    };
    const Case cases[] = {
        { nullptr, AllKeys() },
        { "dod,nist_purge", { "dod", "nist_purge" } },
        { "dod,no_such_standard", AllKeys() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choices ? c.choices : "none");
        ErasurePage p;
        Options options;
        if (c.choices) {
            options.SetString("erasure-standard-choices", c.choices);
        }
        p.Load(options);
        EXPECT_EQ(Items(p.page.MainSelector()), c.keys);
        EXPECT_EQ(Items(p.page.SshdSelector()), c.keys);
        // With no stored standard the combo stays at -1 and shows its placeholder instead of
        // preselecting the first item, and the selected standard is the empty one with id 0.
        EXPECT_EQ(p.page.MainSelector()->CurrentIndex(), -1);
        EXPECT_EQ(p.page.MainSelector()->Combo()->currentText(), "");
        EXPECT_EQ(p.page.MainSelector()->Combo()->placeholderText(), "-- No Selection --");
        EXPECT_EQ(p.page.MainSelector()->GetSelectedStandard().GetId(), 0);
        // The expected tool tip depends on which list won. Only the accepted two-key list starts
        // with "dod"; the rejected list also has non-null choices, so the size check is needed to
        // expect the first of all standards there.
        const ErasureStandard first = ErasureStandard::FromKeys({}).front();
        EXPECT_EQ(p.page.MainSelector()->Combo()->itemData(0, Qt::ToolTipRole).toString(),
                  c.choices && c.keys.size() == 2 ? ErasureStandard::FromString("dod").Describe() : first.Describe());
    }
}

TEST(ErasureSettingsTest, TheStandardSetsTheRecommendedShare)
{
    ErasurePage p;
    Options options;
    p.Load(options);
    ErasureStandardSelector* main = p.page.MainSelector();
    // Created after Load, so that signals raised while loading cannot satisfy the count below.
    QSignalSpy modified(&p.page, &SettingsWidget::SettingsModified);
    main->SelectByKey("nist_purge");
    EXPECT_EQ(p.slider->value(), 10);
    EXPECT_EQ(p.percentLabel->text(), "10");
    EXPECT_FALSE(p.Warned());
    EXPECT_GE(modified.count(), 1);

    // One step to the left takes the slider from the recommended 10 to 9, which is the smallest
    // change that must raise the warning.
    QTest::keyClick(p.slider, Qt::Key_Left);
    EXPECT_EQ(p.slider->value(), 9);
    EXPECT_TRUE(p.Warned());
    EXPECT_EQ(p.percentLabel->toolTip(),
              "The currently selected verification percentage is below the recommended "
              "minimum for the chosen erasure pattern");

    // Choosing a standard sets the share anew in both directions: ieee_purge raises it from 9 to
    // 100 and clears the warning, and dod later lowers it from 100 to 1.
    main->SelectByKey("ieee_purge");
    EXPECT_EQ(p.slider->value(), 100);
    EXPECT_FALSE(p.Warned());
    main->SelectByKey("crv_ssd");
    EXPECT_EQ(p.slider->value(), 100);
    main->SelectByKey("dod");
    EXPECT_EQ(p.slider->value(), 1);

    Options stored;
    stored.SetErasureStandard("erasure-standard", ErasureStandard::FromString("nist_purge"));
    stored.SetInt("erasure-verification-percent", 3);
    // Loading brings in both a standard that recommends 10 and a stored share of 3. The share has
    // to be applied after the standard's recommendation, or the slider would end at 10 and Save
    // would overwrite the user's value.
    p.Load(stored);
    EXPECT_EQ(p.slider->value(), 3) << "the stored share wins over the standard's minimum";
    EXPECT_TRUE(p.Warned());
    p.page.Save(stored);
    EXPECT_EQ(stored.GetInt("erasure-verification-percent"), 3) << "a low share is only warned about";
}

// A stored value that the combo does not offer selects item 0, and Save then removes the option.
// An empty savedSmart or savedTpm in the table therefore means that the option must be gone from
// the store.
TEST(ErasureSettingsTest, CombosReadStoredNamesAndFallBackToTheirFirstItem)
{
    struct Case {
        const char* name;
        std::function<void(Options&)> stored;
        int smart;
        int tpm;
        std::optional<SelfTestType> savedSmart;
        std::optional<std::string> savedTpm;
    };
    // Returns a function that fills the options later, so the type is captured by value; the
    // parameter itself is gone by then. The value is stored as a SelfTestType because the check
    // below reads it back with exactly that type.
    const auto selfTest = [](SelfTestType type) {
        return [type](Options& o) {
            o.StoreValue("perform-smart-test", Options::Value(boost::any(type), false));
        };
    };
    const Case cases[] = {
        { "offline", selfTest(SelfTestType::Offline), 0, 0, {}, {} },
        { "selective", selfTest(SelfTestType::Selective), 0, 0, {}, {} },
        { "abort", selfTest(SelfTestType::Abort), 0, 0, {}, {} },
        { "extended", selfTest(SelfTestType::Extended), 2, 0, SelfTestType::Extended, {} },
        { "conveyance", selfTest(SelfTestType::Conveyance), 3, 0, SelfTestType::Conveyance, {} },
        { "mixed-case TPM",
          [](Options& o) {
              // Matching ignores case, and Save writes the combo's own spelling: "VeRiFiEd-ClEaR"
              // selects item 2 and comes back as "verified-clear".
              o.SetString("tpm-action", "VeRiFiEd-ClEaR");
          },
          0,
          2,
          {},
          "verified-clear" },
        { "unknown TPM",
          [](Options& o) {
              o.SetString("tpm-action", "wipe");
          },
          0,
          0,
          {},
          {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErasurePage p;
        Options options;
        c.stored(options);
        p.Load(options);
        EXPECT_EQ(p.smart->currentIndex(), c.smart);
        EXPECT_EQ(p.tpm->currentIndex(), c.tpm);
        p.page.Save(options);
        // One local copy serves both find() and end(), since iterators can be compared only when
        // they come from the same container.
        const Options::Store store = options.GetStore();
        const auto smart = store.find("perform-smart-test");
        EXPECT_EQ(smart == store.end() ? std::nullopt : std::optional(smart->second.as<SelfTestType>()), c.savedSmart);
        EXPECT_EQ(options.IsSet("tpm-action") ? std::optional(options.GetString("tpm-action")) : std::nullopt,
                  c.savedTpm);
    }
}

TEST(ErasureSettingsTest, PerTypeStandards)
{
    const ErasureStandard dod = ErasureStandard::FromString("dod");
    const ErasureStandard first = ErasureStandard::FromKeys({}).front();
    {
        // Stored per-type standards tick the box during Load. Unticking it disables the selectors,
        // and Save must then remove the three entries that were set above, not just skip writing
        // them.
        SCOPED_TRACE("unchecked removes all three");
        ErasurePage p;
        Options options;
        options.SetErasureStandard("erasure-standard-nvme", dod);
        options.SetErasureStandard("erasure-standard-ssd", dod);
        options.SetErasureStandard("erasure-standard-sshd", dod);
        p.Load(options);
        QCheckBox* perType = Button<QCheckBox>(&p.page, "Enable Erasure Pattern By Device Type");
        EXPECT_TRUE(perType->isChecked());
        EXPECT_TRUE(p.page.NvmeSelector()->isEnabled());
        perType->click();
        EXPECT_FALSE(p.page.NvmeSelector()->isEnabled());
        p.page.Save(options);
        EXPECT_FALSE(options.IsSet("erasure-standard-nvme"));
        EXPECT_FALSE(options.IsSet("erasure-standard-ssd"));
        EXPECT_FALSE(options.IsSet("erasure-standard-sshd"));
    }
    {
        SCOPED_TRACE("checked without stored types shows the first; the one equal to main is removed");
        ErasurePage p;
        Options options;
        options.SetErasureStandard("erasure-standard", dod);
        options.SetErasureStandard("erasure-standard-ssd", dod);
        p.Load(options);
        EXPECT_EQ(p.page.SsdSelector()->GetSelectedStandard().GetKey(), "dod");
        EXPECT_EQ(p.page.NvmeSelector()->CurrentIndex(), -1) << "a type not stored keeps no selection";
        // The same page is loaded a second time with empty options. The box is now off and the
        // NVMe selector moves from no selection to the first standard, so the click below turns
        // the box on.
        Options none;
        p.Load(none);
        EXPECT_EQ(p.page.NvmeSelector()->GetSelectedStandard().GetKey(), first.GetKey());
        Button(&p.page, "Enable Erasure Pattern By Device Type")->click();
        p.page.MainSelector()->SelectByKey("dod");
        p.page.NvmeSelector()->SelectByKey("dod");
        // Stored after the page was loaded, so the page does not know of it. Save has to remove
        // this entry itself, because the NVMe selector now equals the main standard "dod".
        options.SetErasureStandard("erasure-standard-nvme", ErasureStandard::FromString("nist_purge"));
        p.page.Save(options);
        EXPECT_EQ(StandardKey(options, "erasure-standard"), "dod");
        EXPECT_EQ(StandardKey(options, "erasure-standard-nvme"), std::nullopt) << "equal to the main standard";
        EXPECT_EQ(StandardKey(options, "erasure-standard-ssd"), first.GetKey());
        EXPECT_EQ(StandardKey(options, "erasure-standard-sshd"), first.GetKey());
    }
}

// The device form has no per-type selectors, so its Save must leave those options and the TPM
// action as they are. The full page would remove them if its own widgets were empty.
TEST(ErasureSettingsTest, TheDeviceFormLeavesTpmAndTypesAlone)
{
    ErasurePage p(true);
    EXPECT_EQ(p.page.NvmeSelector(), nullptr);
    Options options;
    options.SetString("tpm-action", "verified-clear");
    options.SetErasureStandard("erasure-standard-ssd", ErasureStandard::FromString("dod"));
    p.Load(options);
    p.page.Save(options);
    EXPECT_EQ(options.GetString("tpm-action"), "verified-clear");
    EXPECT_EQ(StandardKey(options, "erasure-standard-ssd"), "dod");
}

// Two unticked switches end differently: solid-random is removed, while use-trim stays in the
// options as false. Checking IsSet and GetBool separately is what tells the two rules apart.
TEST(ErasureSettingsTest, SaveWritesTheAlwaysStoredOptionsAndDropsUncheckedSwitches)
{
    ErasurePage p;
    Options options;
    options.SetBool("solid-random", true);
    options.SetBool("use-trim", true);
    p.Load(options);
    Button(&p.page, "Use solid random")->click();
    Button(&p.page, "Allow TRIM")->click();
    p.page.Save(options);
    EXPECT_FALSE(options.IsSet("solid-random"));
    EXPECT_TRUE(options.IsSet("use-trim"));
    EXPECT_FALSE(options.GetBool("use-trim"));
    EXPECT_TRUE(options.IsSet("use-secure-erase")) << "firmware switches are stored also when off";
    EXPECT_EQ(options.GetErasureStandard("erasure-standard").GetId(), 0) << "nothing selected: the empty standard";
    EXPECT_TRUE(options.IsSet("erasure-standard"));
    EXPECT_EQ(options.GetString("nist-required-nist-method"), "unknown");
    EXPECT_EQ(options.GetString("ieee-required-ieee-method"), "unknown");
    EXPECT_EQ(options.GetInt("erasure-verification-percent"), 1);

    // Method names are read without regard to case and written back in lower case, so "PURGE"
    // returns as "purge".
    options.SetString("nist-required-nist-method", "PURGE");
    options.SetString("ieee-required-ieee-method", "Clear");
    p.Load(options);
    p.page.Save(options);
    EXPECT_EQ(options.GetString("nist-required-nist-method"), "purge");
    EXPECT_EQ(options.GetString("ieee-required-ieee-method"), "clear");
}

TEST(ErasureSettingsTest, ACustomKeyFallsBackToTheFirstOfferedCustomStandard)
{
    QTemporaryDir dir;
    // Each loaded file gets the next number in its key. The ASSERT stops the test if numbering
    // does not begin at custom_1, since the later steps name custom_1 and custom_2 directly. The
    // file is closed first so that its content is on disk when it is read.
    for (int n = 1; n <= 3; ++n) {
        QFile file(dir.filePath(QString("custom%1.txt").arg(n)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("overwrite 55\n");
        file.close();
        ASSERT_EQ(ErasureStandard::LoadCustomFromFile(file.fileName().toStdString()).GetKey(),
                  QString("custom_%1").arg(n));
    }
    ErasureStandardSelector selector;
    selector.SetChoices({});
    // Only customs 2 and 3 offered: the first is taken out of the list.
    selector.Combo()->removeItem(selector.Combo()->findData("custom_1"));
    // One key has a number that is not in the list, the other has no number and is in upper case.
    // With custom_1 removed, both must land on custom_2.
    for (const char* key : { "custom_12", "CUSTOM" }) {
        SCOPED_TRACE(key);
        // Clears the selection so that the second key cannot pass on the result of the first.
        selector.SetCurrentIndex(-1);
        selector.SelectByKey(key);
        EXPECT_EQ(selector.Combo()->currentData().toString(), "custom_2");
    }
    // Starts from a real selection, because from -1 an ignored key and a cleared selection would
    // look the same.
    selector.SetCurrentIndex(0);
    selector.SelectByKey("no_such_standard");
    EXPECT_EQ(selector.CurrentIndex(), 0) << "an unknown key changes nothing";

    // Three customs without their own name share one name; the later description wins
    // on the first item, the others have none.
    selector.SetChoices({});
    const int firstCustom = selector.Combo()->findData("custom_1");
    EXPECT_FALSE(selector.Combo()->itemData(firstCustom, Qt::ToolTipRole).toString().isEmpty());
    EXPECT_TRUE(selector.Combo()->itemData(selector.Combo()->findData("custom_2"), Qt::ToolTipRole).isNull());
}
