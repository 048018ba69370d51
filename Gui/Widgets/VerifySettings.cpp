/*
 * Shows the verification options as a two-column page and moves them between the widgets and an
 * Options object. The constructor fills each section through a callback that also assigns the
 * member widgets, which Load, Save and the slot then use unchecked. Load turns the stored type
 * letter into a radio button, and Save turns the button back into a letter. Both set text by code,
 * which validators do not stop, so each does its own range checks where a number could be out of
 * bounds. Save also writes its normalised values back into the widgets, so the page shows what was
 * stored.
 */
#include "Gui/Widgets/VerifySettings.h"

#include "Gui/Utils/Initialization.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace Name = Common::OptionNames;

namespace {

constexpr int MinimumPercent = 1;
constexpr int MaximumPercent = 100;
constexpr int MaximumSkippedSectors = 1000000;

// Upper-cases the digits when it adds the prefix, before joining, so that the "x" stays small:
// "abcd" becomes "0xABCD". Text that already starts with "0x" is returned unchanged, "0xabcd"
// included.
QString WithHexPrefix(QString text)
{
    return text.startsWith(QLatin1String("0x")) ? text : QStringLiteral("0x") + text.toUpper();
}

} // namespace

VerifySettings::VerifySettings(QWidget* parent)
    : SettingsWidget(parent)
{
    auto* page = Gui::Utils::CreateHBoxLayout(this);
    auto* left = Gui::Utils::CreateVBoxLayout();
    auto* right = Gui::Utils::CreateVBoxLayout();
    CreateTwoColumnLayout(page, left, right, new QWidget);

    AddSection(
        tr("Percentage of each selected device to verify"), left,
        [this](QVBoxLayout* column) {
            auto* row = Gui::Utils::CreateHBoxLayout();
            row->setSpacing(2);
            percentage_ = new QLineEdit(QStringLiteral("100"));
            percentage_->setMaximumWidth(50);
            // Limits what can be typed, but an unfinished entry such as an empty field can still
            // be there when Save runs, so Save checks the range again.
            percentage_->setValidator(new QIntValidator(MinimumPercent, MaximumPercent, percentage_));
            percentage_->setToolTip(tr("The percentage of a device that will be randomly verified as part of the "
                                       "verification. Valid values are between %1 and %2.")
                                        .arg(MinimumPercent)
                                        .arg(MaximumPercent));
            percentage_->setFocusPolicy(Qt::TabFocus);
            // textEdited fires for typing and not for setText, so filling this field in Load does
            // not report a change.
            connect(percentage_, &QLineEdit::textEdited, this, &SettingsWidget::SettingsModified);
            row->addWidget(percentage_);
            row->addWidget(new QLabel(QStringLiteral("%")));
            row->addStretch();
            column->addLayout(row);
        },
        false);

    AddSection(
        tr("Pattern Selection"), left,
        [this](QVBoxLayout* column) {
            patterns_ = new QButtonGroup(this);
            patterns_->setExclusive(true);
            // Fires for the button going off as well as the one going on, so one switch reports
            // twice. It also fires when Load changes the selection by code.
            connect(patterns_, &QButtonGroup::buttonToggled, this, &SettingsWidget::SettingsModified);
            auto add = [&](const QString& text) {
                QRadioButton* button = Gui::Utils::CreateRadioButton(text);
                patterns_->addButton(button);
                column->addWidget(button);
                return button;
            };
            autoDetect_ = add(tr("Auto-detect"));
            random_ = add(tr("Verifiable random"));
            sameSectors_ = add(tr("All sectors the same"));
            zeros_ = add(tr("All zeros"));
            ones_ = add(tr("All ones"));
            repeating_ = add(tr("Repeating byte pattern"));

            auto* row = Gui::Utils::CreateHBoxLayout();
            row->setSpacing(5);
            patternLabel_ = new QLabel(tr("Repeating byte pattern:"));
            pattern_ = new QLineEdit;
            pattern_->setPlaceholderText(QStringLiteral("0xABCDEF"));
            pattern_->setMaximumWidth(120);
            pattern_->setToolTip(tr("Enter the repeating byte pattern that is expected to be found on the devices "
                                    "(limited to 4 hexadecimal pairs)."));
            // The validator matches the whole entry: 2 to 8 hex digits with or without "0x". An
            // odd count such as "ABC" is accepted here and padded in Save.
            pattern_->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("(?:0x)?[0-9a-fA-F]{2,8}")), pattern_));
            pattern_->setFocusPolicy(Qt::TabFocus);
            // Matches the start state, in which auto-detect is chosen; from then on the repeating
            // button's toggled signal switches both widgets.
            patternLabel_->setEnabled(false);
            pattern_->setEnabled(false);
            row->addWidget(patternLabel_);
            row->addWidget(pattern_);
            row->addStretch();
            column->addLayout(row);

            connect(repeating_, &QRadioButton::toggled, this, [this](bool checked) {
                patternLabel_->setEnabled(checked);
                pattern_->setEnabled(checked);
            });
            // A partial entry is no value yet; only an empty or complete one counts.
            connect(pattern_, &QLineEdit::textChanged, this, [this](const QString& text) {
                if (text.isEmpty() || pattern_->hasAcceptableInput()) {
                    emit SettingsModified();
                }
            });
        },
        true);

    AddSection(
        tr("Byte Distribution"), right,
        [this](QVBoxLayout* column) {
            byteDistribution_ = Gui::Utils::CreateCheckBox(
                tr("Track byte value distribution"),
                tr("This option will make the verification program keep a running count of different byte values "
                   "that are read from the device. Checking this option can significantly increase verification "
                   "time."));
            connect(byteDistribution_, &QCheckBox::toggled, this, &SettingsWidget::SettingsModified);
            column->addWidget(byteDistribution_);
        },
        false);

    AddSection(
        tr("Fingerprint Support"), right,
        [this](QVBoxLayout* column) {
            skipRange_ = Gui::Utils::CreateCheckBox(tr("Skip sector range"));
            // Goes through the slot rather than straight to SettingsModified, because the four
            // sector widgets must be switched as well.
            connect(skipRange_, &QCheckBox::toggled, this, &VerifySettings::OnSkipPartOfDriveValueChanged);
            column->addWidget(skipRange_);
            // The last two parameters are references to the member pointers, so each call creates
            // the widgets and stores them in the members in one step.
            auto sectorRow = [&](const QString& label, const QString& toolTip, QLabel*& labelOut, QLineEdit*& editOut) {
                labelOut = new QLabel(label);
                editOut = new QLineEdit;
                // Fills both places in turn: "Valid values are 0 to 1000000."
                const QString tip = toolTip.arg(0).arg(MaximumSkippedSectors);
                labelOut->setToolTip(tip);
                editOut->setToolTip(tip);
                editOut->setMaximumWidth(120);
                editOut->setValidator(new QIntValidator(0, MaximumSkippedSectors, editOut));
                editOut->setFocusPolicy(Qt::TabFocus);
                labelOut->setEnabled(false);
                editOut->setEnabled(false);
                connect(editOut, &QLineEdit::textEdited, this, &SettingsWidget::SettingsModified);
                column->addLayout(CreateIndentedRow(labelOut, editOut, 105, 1));
            };
            sectorRow(tr("Beginning sectors:"),
                      tr("Number of sectors to skip at the beginning of a device. Valid values are %1 to %2."),
                      beginningLabel_, beginning_);
            sectorRow(tr("End sectors:"),
                      tr("Number of sectors to skip at the end of a device. Valid values are %1 to %2."), endLabel_,
                      end_);
        },
        true);

    // Needs the pattern section's callback to have run, as that is where autoDetect_ is created.
    // Being last, it gives the group a selection before any Load.
    autoDetect_->setChecked(true);
}

// Switches the sector inputs with the check box. Load and Save reach it too whenever they change
// the box, so the inputs follow without extra code there.
void VerifySettings::OnSkipPartOfDriveValueChanged(bool newValue)
{
    for (QWidget* widget : { static_cast<QWidget*>(beginningLabel_), static_cast<QWidget*>(beginning_),
                             static_cast<QWidget*>(endLabel_), static_cast<QWidget*>(end_) }) {
        widget->setEnabled(newValue);
    }
    emit SettingsModified();
}

void VerifySettings::Load(Options& options)
{
    // Cleared first, because the types that set no pattern text would otherwise keep showing the
    // one from an earlier Load.
    pattern_->clear();
    // Letter case does not matter: 'P' and 'p' select the same branch. An unknown letter ends up
    // as auto-detect.
    switch (QChar::fromLatin1(options.GetChar(Name::VerifyType)).toLower().toLatin1()) {
    case 'b':
    case 'p':
        // Both letters stand for a repeating pattern, which means nothing without its bytes, so a
        // missing pattern falls back to auto-detect.
        if (options.IsSet(Name::VerifyRepeatingBytePattern)) {
            repeating_->setChecked(true);
            pattern_->setText(
                WithHexPrefix(QString::fromStdString(options.GetString(Name::VerifyRepeatingBytePattern))));
        } else {
            autoDetect_->setChecked(true);
        }
        break;
    case 'o':
        ones_->setChecked(true);
        // For display; the pattern field is disabled unless the repeating button is chosen.
        pattern_->setText(QStringLiteral("0xFF"));
        break;
    case 'r':
        random_->setChecked(true);
        break;
    case 's':
        sameSectors_->setChecked(true);
        break;
    case 'z':
        zeros_->setChecked(true);
        pattern_->setText(QStringLiteral("0x00"));
        break;
    default:
        autoDetect_->setChecked(true);
        break;
    }
    byteDistribution_->setChecked(options.GetBool(Name::VerifyTrackByteDistribution));
    // An absent share means the whole device (the eraser's own default), not none of it.
    percentage_->setText(QString::number(
        options.IsSet(Name::VerificationPercent) ? options.GetInt(Name::VerificationPercent) : MaximumPercent));

    // Zero is the starting point, and a stored value replaces it below when it is in range.
    beginning_->setText(QStringLiteral("0"));
    end_->setText(QStringLiteral("0"));
    const bool beginningSet = options.IsSet(Name::VerifyBeginningSectorsToSkip);
    const bool endSet = options.IsSet(Name::VerifyEndSectorsToSkip);
    // One stored end is enough to switch the range on.
    if (beginningSet || endSet) {
        skipRange_->setChecked(true);
        const int beginning = options.GetInt(Name::VerifyBeginningSectorsToSkip);
        const int end = options.GetInt(Name::VerifyEndSectorsToSkip);
        const auto inRange = [](int value) {
            return value >= 0 && value <= MaximumSkippedSectors;
        };
        if (inRange(beginning)) {
            beginning_->setText(QString::number(beginning));
        }
        if (inRange(end)) {
            end_->setText(QString::number(end));
        }
        // The box is cleared when neither value is usable. With 500 at the beginning and 2000000
        // at the end it stays checked, showing 500 and 0.
        if (!inRange(beginning) && !inRange(end)) {
            skipRange_->setChecked(false);
        }
    } else {
        skipRange_->setChecked(false);
    }
}

void VerifySettings::Save(Options& options)
{
    char letter = 'a';
    if (zeros_->isChecked()) {
        letter = 'z';
        pattern_->setText(QStringLiteral("0x00"));
    } else if (ones_->isChecked()) {
        letter = 'o';
        pattern_->setText(QStringLiteral("0xFF"));
    } else if (repeating_->isChecked() && !pattern_->text().isEmpty()) {
        QString text = WithHexPrefix(pattern_->text());
        // Completes the last hex pair. "ABC" becomes "0xABC", five characters, and then "0xABC0";
        // the two-character prefix does not change whether the count is odd. Seven digits become
        // eight, so the limit of four pairs holds.
        if (text.size() % 2 != 0) {
            text += QLatin1Char('0');
        }
        pattern_->setText(text);
        options.SetString(Name::VerifyRepeatingBytePattern, text.toStdString());
        letter = 'p';
    } else {
        // Reached for random, same sectors, auto-detect and an empty repeating pattern. None of
        // them uses pattern bytes, so the stored pattern is removed along with the text.
        letter = random_->isChecked() ? 'r' : sameSectors_->isChecked() ? 's' : 'a';
        pattern_->clear();
        options.Remove(Name::VerifyRepeatingBytePattern);
    }
    // Stored as the option's own kind, a character, under the option set's kind check.
    options.StoreValue(Name::VerifyType, Options::Value(boost::any(letter), false));

    // A share outside 1..100 (or none) is not stored: the loader would clamp a 0 to 1 %.
    bool number = false;
    // An empty or non-numeric entry leaves number false and removes the option, which Load then
    // shows as 100.
    const int percent = percentage_->text().toInt(&number);
    if (number && percent >= MinimumPercent && percent <= MaximumPercent) {
        options.SetInt(Name::VerificationPercent, percent);
    } else {
        options.Remove(Name::VerificationPercent);
    }

    options.SetBool(Name::VerifyTrackByteDistribution, byteDistribution_->isChecked());

    // Both ends are stored together, 0 included, so a checked box with two zeros is still checked
    // after a reload. An empty field converts to 0.
    if (skipRange_->isChecked()) {
        options.SetInt(Name::VerifyBeginningSectorsToSkip, beginning_->text().toInt());
        options.SetInt(Name::VerifyEndSectorsToSkip, end_->text().toInt());
    } else {
        beginning_->setText(QStringLiteral("0"));
        end_->setText(QStringLiteral("0"));
        // Load tells the state of the box from the presence of these options, so unchecking must
        // remove both rather than store zeros.
        options.Remove(Name::VerifyBeginningSectorsToSkip);
        options.Remove(Name::VerifyEndSectorsToSkip);
    }
}
