/*
 * Builds the page of erasure settings and carries its values to and from an Options object. The
 * constructor creates the widgets and pairs most check boxes with an option name in two lists;
 * Load and Save then walk these lists and handle the combo boxes, pattern selectors and slider one
 * by one. Changes to the widgets are reported through SettingsModified, and nothing reaches the
 * options until Save runs. A page for a single device has no TPM action and no patterns by drive
 * type, so code that uses those widgets first checks deviceSpecific_. The combo boxes tie Load to
 * the constructor: Load sets them by position, Save reads the untranslated key kept with the
 * entry.
 */
#include "Gui/Widgets/ErasureSettings.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/Accordion.h"
#include "Gui/Widgets/ErasureStandardSelector.h"
#include "common/Options.h"
#include "common/Options/FirmwareMethodOptions.h"
#include "common/Options/OptionKinds.h"
#include "common/Options/OptionNames.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <array>

namespace Name = Common::OptionNames;
using Common::DataStructs::SelfTestType;

namespace {

// The firmware methods as the page shows them, in its order; tr() translates the texts.
struct FirmwareBox {
    // Caption of the check box.
    const char* text;
    // Name of the command, put in place of %1 in the tool tip that the boxes share.
    const char* what;
    // Option that the box loads and saves; the pointer goes into alwaysStored_ as it is, so it
    // must point to a string that lives as long as the page.
    const char* option;
};

// The size comes from the option names, not from the rows. A row too many does not compile, while
// a row too few would leave a last element with null pointers.
constexpr std::array<FirmwareBox, Name::FirmwareMethodCount> firmwareBoxes { {
    { QT_TR_NOOP("Allow Secure Erase"), QT_TR_NOOP("ATA Secure Erase"), Name::UseSecureErase },
    { QT_TR_NOOP("Allow Enhanced Secure Erase"), QT_TR_NOOP("Enhanced Secure Erase"), Name::UseEnhancedSecureErase },
    { QT_TR_NOOP("Allow Sanitize Device Block Erase"), QT_TR_NOOP("Sanitize Device Block Erase"),
      Name::UseSanitizeDeviceBlockErase },
    { QT_TR_NOOP("Allow Sanitize Device Crypto Erase"), QT_TR_NOOP("Sanitize Device Crypto Erase"),
      Name::UseSanitizeDeviceCryptoScramble },
    { QT_TR_NOOP("Allow Sanitize Device Overwrite"), QT_TR_NOOP("Sanitize Device Overwrite"),
      Name::UseSanitizeDeviceOverwrite },
    { QT_TR_NOOP("Allow TCG Block Erase"), QT_TR_NOOP("Trusted Computing Group (TCG) Block Erase"),
      Name::UseTcgBlockErase },
    { QT_TR_NOOP("Allow TCG Crypto Erase"), QT_TR_NOOP("Trusted Computing Group (TCG) Crypto Erase"),
      Name::UseTcgCryptoErase },
    { QT_TR_NOOP("Allow TCG Overwrite"), QT_TR_NOOP("Trusted Computing Group (TCG) Overwrite"), Name::UseTcgOverwrite },
    { QT_TR_NOOP("Allow TCG Reset Write Pointers"), QT_TR_NOOP("Trusted Computing Group (TCG) Reset Write Pointers"),
      Name::UseTcgResetWritePointers },
    { QT_TR_NOOP("Allow TCG Unmap"), QT_TR_NOOP("Trusted Computing Group (TCG) Unmap"), Name::UseTcgUnmap },
    { QT_TR_NOOP("Allow Format User Data Erase"), QT_TR_NOOP("NVMe Format User Data Erase"),
      Name::UseNvmeFormatUserDataErase },
    { QT_TR_NOOP("Allow Format Crypto Erase"), QT_TR_NOOP("NVMe Format Crypto Erase"), Name::UseNvmeFormatCryptoErase },
    { QT_TR_NOOP("Allow Format Unit"), QT_TR_NOOP("SCSI Format Unit"), Name::UseScsiFormatUnit },
} };

// Compares the option column with the order kept beside the option names, so a row that is moved
// or inserted in the wrong place stops the build instead of changing the page unnoticed.
static_assert(Name::IsOrderOfFirmwareMethods(firmwareBoxes, &FirmwareBox::option));

// One combo box entry: the shown text and tool tip are translated, while data is the fixed key
// that Save reads back. That keeps the stored options independent of the language of the program.
struct ComboEntry {
    const char* text;
    const char* data;
    const char* toolTip;
};

// Fills a combo box in the order of the items, which callers rely on because Load selects by
// index. A free function has no tr() of its own, so the translation context is passed in. The
// caller connects signals afterwards; the first entry added becomes the current one, and that
// change is then not reported as an edit.
QComboBox* MakeCombo(const QList<ComboEntry>& items, const char* context)
{
    QComboBox* combo = Gui::Utils::CreateComboBox();
    combo->setMinimumWidth(150);
    for (const ComboEntry& item : items) {
        combo->addItem(QCoreApplication::translate(context, item.text), QString::fromLatin1(item.data));
        // The entry just added is the last one, hence count() - 1.
        combo->setItemData(combo->count() - 1, QCoreApplication::translate(context, item.toolTip), Qt::ToolTipRole);
    }
    return combo;
}

// "purge" 2, "clear" 1, anything else 0.
int LevelIndex(const Options& options, const char* name)
{
    // Lower case makes the comparison ignore case: "Purge" and "PURGE" both give 2. The result is
    // used directly as an index, so it must follow the order of the NIST and IEEE combo boxes:
    // unknown, clear, purge.
    const QString level = QString::fromStdString(options.GetString(name)).toLower();
    return level == QLatin1String("purge") ? 2 : level == QLatin1String("clear") ? 1 : 0;
}

// Reads the self test in the type Save stores it in, not as text. A missing or empty entry clears
// the flag and gives Undefined, which Load shows as "None".
SelfTestType StoredSelfTest(const Options& options, bool& set)
{
    // The iterator below points into this local object, so it must stay alive until the value has
    // been read.
    const Options::Store store = options.GetStore();
    const auto it = store.find(Name::PerformSmartTest);
    // The test for the end comes first, since the iterator may be dereferenced only when the entry
    // was found.
    set = it != store.end() && !it->second.empty();
    return set ? it->second.as<SelfTestType>() : SelfTestType::Undefined;
}

// Splits the comma-separated list of patterns on offer. Without the option the result is an empty
// vector. Parts are neither trimmed nor dropped: "a, b" gives "a" and " b", and "a,,b" gives three
// keys with an empty one in the middle.
std::vector<std::string> StandardChoiceKeys(const Options& options)
{
    std::vector<std::string> keys;
    if (!options.IsSet(Name::ErasureStandardChoices)) {
        return keys;
    }
    for (const QString& key : QString::fromStdString(options.GetString(Name::ErasureStandardChoices)).split(',')) {
        keys.push_back(key.toStdString());
    }
    return keys;
}

// Must equal the context written out in the QT_TRANSLATE_NOOP entries below; with a different name
// the lookup finds no translation and the source text is shown.
const char* const Context = "ErasureSettings";

} // namespace

// Creates the widgets without any option values; Load fills them in. With deviceSpecific set,
// tpm_, perType_, nvme_, ssd_ and sshd_ are not created, so any new use of them needs the same
// check. Load and Save use the widgets made in the section builders without testing for null, so
// the builders must have run before either is called.
ErasureSettings::ErasureSettings(bool deviceSpecific, QWidget* parent)
    : SettingsWidget(parent)
    , deviceSpecific_(deviceSpecific)
{
    auto* page = Gui::Utils::CreateHBoxLayout(this);
    auto* left = Gui::Utils::CreateVBoxLayout();
    auto* right = Gui::Utils::CreateVBoxLayout();
    CreateTwoColumnLayout(page, left, right);

    AddSection(
        tr("Firmware Options"), left,
        [this](QVBoxLayout* column) {
            auto* accordion = new Accordion(tr("Firmware erasure commands"));
            accordion->SetContentSpacing(5);
            accordion->SetSeparatorVisible(false);
            accordion->SetExpanded(false);
            // Creates one box and files it with its option in a single step, so a row of the table
            // needs no further code to be loaded and saved.
            const auto allow = [this, accordion](const QString& text, const QString& what, const char* option) {
                QCheckBox* box = AddBox(text,
                                        tr("Allows for the use of %1, where supported. It is highly "
                                           "recommended to have this option enabled.")
                                            .arg(what));
                accordion->AddContentWidget(box);
                alwaysStored_.append({ box, option });
            };
            for (const FirmwareBox& box : firmwareBoxes)
                allow(tr(box.text), tr(box.what), box.option);
            column->addWidget(accordion);

            QCheckBox* trim = AddBox(
                tr("Allow TRIM"),
                tr("Allows for the use of ATA TRIM, NVMe Deallocate, and SCSI UNMAP commands where applicable."));
            // TRIM sits outside the accordion but is stored like the firmware methods, through the
            // same list.
            alwaysStored_.append({ trim, Name::UseTrim });
            column->addWidget(trim);
            const QString keyNote = tr("\n\nNote that this will only fail if the device supports encryption key "
                                       "reset, and the attempt \nto reset the key fails.");
            QCheckBox* pre
                = AddBox(tr("Pre-erasure encryption key reset"),
                         tr("Before the selected erasure pattern begins, attempt to reset the device's encryption key.")
                             + keyNote);
            QCheckBox* post = AddBox(
                tr("Post-erasure encryption key reset"),
                tr("After the selected erasure pattern completes, attempt to reset the device's encryption key.")
                    + keyNote);
            column->addWidget(pre);
            column->addWidget(post);
            // These two go into the other list, for which Save passes a different last argument to
            // SaveCheckBox.
            storedWhenChecked_.append({ pre, Name::PreErasureEncryptionKeyReset });
            storedWhenChecked_.append({ post, Name::PostErasureEncryptionKeyReset });
        },
        false);

    AddSection(
        tr("General Erasure Options"), left,
        [this](QVBoxLayout* column) {
            // The order of the entries is fixed by Load, which selects 0 for none, 1 for short, 2
            // for extended and 3 for conveyance. Save treats index 0 as "no option" and passes the
            // key of another entry to SelfTestTypeFromString, so a new key must be one that
            // function knows.
            smart_ = MakeCombo(
                {
                    { QT_TRANSLATE_NOOP("ErasureSettings", "None"), "undefined",
                      QT_TRANSLATE_NOOP("ErasureSettings", "No SMART self test will be performed.") },
                    { QT_TRANSLATE_NOOP("ErasureSettings", "Short"), "short",
                      QT_TRANSLATE_NOOP("ErasureSettings", "Run a short captive SMART self test before the erasure.") },
                    { QT_TRANSLATE_NOOP("ErasureSettings", "Extended"), "extended",
                      QT_TRANSLATE_NOOP("ErasureSettings",
                                        "Run an extended captive SMART self test before the erasure.") },
                    { QT_TRANSLATE_NOOP("ErasureSettings", "Conveyance"), "conveyance",
                      QT_TRANSLATE_NOOP("ErasureSettings",
                                        "Run a captive conveyance SMART self test before the erasure.") },
                },
                Context);
            // Connected after the entries are in, so filling the box does not count as a change.
            connect(smart_, &QComboBox::currentIndexChanged, this, &SettingsWidget::SettingsModified);
            column->addLayout(CreateLabeledRow(tr("SMART Self Test:"), smart_, 0, 0));

            // Option name first, then caption and tool tip. A further plain check box needs only a
            // row here, as the loop below creates it, files it for Load and Save and places it.
            const std::pair<const char*, std::pair<QString, QString>> boxes[] = {
                { Name::FailOnSmartFail,
                  { tr("Fail drive on SMART failure"),
                    tr("Fail the device if the overall SMART status reports failure.") } },
                { Name::StopOnDirty,
                  { tr("Stop verification if dirty sector found"),
                    tr("Immediately fail a device if bad or dirty sectors are found.") } },
                { Name::UseWriteSame,
                  { tr("Use write same"),
                    tr("Can increase erasing speeds when many devices are attached or when "
                       "used with USB devices.") } },
                { Name::SolidRandom,
                  { tr("Use solid random"),
                    tr("Generate a single random value and use it for the erasure of the entire device, instead of "
                       "the default random pattern. This can speed up erasure patterns with random data passes.") } },
                { Name::EnsureRemappedErasure,
                  { tr("Force remapped sector erasure"),
                    tr("Ensures the erasure of remapped sectors by adding an enhanced secure erase, format unit, or "
                       "sanitize device pass to the erasure (if not already performing one).") } },
                { Name::RemappedErasureMandatory,
                  { tr("Fail on remapped sectors not erased"),
                    tr("Fail the erasure if a pass that erases remapped sectors didn't successfully complete.") } },
            };
            for (const auto& [option, texts] : boxes) {
                QCheckBox* box = AddBox(texts.first, texts.second);
                storedWhenChecked_.append({ box, option });
                column->addWidget(box);
            }

            // Load and Save repeat this condition before they touch tpm_.
            if (!deviceSpecific_) {
                // Index 0 means that no option is stored. Load selects 1 for "unverified-clear"
                // and 2 for "verified-clear", so entries cannot be reordered here alone.
                tpm_ = MakeCombo(
                    {
                        { QT_TRANSLATE_NOOP("ErasureSettings", "None"), "none",
                          QT_TRANSLATE_NOOP("ErasureSettings", "No action") },
                        { QT_TRANSLATE_NOOP("ErasureSettings", "Unverified clear"), "unverified-clear",
                          QT_TRANSLATE_NOOP("ErasureSettings",
                                            "Clear the device's TPM but don't force a reboot, if it is required.") },
                        { QT_TRANSLATE_NOOP("ErasureSettings", "Verified clear"), "verified-clear",
                          QT_TRANSLATE_NOOP("ErasureSettings",
                                            "Clear the device's TPM and force a reboot before "
                                            "erasure, if it is required.") },
                    },
                    Context);
                connect(tpm_, &QComboBox::currentIndexChanged, this, &SettingsWidget::SettingsModified);
                column->addLayout(CreateLabeledRow(tr("TPM action:"), tpm_, 0, 0));
            }
        },
        true);

    AddSection(
        tr("Erasure Patterns"), right,
        [this](QVBoxLayout* column) {
            main_ = new ErasureStandardSelector;
            connect(main_, &ErasureStandardSelector::SelectionChanged, this, &SettingsWidget::SettingsModified);
            // Only the main pattern moves the verify percentage; the selectors by drive type have
            // no such connection. The slot uses percent_ and percentLabel_, which are created
            // further down, so the signal must not arrive before this builder has finished.
            connect(main_, &ErasureStandardSelector::MinimumVerifyPercentChanged, this,
                    &ErasureSettings::OnMinimumVerifyPercentChanged);
            column->addLayout(CreateLabeledRow(tr("Erasure Pattern:"), main_, 0, 1));

            if (!deviceSpecific_) {
                perType_ = Gui::Utils::CreateCheckBox(tr("Enable Erasure Pattern By Device Type"));
                connect(perType_, &QCheckBox::toggled, this, &SettingsWidget::SettingsModified);
                // The slot uses the three selectors created just below, so the box must not be
                // toggled before they exist.
                connect(perType_, &QCheckBox::toggled, this, &ErasureSettings::OnPatternPerDriveTypeToggled);
                column->addWidget(perType_);
                const auto typeRow = [this, column](const QString& label) {
                    auto* selector = new ErasureStandardSelector;
                    // toggled is emitted only when the box changes, so the state that goes with an
                    // unchecked box has to be set by hand here.
                    selector->setEnabled(false);
                    connect(selector, &ErasureStandardSelector::SelectionChanged, this,
                            &SettingsWidget::SettingsModified);
                    column->addLayout(CreateIndentedRow(new QLabel(label), selector, 0, 1));
                    return selector;
                };
                nvme_ = typeRow(tr("Erasure Pattern for NVMe:"));
                ssd_ = typeRow(tr("Erasure Pattern for SSD:    "));
                sshd_ = typeRow(tr("Erasure Pattern for SSHD: "));
            }

            // Starts with the text for the slider's first value, because the slot that keeps the
            // label up to date is connected only after that value is set.
            percentLabel_ = new QLabel(QStringLiteral("1"));
            column->addLayout(CreateLabeledRow(tr("Verify Percentage:"), percentLabel_, 0, 1));
            percent_ = Gui::Utils::CreateSlider();
            percent_->setOrientation(Qt::Horizontal);
            // Starting at 1 also bounds what Save can store: the percentage lies between 1 and
            // 100, and setValue pulls anything outside to the nearer end.
            percent_->setRange(1, 100);
            percent_->setSingleStep(1);
            percent_->setPageStep(10);
            percent_->setValue(1);
            percent_->installEventFilter(this);
            percent_->setToolTip(
                tr("Sets the percentage of the device that will be verified during a verification\nprocedure. This "
                   "also applies to the NIST 800-88r1 pattern (recommended minimum of 10%),\nthe BSI-2011-VS pattern "
                   "(recommended minimum of 5%), and\nthe IEEE 2883-2022 pattern (recommended minimum of 5%/100% for "
                   "Clear/Purge respectively)."));
            connect(percent_, &QSlider::valueChanged, this, &ErasureSettings::OnVerifyPercentChanged);
            column->addWidget(percent_);

            // Same order as LevelIndex: unknown 0, clear 1, purge 2. The IEEE box below follows it
            // too.
            nist_ = MakeCombo(
                {
                    { QT_TRANSLATE_NOOP("ErasureSettings", "Unknown"), "unknown",
                      QT_TRANSLATE_NOOP("ErasureSettings",
                                        "This setting will not fail a device based on its NIST classification level") },
                    { QT_TRANSLATE_NOOP("ErasureSettings", "Clear"), "clear",
                      QT_TRANSLATE_NOOP("ErasureSettings",
                                        "This setting will fail a device that classifies under the "
                                        "NIST Clear level (Unknown)") },
                    { QT_TRANSLATE_NOOP("ErasureSettings", "Purge"), "purge",
                      QT_TRANSLATE_NOOP("ErasureSettings",
                                        "This setting will fail a device that classifies under the "
                                        "NIST Purge level (Unknown and Clear)") },
                },
                Context);
            nist_->setToolTip(tr("Sets the minimum required NIST classification level for a device erased with the "
                                 "NIST-800 88r1 standard.\nDevices that classify less than what is set will fail."));
            connect(nist_, &QComboBox::currentIndexChanged, this, &SettingsWidget::SettingsModified);
            column->addLayout(CreateLabeledRow(tr("Required NIST Erasure Method Level:"), nist_, 0, 0));

            ieee_ = MakeCombo(
                {
                    { QT_TRANSLATE_NOOP("ErasureSettings", "Unknown"), "unknown",
                      QT_TRANSLATE_NOOP("ErasureSettings",
                                        "This setting will not fail a device based on its IEEE classification level") },
                    { QT_TRANSLATE_NOOP("ErasureSettings", "Clear"), "clear",
                      QT_TRANSLATE_NOOP("ErasureSettings",
                                        "This setting will fail a device that classifies under the "
                                        "IEEE Clear level (Unknown)") },
                    { QT_TRANSLATE_NOOP("ErasureSettings", "Purge"), "purge",
                      QT_TRANSLATE_NOOP("ErasureSettings",
                                        "This setting will fail a device that classifies under the "
                                        "IEEE Purge level (Unknown and Clear)") },
                },
                Context);
            ieee_->setToolTip(tr("Sets the minimum required IEEE classification level for a device erased with the "
                                 "IEEE 2883-2022 standard.\nDevices that classify less than what is set will fail."));
            connect(ieee_, &QComboBox::currentIndexChanged, this, &SettingsWidget::SettingsModified);
            column->addLayout(CreateLabeledRow(tr("Required IEEE Erasure Method Level:"), ieee_, 0, 0));
        },
        true);
}

// Creates a check box that reports its changes. The caller still has to place it in a layout and
// add it to alwaysStored_ or storedWhenChecked_; a box in neither list would be shown but not
// loaded or saved.
QCheckBox* ErasureSettings::AddBox(const QString& text, const QString& toolTip)
{
    QCheckBox* box = Gui::Utils::CreateCheckBox(text, toolTip);
    connect(box, &QCheckBox::stateChanged, this, &SettingsWidget::SettingsModified);
    return box;
}

// Connected only on the page that has the three selectors, since they are used here without a null
// check. Disabling keeps their selection, so switching the box off and on again brings back the
// earlier choice.
void ErasureSettings::OnPatternPerDriveTypeToggled(bool checked)
{
    for (ErasureStandardSelector* selector : { sshd_, ssd_, nvme_ }) {
        selector->setEnabled(checked);
    }
}

// Marks both the slider and its number through a dynamic property that a style sheet can select
// on, and explains the mark in the label's tool tip. An empty text removes that tool tip again.
void ErasureSettings::SetWarning(bool warning)
{
    Gui::Utils::SetStyleProperty(percent_, "warning", warning);
    Gui::Utils::SetStyleProperty(percentLabel_, "warning", warning);
    percentLabel_->setToolTip(warning ? tr("The currently selected verification percentage is below the recommended "
                                           "minimum for the chosen erasure pattern")
                                      : QString());
    // Qt does not apply style sheet rules again by itself when a dynamic property changes, so both
    // widgets are repolished after the property is set.
    Gui::Utils::Repolish(percent_);
    Gui::Utils::Repolish(percentLabel_);
}

// Moves the slider to the minimum of the newly chosen pattern, replacing a percentage the user had
// set, even a higher one.
void ErasureSettings::OnMinimumVerifyPercentChanged(int percent)
{
    // Stored before the slider moves, because setValue calls OnVerifyPercentChanged at once and
    // that compares with this value. In the other order, going from a minimum of 10 to 5 would
    // compare 5 with the old 10.
    minimumVerifyPercent_ = percent;
    percent_->setValue(percent);
    // Needed when the slider already stands at the new value, as setValue then emits nothing. With
    // the slider at 5 under a minimum of 10 the warning is on; a new minimum of 5 leaves the
    // slider where it is, and this call clears the mark.
    SetWarning(false);
}

void ErasureSettings::OnVerifyPercentChanged(int newVal)
{
    percentLabel_->setText(QString::number(newVal));
    // The minimum itself is enough: with a minimum of 10, a value of 9 warns and 10 does not. The
    // warning does not stop the value from being saved.
    SetWarning(newVal < minimumVerifyPercent_);
    emit SettingsModified();
}

// Shows the options on the page. Signals are not blocked here, so a widget whose value changes
// emits SettingsModified just as it does for an edit by the user.
void ErasureSettings::Load(Options& options)
{
    const std::vector<std::string> choices = StandardChoiceKeys(options);
    if (!deviceSpecific_) {
        for (ErasureStandardSelector* selector : { nvme_, ssd_, sshd_ }) {
            // All four selectors receive the same choices, here and for main_ below. Save compares
            // their indexes with each other, which means something only while the lists are equal.
            // The choices also come before any selection, since an index refers to the list.
            selector->SetChoices(choices);
        }
        if (options.HasMediaSpecificErasureStandards()) {
            // Checking the box also enables the three selectors, through its toggled signal.
            perType_->setChecked(true);
            const std::pair<ErasureStandardSelector*, const char*> types[] = {
                { nvme_, Name::ErasureStandardNvme },
                { ssd_, Name::ErasureStandardSsd },
                { sshd_, Name::ErasureStandardSshd },
            };
            for (const auto& [selector, option] : types) {
                if (options.IsSet(option)) {
                    selector->Select(options.GetErasureStandard(option));
                }
            }
        } else {
            perType_->setChecked(false);
            for (ErasureStandardSelector* selector : { nvme_, ssd_, sshd_ }) {
                selector->SetCurrentIndex(0);
            }
        }
        // Compared in lower case; an unknown text selects "None", which makes the next Save remove
        // the option.
        const QString tpm = QString::fromStdString(options.GetString(Name::TpmAction)).toLower();
        tpm_->setCurrentIndex(tpm == QLatin1String("verified-clear")         ? 2
                                  : tpm == QLatin1String("unverified-clear") ? 1
                                                                             : 0);
    }
    main_->SetChoices(choices);
    if (options.IsSet(Name::ErasureStandard)) {
        main_->Select(options.GetErasureStandard(Name::ErasureStandard));
    } else {
        // Index -1 leaves the main pattern without a selection when the options name none, rather
        // than suggesting the first of the list.
        main_->SetCurrentIndex(-1);
    }

    for (const OptionBox& box : alwaysStored_) {
        box.first->setChecked(options.GetBool(box.second));
    }
    bool smartSet = false;
    const SelfTestType smart = StoredSelfTest(options, smartSet);
    // Turns the self test into the position of its entry in the combo box; anything but the three
    // named tests, Undefined included, shows "None".
    smart_->setCurrentIndex(smart == SelfTestType::Conveyance     ? 3
                                : smart == SelfTestType::Extended ? 2
                                : smart == SelfTestType::Short    ? 1
                                                                  : 0);
    for (const OptionBox& box : storedWhenChecked_) {
        box.first->setChecked(options.GetBool(box.second));
    }
    // Must stay after the main pattern is selected: a minimum reported by that selector moves the
    // slider, and the stored value then has the last word. With a minimum of 10 and a stored 4,
    // the slider goes to 10, then to 4, and the warning appears. Without a stored value the slider
    // stays where it is.
    if (options.IsSet(Name::ErasureVerificationPercent)) {
        percent_->setValue(options.GetInt(Name::ErasureVerificationPercent));
    }
    nist_->setCurrentIndex(LevelIndex(options, Name::NistRequiredNistMethod));
    ieee_->setCurrentIndex(LevelIndex(options, Name::IeeeRequiredIeeeMethod));
}

// Writes the page into the options. On a page for one device, the TPM action and the patterns by
// drive type already in the options are left untouched.
void ErasureSettings::Save(Options& options)
{
    if (!deviceSpecific_) {
        const std::pair<ErasureStandardSelector*, const char*> types[] = {
            { sshd_, Name::ErasureStandardSshd },
            { nvme_, Name::ErasureStandardNvme },
            { ssd_, Name::ErasureStandardSsd },
        };
        const int mainIndex = main_->CurrentIndex();
        // With the box checked and the main pattern at index 2, a type at 4 is stored, while a
        // type at 2 or without a selection (-1) has its option removed. With the box unchecked all
        // three are removed.
        for (const auto& [selector, option] : types) {
            // A type that erases like every other drive keeps no option of its own: a
            // stale one would erase that type with a standard the page no longer shows.
            if (perType_->isChecked() && selector->CurrentIndex() >= 0 && selector->CurrentIndex() != mainIndex) {
                options.SetErasureStandard(option, selector->GetSelectedStandard());
            } else {
                options.Remove(option);
            }
        }
        // "None" is saved as the absence of the option, and the self test below works the same
        // way.
        if (tpm_->currentIndex() == 0) {
            options.Remove(Name::TpmAction);
        } else {
            options.SetString(Name::TpmAction, tpm_->currentData().toString().toStdString());
        }
    }
    if (smart_->currentIndex() == 0) {
        options.Remove(Name::PerformSmartTest);
    } else {
        // Stored as a SelfTestType inside the boost::any, because StoredSelfTest reads it back as
        // exactly that type; the plain text of the entry would not match.
        options.StoreValue(
            Name::PerformSmartTest,
            Options::Value(boost::any(SelfTestTypeFromString(smart_->currentData().toString().toStdString())), false));
    }
    // Differs from the next loop only in the last argument of SaveCheckBox, so the list a box was
    // added to decides how it is saved.
    for (const OptionBox& box : alwaysStored_) {
        SaveCheckBox(box.first, options, box.second, true, false);
    }
    for (const OptionBox& box : storedWhenChecked_) {
        SaveCheckBox(box.first, options, box.second, true, true);
    }
    options.SetErasureStandard(Name::ErasureStandard, main_->GetSelectedStandard());
    // Unlike the TPM action, the first entry is written out too, as "unknown", which LevelIndex
    // maps back to 0. The IEEE level is handled alike.
    options.SetString(Name::NistRequiredNistMethod, nist_->currentData().toString().toStdString());
    options.SetString(Name::IeeeRequiredIeeeMethod, ieee_->currentData().toString().toStdString());
    // Written on each save, so a later Load of these options sets the slider from the stored
    // value, not from the minimum of the pattern.
    options.SetInt(Name::ErasureVerificationPercent, percent_->value());
}
