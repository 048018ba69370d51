/*
 * Builds a connection form from a bit mask and runs the user's side of its two connection tests. A
 * row's widget pointer stays null when its bit is not set, and the setters and getters test for
 * that, so owners can use one interface for different forms. Combo box positions are translated to
 * and from numeric codes. A test click sets a pending flag, pushes the wait cursor and emits a
 * request; the matching result slot undoes this and shows a dialog, and it ignores answers for
 * which no test is pending.
 */
#include "Gui/Widgets/Credentials.h"

#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Utils/Initialization.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>

#include <array>

namespace {

// Entry order of the encryption box; code 1 has no entry and "None" (9) comes first.
constexpr std::array<int, 12> EncryptionCodes { 9, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13 };

// Back-end wording shown as plain text, whatever markup it holds.
QString PlainBody(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace

Credentials::Credentials(int fields, QWidget* parent)
    : QWidget(parent)
{
    // The layout must be installed before the first AddLineEdit call, which fetches it through
    // layout() and casts it to QFormLayout. The rows appear in the order of the tests below,
    // whatever the order of the bits.
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    setFixedWidth(300);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    if (fields & Host) {
        host_ = AddLineEdit(tr("Host:"), tr("The domain name or IP address used to connect to the server."));
    }
    if (fields & Url) {
        url_ = AddLineEdit(tr("Url:"), tr("The URL of the specified reporting destination"));
    }
    if (fields & Port) {
        port_ = AddLineEdit(tr("Port:"), tr("The port required to connect to the host server"));
        port_->setValidator(new QIntValidator(0, 9999, port_));
    }
    if (fields & Username) {
        username_ = AddLineEdit(tr("Username:"),
                                tr("The username used to connect to this server. Can be left blank if unneeded."));
    }
    if (fields & Ssid) {
        ssid_ = AddLineEdit(tr("SSID:"), tr("The SSID used to identify the wireless network."));
    }
    if (fields & Password) {
        password_ = AddLineEdit(tr("Password:"),
                                tr("The password used to connect to this server. Can be left blank if unneeded."));
        password_->setEchoMode(QLineEdit::Password);
    }
    if (fields & Domain) {
        domain_ = AddLineEdit(tr("Domain:"),
                              tr("If the provided user belongs to a domain, enter it here. Otherwise leave blank."));
    }
    if (fields & Path) {
        path_ = AddLineEdit(tr("Path:"),
                            tr("The share or directory path where files are to be placed. Use forward "
                               "slashes ('/') to separate sub directories."));
    }
    if (fields & Security) {
        security_ = new QComboBox(this);
        security_->setFocusPolicy(Qt::TabFocus);
        security_->addItems({ tr("None"), tr("NTLMv2"), tr("NTLMv2i"), tr("Try All") });
        // Connected after the entries are added, so filling the box does not count as a change.
        // The entry positions 0 to 3 are the numeric SambaSecurity values that SetSecurity and
        // GetSecurity use.
        connect(security_, &QComboBox::currentIndexChanged, this, &Credentials::SettingsModified);
        form->addRow(tr("Security:"), security_);
    }
    if (fields & TestShareButton) {
        shareTest_ = Gui::Utils::CreatePushButton(tr("&Test Network Share Settings"), {}, this);
        connect(shareTest_, &QPushButton::clicked, this, &Credentials::OnTestSambaClicked);
        // Return in a line edit acts as a click on the button. click() does nothing on a disabled
        // button, so Return cannot start a second test while one is running.
        connect(this, &Credentials::ReturnPressed, shareTest_, &QPushButton::click);
        form->addRow(QString(), shareTest_);
    }
    if (fields & Authentication) {
        authentication_ = Gui::Utils::CreateComboBox({}, this);
        authentication_->addItems({ tr("Open"), tr("OWE"), tr("WEP"), tr("WPA"), tr("WPA-PSK"), tr("WPA2"),
                                    tr("WPA2-PSK"), tr("WPA3"), tr("WPA3-ENT"), tr("WPA3-SAE") });
        connect(authentication_, &QComboBox::currentIndexChanged, this, &Credentials::SettingsModified);
        form->addRow(tr("Authentication:"), authentication_);
    }
    if (fields & Encryption) {
        encryption_ = Gui::Utils::CreateComboBox({}, this);
        encryption_->addItems({ tr("None"), tr("BIP CMAC-256"), tr("BIP GMAC-128"), tr("BIP GMAC-256"), tr("CCMP/AES"),
                                tr("CCMP-256"), tr("GCMP"), tr("GCMP-256"), tr("RSN"), tr("TKIP"), tr("WEP"),
                                tr("WEP-40") });
        connect(encryption_, &QComboBox::currentIndexChanged, this, &Credentials::SettingsModified);
        form->addRow(tr("Encryption:"), encryption_);
    }
    if (fields & Validate) {
        validate_ = Gui::Utils::CreateCheckBox(tr("Validate:"),
                                               tr("Verify the authenticity of the remote server's certificate"), this);
        connect(validate_, &QCheckBox::stateChanged, this, &Credentials::SettingsModified);
        form->addRow(validate_);
    }
    if (fields & TestPortalButton) {
        portalTest_ = Gui::Utils::CreatePushButton(tr("Test &CMC Settings"), {}, this);
        connect(portalTest_, &QPushButton::clicked, this, &Credentials::OnTestCmcClicked);
        connect(this, &Credentials::ReturnPressed, portalTest_, &QPushButton::click);
        form->addRow(QString(), portalTest_);
    }
}

QLineEdit* Credentials::AddLineEdit(const QString& label, const QString& toolTip)
{
    auto* edit = new QLineEdit(this);
    edit->setToolTip(toolTip);
    connect(edit, &QLineEdit::textChanged, this, &Credentials::SettingsModified);
    connect(edit, &QLineEdit::returnPressed, this, &Credentials::ReturnPressed);
    static_cast<QFormLayout*>(layout())->addRow(label, edit);
    return edit;
}

namespace {

void SetText(QLineEdit* edit, const QString& text)
{
    if (edit) {
        edit->setText(text);
    }
}

QString EditText(const QLineEdit* edit)
{
    return edit ? edit->text() : QString();
}

} // namespace

void Credentials::SetHost(const QString& text)
{
    SetText(host_, text);
}
void Credentials::SetUrl(const QString& text)
{
    SetText(url_, text);
}
void Credentials::SetUsername(const QString& text)
{
    SetText(username_, text);
}
void Credentials::SetSsid(const QString& text)
{
    SetText(ssid_, text);
}
void Credentials::SetPassword(const QString& text)
{
    SetText(password_, text);
}
void Credentials::SetDomain(const QString& text)
{
    SetText(domain_, text);
}
void Credentials::SetPath(const QString& text)
{
    SetText(path_, text);
}
QString Credentials::GetHost() const
{
    return EditText(host_);
}
QString Credentials::GetUrl() const
{
    return EditText(url_);
}
QString Credentials::GetUsername() const
{
    return EditText(username_);
}
QString Credentials::GetSsid() const
{
    return EditText(ssid_);
}
QString Credentials::GetPassword() const
{
    return EditText(password_);
}
QString Credentials::GetDomain() const
{
    return EditText(domain_);
}
QString Credentials::GetPath() const
{
    return EditText(path_);
}

void Credentials::SetPort(int port)
{
    SetText(port_, QString::number(port));
}

// Text that is not a decimal number, including an empty field, gives 0, the same as a form without
// the port row.
int Credentials::GetPort() const
{
    if (!port_) {
        return 0;
    }
    bool ok = false;
    const int port = port_->text().toInt(&ok, 10);
    return ok ? port : 0;
}

void Credentials::SetSecurity(Common::DataStructs::SambaSecurity security)
{
    if (!security_) {
        return;
    }
    const int value = static_cast<int>(security);
    // Values outside 1 to 3 fall back to None: 2 selects NTLMv2i, while 7 selects the first entry.
    security_->setCurrentIndex(value >= 1 && value <= 3 ? value : 0);
}

Common::DataStructs::SambaSecurity Credentials::GetSecurity() const
{
    const int index = security_ ? security_->currentIndex() : 0;
    // A box without a selection has index -1, which also becomes 0.
    return static_cast<Common::DataStructs::SambaSecurity>(index >= 1 && index <= 3 ? index : 0);
}

void Credentials::SetAuthentication(int code)
{
    if (authentication_) {
        // Codes count from 1 and entries from 0, so code 5 selects entry 4, WPA-PSK. Code 1 and
        // unknown codes select Open.
        authentication_->setCurrentIndex(code >= 2 && code <= 10 ? code - 1 : 0);
    }
}

int Credentials::GetAuthentication() const
{
    if (!authentication_ || authentication_->currentIndex() < 0) {
        return 1;
    }
    return authentication_->currentIndex() + 1;
}

// Inverse of the EncryptionCodes table, written as two shifts. Codes 2 to 8 sit one entry below
// their code, and because 9 stands at the front, codes 10 to 13 sit two below: 5 gives entry 4
// (CCMP/AES), 11 gives entry 9 (TKIP). Everything else, 9 included, selects None. A change to the
// entries has to be made here, in the table and in the list of labels.
void Credentials::SetEncryption(int code)
{
    if (!encryption_) {
        return;
    }
    int index = 0;
    if (code >= 2 && code <= 8) {
        index = code - 1;
    } else if (code >= 10 && code <= 13) {
        index = code - 2;
    }
    encryption_->setCurrentIndex(index);
}

int Credentials::GetEncryption() const
{
    const int index = encryption_ ? encryption_->currentIndex() : -1;
    // A missing box or an empty selection reads as 9, and the upper bound keeps the index inside
    // the table.
    if (index < 0 || index >= static_cast<int>(EncryptionCodes.size())) {
        return 9;
    }
    return EncryptionCodes[static_cast<std::size_t>(index)];
}

void Credentials::SetValidate(bool validate)
{
    if (validate_) {
        validate_->setChecked(validate);
    }
}

bool Credentials::GetValidate() const
{
    return validate_ && validate_->isChecked();
}

// Works through the widgets' normal setters, so a value that really changes emits
// SettingsModified. Tests in progress are not touched; AbandonPendingTests does that.
void Credentials::Clear()
{
    for (QLineEdit* edit : { host_, url_, port_, username_, ssid_, password_, domain_, path_ }) {
        SetText(edit, QString());
    }
    SetValidate(false);
    for (QComboBox* box : { security_, authentication_, encryption_ }) {
        if (box) {
            box->setCurrentIndex(0);
        }
    }
}

// The slot is public and may run while a test is pending or without a button. The flag then keeps
// the cursor from being pushed a second time, since one answer pops it only once.
void Credentials::OnTestCmcClicked()
{
    if (!portalPending_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        portalPending_ = true;
    }
    if (portalTest_) {
        portalTest_->setEnabled(false);
    }
    // Emitted last: if the receiver answers within this call, the result slot already finds the
    // flag set and does not drop the answer.
    emit TestCmcCommunication(GetUrl(), GetUsername(), GetPassword(), GetValidate());
}

void Credentials::OnTestSambaClicked()
{
    if (!sharePending_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        sharePending_ = true;
    }
    if (shareTest_) {
        shareTest_->setEnabled(false);
    }
    Reporting::ReportingCredentials credentials;
    credentials.type = 1;
    credentials.server = GetHost();
    credentials.user = GetUsername();
    credentials.password = GetPassword();
    credentials.directory = GetPath();
    credentials.domain = GetDomain();
    credentials.security = static_cast<int>(GetSecurity());
    emit TestReportingDestination(credentials);
}

// Call this only while pending is true. The override cursors form one stack for the whole
// application, so a pop without a matching push would take away a cursor set by someone else.
void Credentials::EndTest(QPushButton* button, bool& pending)
{
    pending = false;
    QApplication::restoreOverrideCursor();
    if (button) {
        button->setEnabled(true);
    }
}

void Credentials::AbandonPendingTests()
{
    if (portalPending_) {
        EndTest(portalTest_, portalPending_);
    }
    if (sharePending_) {
        EndTest(shareTest_, sharePending_);
    }
}

void Credentials::OnCmcCommunicationTestFinished(Common::DataStructs::StatusMessage result)
{
    if (!portalPending_) {
        return;
    }
    // Comes before the dialog because exec() does not return until the user closes it; the wait
    // cursor and the disabled button would last that long.
    EndTest(portalTest_, portalPending_);
    const QString message = QString::fromStdString(result.Message);
    ShowResult(result.Success, result.Success ? message : tr("Error: %1").arg(message));
}

void Credentials::OnReportingDestinationTestFinished(Common::DataStructs::StatusMessageList results)
{
    if (!sharePending_) {
        return;
    }
    EndTest(shareTest_, sharePending_);
    // An empty list counts as a failure, and front() below needs at least one entry. Of a longer
    // list only the first entry is shown.
    if (results.empty()) {
        ShowResult(false, tr("Error: %1").arg(tr("The destination test returned no result.")));
        return;
    }
    const QString message = QString::fromStdString(results.front().Message);
    // A successful result's message goes into the sentence as the name of the destination, a
    // failed one's as the error text.
    ShowResult(results.front().Success,
               results.front().Success ? tr("Connection to %1 succeeded").arg(message) : tr("Error: %1").arg(message));
}

void Credentials::ShowResult(bool success, const QString& text)
{
    MessageDialog dialog(success ? tr("Test Successful") : tr("Test Failed"), PlainBody(text),
                         success ? MessageDialog::Success : MessageDialog::Failure, MessageDialog::Ok, this);
    dialog.exec();
}
