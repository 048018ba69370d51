/*
 * Puts two connection forms on one settings page, one for the management portal and one for the
 * network share that takes the reports, and moves their values to and from the option set. Load
 * fills the forms from the options, and Save writes them back, where an empty address or host
 * deletes the whole group. A test request goes from a form through this page's signals to the
 * owner, and the answer returns by the same route. Changes in the portal form also set
 * portalModified_, while changes in both forms reach the owner as SettingsModified.
 */
#include "Gui/Widgets/CommunicationSettings.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Utils/OptionText.h"
#include "Gui/Widgets/Credentials.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "Integrations/CorvaneManagementConsole.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace Name = Common::OptionNames;
using Common::DataStructs::SambaSecurity;

namespace {

// A missing or empty entry counts as None. The cast asks for the same enum type that Save puts
// into the option, so the two must change together.
SambaSecurity StoredSecurity(const Options& options)
{
    // find and end must refer to one container, so the store is held in a local for both calls.
    const Options::Store store = options.GetStore();
    const auto it = store.find(Name::SambaSecurity);
    if (it == store.end() || it->second.empty()) {
        return SambaSecurity::None;
    }
    return it->second.as<SambaSecurity>();
}

} // namespace

CommunicationSettings::CommunicationSettings(QWidget* parent)
    : SettingsWidget(parent)
{
    auto* layout = Gui::Utils::CreateVBoxLayout(this);
    portal_ = new Credentials(Credentials::ManagementPortalCredentialFields, this);
    share_ = new Credentials(Credentials::ReportingShareCredentialFields, this);
    layout->addWidget(Gui::Utils::CreateSubHeader(tr("Management Portal")));
    layout->addWidget(Gui::Utils::CreateHorizontalLine(0, 350));
    layout->addWidget(portal_);
    layout->addSpacing(20);
    layout->addWidget(Gui::Utils::CreateSubHeader(tr("Network Share (Reporting)")));
    layout->addWidget(Gui::Utils::CreateHorizontalLine(0, 350));
    layout->addWidget(share_);
    layout->addStretch();

    // The flag is set before the signal goes out, so a listener that asks
    // IsManagementPortalModified at once gets the new state. The share form has no such flag, and
    // its signal is passed straight on.
    connect(portal_, &Credentials::SettingsModified, this, [this] {
        portalModified_ = true;
        emit SettingsModified();
    });
    connect(portal_, &Credentials::TestCmcCommunication, this, &CommunicationSettings::TestCmcCommunication);
    connect(this, &CommunicationSettings::CmcCommunicationTestFinished, portal_,
            &Credentials::OnCmcCommunicationTestFinished);
    connect(share_, &Credentials::SettingsModified, this, &SettingsWidget::SettingsModified);
    connect(share_, &Credentials::TestReportingDestination, this, &CommunicationSettings::TestReportingDestination);
    connect(this, &CommunicationSettings::ReportingDestinationTestFinished, share_,
            &Credentials::OnReportingDestinationTestFinished);
}

void CommunicationSettings::Load(Options& options)
{
    // Reset first, but filling the form below fires its change signals and can set the flag again.
    // An owner that wants it false after loading has to call ClearManagementPortalModified
    // afterwards.
    portalModified_ = false;
    // The options file never holds an empty text, so a portal saved with an empty
    // password comes back without one; it is still the stored portal, and an empty form
    // here would delete its address and user at the next apply.
    if (options.IsSet(Name::CorvaneUrl)) {
        portal_->SetUrl(OptionText(options, Name::CorvaneUrl));
        portal_->SetUsername(OptionText(options, Name::CorvaneUsername));
        portal_->SetPassword(OptionText(options, Name::CorvanePassword));
        // Certificates are checked unless the set says otherwise (the option's default).
        portal_->SetValidate(CorvaneManagementConsole::ValidatesRemoteCertificate(options));
    } else {
        portal_->Clear();
    }
    if (options.IsNetworkShareConfigured()) {
        share_->SetHost(OptionText(options, Name::SambaServer));
        share_->SetUsername(OptionText(options, Name::SambaUser));
        share_->SetPassword(OptionText(options, Name::SambaPassword));
        share_->SetDomain(OptionText(options, Name::SambaDomain));
        share_->SetPath(OptionText(options, Name::SambaDirectory));
        share_->SetSecurity(StoredSecurity(options));
    } else {
        share_->Clear();
    }
}

void CommunicationSettings::Save(Options& options)
{
    // The address alone decides: without it the user, password and certificate choice are deleted
    // too, even if the form still holds text for them. Load tests the same option.
    if (portal_->GetUrl().isEmpty()) {
        for (const char* name : { Name::CorvaneUrl, Name::CorvaneUsername, Name::CorvanePassword,
                                  Name::CorvaneValidateRemoteCertificate }) {
            options.Remove(name);
        }
    } else {
        options.SetString(Name::CorvaneUrl, portal_->GetUrl().toStdString());
        options.SetString(Name::CorvaneUsername, portal_->GetUsername().toStdString());
        options.SetString(Name::CorvanePassword, portal_->GetPassword().toStdString());
        options.SetBool(Name::CorvaneValidateRemoteCertificate, portal_->GetValidate());
    }
    if (share_->GetHost().isEmpty()) {
        for (const char* name : { Name::SambaServer, Name::SambaUser, Name::SambaPassword, Name::SambaDomain,
                                  Name::SambaDirectory, Name::SambaSecurity }) {
            options.Remove(name);
        }
    } else {
        options.SetString(Name::SambaServer, share_->GetHost().toStdString());
        options.SetString(Name::SambaUser, share_->GetUsername().toStdString());
        options.SetString(Name::SambaPassword, share_->GetPassword().toStdString());
        options.SetString(Name::SambaDomain, share_->GetDomain().toStdString());
        options.SetString(Name::SambaDirectory, share_->GetPath().toStdString());
        options.StoreValue(Name::SambaSecurity, Options::Value(boost::any(share_->GetSecurity()), false));
    }
}

// Any key that the child widgets leave unhandled ends here, not just the three named below,
// because the base class is not called.
void CommunicationSettings::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and Escape stop here: they must not close the dialog around the page
    // or press its default button. The forms have already run their tests on Return.
    event->accept();
}
