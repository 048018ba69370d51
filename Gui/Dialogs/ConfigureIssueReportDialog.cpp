/*
 * Lets the user describe an issue and either save the report to a removable device or send it, and
 * leaves the choices to be read through getters after the dialog closes. Save insists on a
 * selected device and an acceptable file name, marking what is missing through an "error" style
 * property that later edits clear. The device list comes from a replaceable source, and the
 * description is cut to a fixed length as it changes.
 */
#include "Gui/Dialogs/ConfigureIssueReportDialog.h"

#include "Gui/Utils/Initialization.h"
#include "common/Utils/String.h"
#include "eraser/Controller.h"

#include <BuildSettings.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The counter texts spell out 255 themselves, in the constructor and in OnDescriptionChanged, so a
// new limit has to be changed there as well.
constexpr int MaxDescriptionCharacters = 255;

// The support site's host: the domain of the build's support address.
QString SupportHost()
{
    // Without an '@', indexOf gives -1 and mid(0) returns the whole string.
    const QString email = QString::fromLatin1(BuildSettings::SupportEmail);
    return email.mid(email.indexOf('@') + 1);
}

} // namespace

// Calling an empty std::function throws, so a missing source is replaced here by
// ControllerRemovables and UpdateRemovables can call source_ without a check.
ConfigureIssueReportDialog::ConfigureIssueReportDialog(QWidget* parent, RemovableSource source)
    : ModalDialog(parent)
    , source_(source ? std::move(source) : RemovableSource(&ConfigureIssueReportDialog::ControllerRemovables))
{
    AddHeader(tr("Report an issue"));
    PanelLayout()->addSpacing(10);
    auto* describe = new QLabel(tr("Describe the issue"));
    PanelLayout()->addWidget(describe);
    description_ = new QTextEdit;
    description_->setPlaceholderText(tr("Saving/sending issue report"));
    description_->setFixedSize(400, 240);
    // Tab moves on to the next control instead of being typed into the description.
    description_->setTabChangesFocus(true);
    describe->setBuddy(description_);
    connect(description_, &QTextEdit::textChanged, this, &ConfigureIssueReportDialog::OnDescriptionChanged);
    PanelLayout()->addWidget(description_);
    counter_ = new QLabel(tr("%1/255 characters left").arg(MaxDescriptionCharacters));
    counter_->setObjectName("Small");
    counter_->setAlignment(Qt::AlignRight);
    PanelLayout()->addWidget(counter_);
    PanelLayout()->addSpacing(10);

    auto* saving = new QLabel(tr("Saving settings"));
    saving->setObjectName("ParagraphHeader");
    PanelLayout()->addWidget(saving);
    PanelLayout()->addWidget(Gui::Utils::CreateHorizontalLine());
    auto* note = new QLabel(tr("This is only required for saving this report.") + " "
                            + tr("Save and send this issue report to") + " " + SupportHost());
    note->setWordWrap(true);
    PanelLayout()->addWidget(note);
    PanelLayout()->addSpacing(5);

    auto* selectMedia = new QLabel(tr("Select media"));
    PanelLayout()->addWidget(selectMedia);
    media_ = Gui::Utils::CreateComboBox();
    selectMedia->setBuddy(media_);
    PanelLayout()->addWidget(media_);
    // An index of -1 only means that the list was cleared or reset, so the error mark stays until
    // a device is really chosen.
    connect(media_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (media_->property("error").toBool() && index >= 0) {
            Gui::Utils::SetStyleProperty(media_, "error", false);
        }
    });
    auto* reportName = new QLabel(tr("Report name"));
    PanelLayout()->addWidget(reportName);
    const QDateTime now = QDateTime::currentDateTime();
    // Date and time come from one reading of the clock, so they cannot fall on either side of
    // midnight. At 14:05:07 the second part is 140507; with no colons in it, the suggested name
    // passes IsSafeReportName.
    name_ = new QLineEdit(QStringLiteral("%1_%2_issue_report")
                              .arg(now.toString(QStringLiteral("yyyyMMdd")), now.toString(QStringLiteral("hhmmss"))));
    reportName->setBuddy(name_);
    // Any edit removes the mark without testing the new name; the next press of Save tests it
    // again.
    connect(name_, &QLineEdit::textChanged, this, [this] {
        if (name_->property("error").toBool()) {
            Gui::Utils::SetStyleProperty(name_, "error", false);
        }
    });
    PanelLayout()->addWidget(name_);
    overwrite_ = Gui::Utils::CreateCheckBox(tr("Overwrite existing file"), QString());
    PanelLayout()->addWidget(overwrite_);

    QHBoxLayout* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->addStretch();
    QPushButton* save = Gui::Utils::CreatePushButton(tr("Sa&ve"));
    QPushButton* send = Gui::Utils::CreatePushButton(tr("&Send"));
    send->setDefault(true);
    QPushButton* cancel = Gui::Utils::CreateSecondaryButton(tr("&Cancel"));
    buttons->addWidget(save);
    buttons->addWidget(send);
    buttons->addWidget(cancel);
    PanelLayout()->addLayout(buttons);
    // Both checks run before the decision, so a missing device and a bad name are marked in one
    // go.
    connect(save, &QPushButton::clicked, this, [this] {
        bool refused = false;
        if (media_->currentIndex() < 0) {
            Gui::Utils::SetStyleProperty(media_, "error", true);
            refused = true;
        }
        if (!IsSafeReportName(name_->text())) {
            Gui::Utils::SetStyleProperty(name_, "error", true);
            refused = true;
        }
        if (!refused) {
            done(1);
        }
    });
    // This path checks neither device nor name, so after result 2 GetTargetUuid may return an
    // empty string.
    connect(send, &QPushButton::clicked, this, [this] {
        done(2);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    UpdateRemovables();
}

std::vector<device_ptr_t> ConfigureIssueReportDialog::ControllerRemovables()
{
    return Controller::Instance()->GetRemovableDevices();
}

void ConfigureIssueReportDialog::FillRemovables(QComboBox* box, const std::vector<device_ptr_t>& devices)
{
    box->clear();
    box->setPlaceholderText(tr("-- No Selection --"));
    int number = 0;
    for (const device_ptr_t& device : devices) {
        if (!device) {
            continue;
        }
        const Common::DataStructs::StorageDevice& record = device->GetStorageDevice();
        // The number rises only for listed devices: for a device, a null and another device the
        // entries are numbered 1 and 2.
        QString text = QStringLiteral("%1: ").arg(++number);
        // Both lists must be tested before front() is called on them. Only the first mount point
        // of the first partition is shown.
        if (!record.Partitions.empty() && !record.Partitions.front().MountPoints.empty()) {
            text += QStringLiteral("(%1) ").arg(QString::fromStdString(record.Partitions.front().MountPoints.front()));
        }
        text += QStringLiteral("%1 %2 (%3)")
                    .arg(QString::fromStdString(record.Manufacturer), QString::fromStdString(record.Model),
                         QString::fromStdString(Common::Utils::String::FormatByteSize(record.Size)));
        // The uuid travels as the item's data, which is where GetTargetUuid finds it.
        box->addItem(QIcon(), text, QString::fromStdString(device->GetUuid()));
    }
    // Leaves the placeholder showing, so the user has to pick a target; Save refuses as long as
    // the index is below 0.
    box->setCurrentIndex(-1);
}

// Refuses path separators, the other characters Windows reserves in file names, control characters
// and any double dot. So "a.b" passes, while "a..b", "a/b" and an empty name do not.
bool ConfigureIssueReportDialog::IsSafeReportName(const QString& name)
{
    if (name.isEmpty() || name.contains(QStringLiteral(".."))) {
        return false;
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("/\\<>:\"|?*").contains(c)) {
            return false;
        }
    }
    return true;
}

void ConfigureIssueReportDialog::UpdateRemovables()
{
    FillRemovables(media_, source_());
}

QString ConfigureIssueReportDialog::GetDescription() const
{
    return description_->toPlainText();
}

QString ConfigureIssueReportDialog::GetTargetUuid() const
{
    return media_->currentIndex() < 0 ? QString() : media_->currentData().toString();
}

QString ConfigureIssueReportDialog::GetReportName() const
{
    return name_->text();
}

bool ConfigureIssueReportDialog::GetOverwrite() const
{
    return overwrite_->isChecked();
}

// Cutting the text emits textChanged again, so this method runs nested once; the text is then
// exactly at the limit, left is 0 and nothing more is cut. With 260 characters left is -5, the
// text is cut to 255 and the counter shows 0. The error mark is already set at 0, not only beyond
// it.
void ConfigureIssueReportDialog::OnDescriptionChanged()
{
    int left = MaxDescriptionCharacters - static_cast<int>(description_->toPlainText().size());
    if (left > 0) {
        counter_->setProperty("error", false);
    } else {
        if (left < 0) {
            description_->setPlainText(description_->toPlainText().left(MaxDescriptionCharacters));
            left = 0;
        }
        counter_->setProperty("error", true);
    }
    counter_->setText(tr("%1/255 characters left").arg(left));
    // A changed property does not restyle a widget by itself, so the style sheet has to be applied
    // anew.
    Gui::Utils::Repolish(counter_);
}
