// Opens each of the operator's dialogs in turn over a plain window, so a script can take a
// screenshot of each under Xvfb: "show <name>" opens one (answering "SHOWN <name>"),
// "close" ends the open one, "quit" ends the demo.
#include "Gui/Dialogs/ConfigureIssueReportDialog.h"
#include "Gui/Dialogs/CondensedUserInputDialog.h"
#include "Gui/Dialogs/CustomFieldEditorDialog.h"
#include "Gui/Dialogs/FileDialog.h"
#include "Gui/Dialogs/ListDialog.h"
#include "Gui/Dialogs/NetworkDialog.h"
#include "Gui/Dialogs/NetworkTestDialog.h"
#include "Gui/Dialogs/SelectRemovableDialog.h"
#include "Gui/Dialogs/SleepDialog.h"
#include "Gui/Dialogs/TestNotesDialog.h"
#include "Gui/Dialogs/TimeDialog.h"
#include "Gui/Dialogs/UserFieldDialog.h"
#include "Gui/Dialogs/WirelessConnectionDialog.h"
#include "Gui/Utils/Initialization.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Reads commands in the main event loop and opens dialogs filled with sample data. A show command
// does not open the dialog in the input handler; it queues a zero-delay callback, which has Make()
// build the dialog and then blocks in exec(). The nested event loop of exec() keeps serving
// standard input, and that is how a later close command reaches the open dialog and lets the
// callback go on to report CLOSED and destroy it. A script should wait for SHOWN before it sends
// close, since the dialog opens after the handler has returned.
void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Members not set here keep their defaults; a caller that needs a choice list changes the returned
// copy.
Common::DataStructs::UserField Field(int index, const char* name, const char* value, bool required = false)
{
    Common::DataStructs::UserField field;
    field.Index = index;
    field.Name = name;
    field.Value = value;
    field.Required = required;
    return field;
}

// Passed to the issue report and removable drive dialogs as their source of devices; the empty
// list lets them be shown without setting up drives.
std::vector<device_ptr_t> NoDevices()
{
    return {};
}

// The caller gets ownership even though the window is the parent: deleting the dialog first
// removes it from the window's children, so it is not deleted twice. An unknown name gives null.
std::unique_ptr<QDialog> Make(const QString& name, QWidget* window)
{
    using namespace Common::DataStructs;
    if (name == "condensed") {
        auto record = std::make_shared<CondensedInput>();
        record->Title = "Demo SATA SSD 256 (SN 42)";
        record->UserFields = { Field(1, "Asset tag", "", true), Field(2, "Technician", "Ann") };
        Common::DataStructs::UserField site = Field(3, "Site", "unset");
        site.IsTextField = false;
        site.PromptOptions = { "North", "South" };
        site.DefaultValue = "South";
        record->UserFields.push_back(site);
        return std::make_unique<CondensedUserInputDialog>(record, window, 7);
    }
    if (name == "psid") {
        auto dialog = std::make_unique<UserFieldDialog>(window);
        dialog->SetFieldName("PSID");
        dialog->SetDescription("Enter the PSID printed on the label of drive SN 42.");
        dialog->SetMaxLength(32);
        // The pattern also accepts an empty text; letters and digits are the characters it allows,
        // up to the 32 set above.
        dialog->SetValidationPattern("[a-zA-Z0-9]*");
        return dialog;
    }
    if (name == "editor") {
        auto job = std::make_shared<Job>();
        job->Number = 3;
        job->Name = "Intake";
        job->UserFields = { Field(1, "Asset tag", "A-17"), Field(2, "Owner", "Finance"), Field(3, "Bay", "4") };
        return std::make_unique<CustomFieldEditorDialog>(std::vector<std::shared_ptr<Job>> { job }, 2, true, window);
    }
    if (name == "issue") {
        return std::make_unique<ConfigureIssueReportDialog>(window, NoDevices);
    }
    if (name == "list") {
        auto dialog = std::make_unique<ListDialog>(window);
        dialog->SetTitle("DNS Server(s)");
        dialog->SetItems({ "10.0.0.53", "10.0.0.54", "192.168.1.1" });
        return dialog;
    }
    if (name == "removable") {
        // Static because the dialog is used after Make() has returned, when ordinary locals would
        // be gone. Their contents carry over to the next time this dialog is shown.
        static QString target;
        static bool remember = false;
        return std::make_unique<SelectRemovableDialog>(target, remember, window, NoDevices);
    }
    if (name == "sleep") {
        // The global options already hold the sleep time of 10 that main() sets before a dialog is
        // made.
        return std::make_unique<SleepDialog>(Options::Global(), window);
    }
    if (name == "notes") {
        TestResultInfo result;
        result.Result = 0;
        result.Notes = { { "Hint", "Did both channels play?" } };
        return std::make_unique<TestNotesDialog>("Speaker", result, window);
    }
    if (name == "network") {
        auto dialog = std::make_unique<NetworkDialog>(window);
        dialog->SetInterfaceName("Ethernet");
        dialog->SetDhcp(false);
        dialog->SetIpAddress("10.0.0.5");
        dialog->SetNetMask("255.255.255.0");
        dialog->SetGateways("10.0.0.1");
        dialog->SetDnsServers(QStringList { "10.0.0.53", "10.0.0.54" });
        return dialog;
    }
    if (name == "nettest") {
        QMap<QString, std::shared_ptr<PingJob>> results;
        // QMap sorts by key, so iteration gives destination, dns, gateway whatever the order of
        // insertion. One failed job beside two good ones brings both outcomes into the dialog.
        results["dns(1)"] = std::make_shared<PingJob>(PingJob { "dns(1)", "10.0.0.53", true, "Reply from 10.0.0.53" });
        results["gateway(1)"] = std::make_shared<PingJob>(PingJob { "gateway(1)", "10.0.0.1", true, "Reply" });
        results["destination(samba)"]
            = std::make_shared<PingJob>(PingJob { "destination(samba)", "192.168.1.4", false, "Request timed out." });
        return std::make_unique<NetworkTestDialog>(results, window);
    }
    if (name == "wireless") {
        Common::Utils::Network::InterfaceInfo radio;
        radio.Name = "Wi-Fi";
        radio.Description = "Demo Radio";
        return std::make_unique<WirelessConnectionDialog>(radio, window);
    }
    if (name == "time") {
        return std::make_unique<TimeDialog>("Dec 19, 2026 02:05 PM", window);
    }
    if (name == "file") {
        auto dialog = std::make_unique<FileDialog>("Select Report Directory", window);
        dialog->SetFileMode(QFileDialog::Directory);
        dialog->SetOption(QFileDialog::ShowDirsOnly);
        return dialog;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    Gui::Utils::ConfigurePlatform();
    QApplication app(argc, argv);
    Gui::Utils::ApplyApplicationLook(app);
    Options::Global().SetInt(Common::OptionNames::SleepSeconds, 10);

    QWidget window;
    window.setObjectName("window");
    window.setStyleSheet("QWidget#window { background-color: #FFFFFF; }");
    window.setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QLabel("The window behind the dialogs"));
    window.setGeometry(0, 0, 1024, 768);
    window.show();
    window.activateWindow();
    QTimer::singleShot(400, &window, [] {
        Say("READY");
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            app.exit(1);
            return;
        }
        buffer[n] = 0;
        for (const QString& command : QString::fromLatin1(buffer).split('\n', Qt::SkipEmptyParts)) {
            if (command == "quit") {
                app.exit(0);
            } else if (command == "close") {
                // With no dialog open this is null and the command is ignored. The cast relies on
                // the modal widgets here being QDialogs.
                if (QWidget* open = QApplication::activeModalWidget()) {
                    static_cast<QDialog*>(open)->done(0);
                }
            } else if (command.startsWith("show ")) {
                const QString name = command.mid(5);
                // The name is copied because the command string is gone by the time the callback
                // runs.
                QTimer::singleShot(0, &window, [name, &window] {
                    std::unique_ptr<QDialog> dialog = Make(name, &window);
                    if (!dialog) {
                        Say("UNKNOWN " + name);
                        return;
                    }
                    // Armed before exec() since that call blocks. With the dialog as context,
                    // closing it within 300 ms destroys it and cancels the announcement.
                    QTimer::singleShot(300, dialog.get(), [name, shown = dialog.get()] {
                        // The wireless dialog is shown once its scan listed the networks.
                        auto* wireless = qobject_cast<WirelessConnectionDialog*>(shown);
                        if (wireless && wireless->IsBusy()) {
                            // The single-shot connection reports the first scan result and ignores
                            // later ones, so SHOWN appears once per dialog; the return below skips
                            // the direct announcement.
                            QObject::connect(
                                wireless, &WirelessConnectionDialog::NetworkInfoAvailable, wireless,
                                [name] {
                                    Say("SHOWN " + name);
                                },
                                Qt::SingleShotConnection);
                            return;
                        }
                        Say("SHOWN " + name);
                    });
                    // Returns when the dialog is finished, by the close command or by the user;
                    // the dialog is destroyed at the end of this callback, after CLOSED is
                    // reported.
                    dialog->exec();
                    Say("CLOSED " + name);
                });
            }
        }
    });
    return app.exec();
}
