/*
 * Builds the settings page for reports and moves its values between the widgets and the options.
 * The constructor creates three sections and connects their widgets, so that an edit emits
 * SettingsModified. UpdateDestinations ties the sections together: without a chosen file type, the
 * destinations are cleared and disabled. Load fills the widgets from the options and triggers the
 * same handlers as a user's edit, which is why it reads the types before the destinations. Save
 * writes what is set and removes the options that are switched off or empty.
 */
#include "Gui/Widgets/ReportSettings.h"

#include "Gui/Dialogs/FileDialog.h"
#include "Gui/Utils/Initialization.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace Name = Common::OptionNames;

ReportSettings::ReportSettings(QWidget* parent)
    : SettingsWidget(parent)
{
    auto* page = Gui::Utils::CreateHBoxLayout(this);
    auto* left = Gui::Utils::CreateVBoxLayout();
    auto* right = Gui::Utils::CreateVBoxLayout();
    CreateTwoColumnLayout(page, left, right, new QWidget);

    AddSection(
        tr("Report Types"), left,
        [this](QVBoxLayout* column) {
            xml_ = Gui::Utils::CreateCheckBox(tr("XML File"));
            json_ = Gui::Utils::CreateCheckBox(tr("JSON File"));
            pdf_ = Gui::Utils::CreateCheckBox(tr("PDF File"));
            hardwareDetails_ = Gui::Utils::CreateCheckBox(tr("Include Hardware Details"));
            // Starts hidden to match the unticked PDF box. From then on the handler of the PDF box
            // shows and hides it.
            hardwareDetails_->hide();
            // The handler reaches widgets that only the destinations section creates, so none of
            // these boxes may change its state before the constructor has built that section.
            for (QCheckBox* type : { xml_, json_, pdf_ }) {
                connect(type, &QCheckBox::stateChanged, this, [this] {
                    UpdateDestinations();
                    emit SettingsModified();
                });
            }
            connect(pdf_, &QCheckBox::toggled, this, [this](bool checked) {
                hardwareDetails_->setVisible(checked);
                // Unticking PDF also drops the detail choice. Ticking PDF again then starts
                // without hardware details instead of bringing back a choice the user could not
                // see meanwhile.
                if (!checked && hardwareDetails_->isChecked()) {
                    hardwareDetails_->setChecked(false);
                }
            });
            connect(hardwareDetails_, &QCheckBox::stateChanged, this, &SettingsWidget::SettingsModified);
            column->addWidget(xml_);
            column->addWidget(json_);
            column->addLayout(CreateRow(pdf_, hardwareDetails_, 0, 1));

            fingerprint_ = Gui::Utils::CreateCheckBox(
                tr("Write Fingerprint"),
                tr("After a successful erasure, a 'fingerprint' will be written to the specified sector"));
            sector_ = new QLineEdit(QStringLiteral("67000"));
            sector_->setToolTip(tr("Location on the device where the fingerprint will be written."));
            sector_->setMaxLength(12);
            // Digits only and at most 12 of them, so the largest entry, 999999999999, fits the
            // 64-bit number that Save makes of it. The empty string also matches. The field owns
            // the validator.
            sector_->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), sector_));
            sector_->setFocusPolicy(Qt::TabFocus);
            QSizePolicy keep = sector_->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            sector_->setSizePolicy(keep);
            // Matches the unticked box; the toggled connection below keeps the two in step
            // afterwards.
            sector_->setEnabled(false);
            connect(fingerprint_, &QCheckBox::stateChanged, this, &SettingsWidget::SettingsModified);
            connect(fingerprint_, &QCheckBox::toggled, sector_, &QLineEdit::setEnabled);
            connect(sector_, &QLineEdit::textChanged, this, &SettingsWidget::SettingsModified);
            connect(sector_, &QLineEdit::editingFinished, this, &SettingsWidget::SettingsModified);
            column->addWidget(fingerprint_);
            column->addLayout(CreateIndentedRow(new QLabel(tr("Location (Sector):")), sector_, 0, 1));
        },
        true);

    AddSection(
        tr("Report Options"), right,
        [this](QVBoxLayout* column) {
            consolidated_ = Gui::Utils::CreateCheckBox(tr("Put reports in one file"));
            connect(consolidated_, &QCheckBox::stateChanged, this, &SettingsWidget::SettingsModified);
            column->addWidget(consolidated_);

            const QString encryptTip
                = tr("Creates reports that are encrypted using the provided password.\nYou will need to download a "
                     "separate tool from our website to decrypt these reports.");
            encrypt_ = Gui::Utils::CreateCheckBox(tr("Encrypt report with password:"), encryptTip);
            password_ = new QLineEdit;
            password_->setToolTip(encryptTip);
            password_->setEchoMode(QLineEdit::Password);
            password_->setFocusPolicy(Qt::TabFocus);
            // Can be edited only while encryption is ticked. Unticking keeps the typed text in the
            // field, but Save then leaves the password out.
            password_->setEnabled(false);
            connect(encrypt_, &QCheckBox::toggled, password_, &QLineEdit::setEnabled);
            connect(encrypt_, &QCheckBox::stateChanged, this, &SettingsWidget::SettingsModified);
            connect(password_, &QLineEdit::textChanged, this, &SettingsWidget::SettingsModified);
            column->addLayout(CreateRow(encrypt_, password_, 0, 1));

            pattern_ = new QLineEdit;
            pattern_->setToolTip(tr("Set report filenames based on a predefined pattern. Leave blank for default "
                                    "behavior.\nExample Pattern: report-{erasure-status}-{macaddress}-{date}\nExample "
                                    "Output: report-SUCCESS-0123456789ABCDEF-2012.10.11\nRefer to the "
                                    "sample-qjv-options.cfg for a complete list of available replacements."));
            pattern_->setFocusPolicy(Qt::TabFocus);
            connect(pattern_, &QLineEdit::textChanged, this, &SettingsWidget::SettingsModified);
            column->addLayout(CreateLabeledRow(tr("Report filename pattern:"), pattern_, 0, 1));
        },
        false);

    AddSection(
        tr("Report Destinations"), right,
        [this](QVBoxLayout* column) {
            removable_ = Gui::Utils::CreateCheckBox(tr("Removable Device"), tr("Local USB drive"));
            // The destinations start disabled because no file type is ticked yet;
            // UpdateDestinations enables them with the first one.
            removable_->setEnabled(false);
            connect(removable_, &QCheckBox::toggled, this, &SettingsWidget::SettingsModified);
            column->addWidget(removable_);
            column->addSpacing(10);
            directoryLabel_ = new QLabel(tr("Local Directory"));
            directoryLabel_->setEnabled(false);
            column->addWidget(directoryLabel_);
            directory_ = new QLineEdit;
            directory_->setFocusPolicy(Qt::TabFocus);
            directory_->setEnabled(false);
            browse_ = Gui::Utils::CreatePushButton(tr("&Browse"));
            browse_->setEnabled(false);
            connect(directory_, &QLineEdit::textChanged, this, [this](const QString& text) {
                // The tooltip repeats the path, so one longer than the field can still be read in
                // full.
                directory_->setToolTip(text);
                emit SettingsModified();
            });
            connect(browse_, &QPushButton::clicked, this, &ReportSettings::OnBrowseDirectories);
            column->addLayout(CreateRow(directory_, browse_, 1, 0));
        },
        true);
}

// Runs on each change of a file type box, from the user or from Load. Unticking the last type
// discards the chosen destinations rather than just greying them out, so ticking a type again
// starts with an empty directory.
void ReportSettings::UpdateDestinations()
{
    const bool anyType = xml_->isChecked() || json_->isChecked() || pdf_->isChecked();
    if (!anyType) {
        if (removable_->isChecked()) {
            removable_->setChecked(false);
        }
        if (!directory_->text().isEmpty()) {
            directory_->clear();
        }
    }
    // The casts give the list one common element type; the four pointers have different classes,
    // and the loop could not deduce a type from them.
    for (QWidget* widget : { static_cast<QWidget*>(removable_), static_cast<QWidget*>(directoryLabel_),
                             static_cast<QWidget*>(directory_), static_cast<QWidget*>(browse_) }) {
        widget->setEnabled(anyType);
    }
}

void ReportSettings::OnBrowseDirectories()
{
    FileDialog dialog(tr("Select Directory Where Reports Are To Be Saved"), this);
    dialog.SetFileMode(QFileDialog::Directory);
    dialog.SetOption(QFileDialog::ShowDirsOnly);
    // A cancelled dialog or an empty selection leaves the present directory alone. Setting the
    // text fires textChanged, which updates the tooltip and reports the modification, so nothing
    // more is needed here.
    if (dialog.exec() == QDialog::Accepted && !dialog.SelectedFiles().isEmpty()) {
        directory_->setText(dialog.SelectedFiles().first());
    }
}

// Changed widgets emit their signals here as they do for a user, so SettingsModified can fire
// several times during one load.
void ReportSettings::Load(Options& options)
{
    // The types are stored as a set of letters whose order does not matter. "x" is XML, "j" is
    // JSON, "o" is PDF without hardware details and "p" is PDF with them. "xp" ticks XML, PDF and
    // the details.
    const QString types = QString::fromStdString(options.GetString(Name::ReportFileTypes));
    xml_->setChecked(types.contains(QLatin1Char('x')));
    json_->setChecked(types.contains(QLatin1Char('j')));
    pdf_->setChecked(false);
    hardwareDetails_->setChecked(false);
    if (types.contains(QLatin1Char('o'))) {
        pdf_->setChecked(true);
        hardwareDetails_->setChecked(false);
    }
    // Checked after "o", so "p" wins if both letters are present.
    if (types.contains(QLatin1Char('p'))) {
        pdf_->setChecked(true);
        hardwareDetails_->setChecked(true);
    }

    if (options.GetBool(Name::FingerprintDevice)) {
        fingerprint_->setChecked(true);
        std::uint64_t sector = 0;
        const Options::Store store = options.GetStore();
        // The sector may have no entry, or an empty one, although the fingerprint is switched on.
        // The value is converted only if there is one; otherwise the field shows 0.
        if (const auto it = store.find(Name::FingerprintSector); it != store.end() && !it->second.empty()) {
            sector = it->second.as<std::uint64_t>();
        }
        sector_->setText(QString::number(sector));
    }

    // Has to follow the type boxes. While those are being reset, there can be a moment with no
    // type ticked, for example when going from PDF to PDF, and UpdateDestinations then clears both
    // destinations. Filled in earlier, they would be lost.
    if (xml_->isChecked() || json_->isChecked() || pdf_->isChecked()) {
        if (options.GetBool(Name::ReportToRemovable)) {
            removable_->setChecked(true);
        }
        if (options.IsSet(Name::ReportDirectory)) {
            directory_->setText(QString::fromStdString(options.GetString(Name::ReportDirectory)));
        }
    }
    consolidated_->setChecked(options.GetBool(Name::ConsolidatedReporting));
    pattern_->setText(QString::fromStdString(options.GetString(Name::ReportFilenamePattern)));

    // There is no separate switch for encryption in the options: a stored password that is not
    // empty means it is on.
    const QString password = QString::fromStdString(options.GetString(Name::EncryptReports));
    encrypt_->setChecked(!password.isEmpty());
    password_->setEnabled(!password.isEmpty());
    password_->setText(password);
}

// Switched-off settings are removed instead of being stored as false or empty, so the options do
// not keep values from an earlier save.
void ReportSettings::Save(Options& options)
{
    std::string types;
    // PDF adds exactly one letter, depending on the details box. With all boxes ticked the result
    // is "pxj", which Load reads back to the same state.
    if (pdf_->isChecked()) {
        types += hardwareDetails_->isChecked() ? 'p' : 'o';
    }
    if (xml_->isChecked()) {
        types += 'x';
    }
    if (json_->isChecked()) {
        types += 'j';
    }

    if (fingerprint_->isChecked()) {
        options.SetBool(Name::FingerprintDevice, true);
        // An empty field converts to 0, so sector 0 is stored in that case.
        options.SetUInt64(Name::FingerprintSector, sector_->text().toULongLong());
    } else {
        options.Remove(Name::FingerprintDevice);
        options.Remove(Name::FingerprintSector);
    }

    if (!types.empty()) {
        options.SetString(Name::ReportFileTypes, types);
    } else {
        options.Remove(Name::ReportFileTypes);
    }
    // Destinations are stored only together with at least one file type, the same condition under
    // which Load reads them.
    if (!types.empty() && removable_->isChecked()) {
        options.SetBool(Name::ReportToRemovable, true);
    } else {
        options.Remove(Name::ReportToRemovable);
    }
    if (!types.empty() && !directory_->text().isEmpty()) {
        options.SetString(Name::ReportDirectory, directory_->text().toStdString());
    } else {
        options.Remove(Name::ReportDirectory);
    }
    if (consolidated_->isChecked()) {
        options.SetBool(Name::ConsolidatedReporting, true);
    } else {
        options.Remove(Name::ConsolidatedReporting);
    }
    if (!pattern_->text().isEmpty()) {
        options.SetString(Name::ReportFilenamePattern, pattern_->text().toStdString());
    } else {
        options.Remove(Name::ReportFilenamePattern);
    }
    // Takes both the tick and some text. A ticked box with an empty password removes the option,
    // and the next Load shows the box unticked.
    if (encrypt_->isChecked() && !password_->text().isEmpty()) {
        options.SetString(Name::EncryptReports, password_->text().toStdString());
    } else {
        options.Remove(Name::EncryptReports);
    }
}
