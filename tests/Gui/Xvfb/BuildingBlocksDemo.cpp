// Shows the credential forms, an open accordion, an action card, a QR code and the
// battery and network icons in one window. A script drives it with xdotool; over the
// standard streams the demo tells where things are ("AT name x y") and, for each "?"
// line, which pop-ups are open ("STATE ...").
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/Accordion.h"
#include "Gui/Widgets/ActionCard.h"
#include "Gui/Widgets/BatteryIndicator.h"
#include "Gui/Widgets/Credentials.h"
#include "Gui/Widgets/NetworkStatus.h"
#include "Gui/Widgets/QRCode.h"
#include "Gui/Widgets/UserFieldEditorPrompt.h"
#include "Gui/Widgets/UserFieldPrompt.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace {

// Builds the widgets with fixed sample data inside main, then hands control to Qt's event loop and
// answers a driving script. The layouts pass the widgets to the window, which owns them, while a
// few plain pointers stay in use by two callbacks: a timer that reports positions after the window
// is shown, and a notifier that reads commands from standard input. Output goes through one helper
// that flushes, because a piped stdout is block-buffered and the script would otherwise wait for a
// line stuck in the buffer.
void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The position is in screen coordinates, as xdotool needs, and is right only after the window is
// shown and its layout has run; before that the geometry is still provisional.
void SayAt(const QString& name, QWidget* widget)
{
    const QPoint global = widget->mapToGlobal(widget->rect().center());
    Say(QString("AT %1 %2 %3").arg(name).arg(global.x()).arg(global.y()));
}

// The box has no parent until the caller adds it to a layout under the window. The stretch below
// the content takes spare height, so forms of unequal height stay aligned at the top.
QWidget* Titled(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Gui::Utils::CreateSubHeader(title));
    column->addWidget(content);
    column->addStretch();
    return box;
}

// With the full capacity fixed at 100, the current capacity reads as a percentage: 64 stands for
// 64 %.
Common::DataStructs::Battery MakeBattery(std::uint64_t current, int state)
{
    Common::DataStructs::Battery battery;
    battery.CurrentCapacity = current;
    battery.FullCapacity = 100;
    battery.State = state;
    return battery;
}

} // namespace

int main(int argc, char** argv)
{
    Gui::Utils::ConfigurePlatform();
    QApplication app(argc, argv);
    Gui::Utils::ApplyApplicationLook(app);

    QWidget window;
    window.setObjectName("window");
    // The #window selector keeps the white background off the child widgets, which would inherit a
    // rule without a selector.
    window.setStyleSheet("QWidget#window { background-color: #FFFFFF; }");
    window.setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(20, 20, 20, 10);
    column->setSpacing(20);

    auto* forms = new QHBoxLayout;
    forms->setSpacing(30);
    auto* share = new Credentials(Credentials::ReportingShareCredentialFields);
    share->SetHost("192.168.10.4");
    share->SetUsername("reports");
    share->SetPassword("not shown");
    share->SetPath("erasure/reports");
    share->SetSecurity(Common::DataStructs::SambaSecurity::NtlmV2);
    forms->addWidget(Titled("Network Share (Reporting)", share));
    auto* portal = new Credentials(Credentials::ManagementPortalCredentialFields);
    portal->SetUrl("https://portal.example.test");
    portal->SetUsername("operator");
    portal->SetPassword("not shown");
    portal->SetValidate(true);
    auto* wifi = new Credentials(0x3804);
    wifi->SetSsid("Workshop");
    wifi->SetAuthentication(7);
    wifi->SetEncryption(5);
    auto* proxy = new Credentials(0x27);
    proxy->SetHost("proxy.example.test");
    proxy->SetPort(3128);
    auto* middle = new QVBoxLayout;
    middle->addWidget(Titled("Management Portal", portal));
    middle->addWidget(Titled("Proxy", proxy));
    forms->addLayout(middle);
    forms->addWidget(Titled("Wireless", wifi));
    column->addLayout(forms);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(30);
    auto* sections = new QVBoxLayout;
    auto* accordion = new Accordion("Processors");
    accordion->SetInfoText("2 found");
    accordion->SetTitleBold(true);
    accordion->AddContentWidget(new QLabel("Demo CPU 3.2 GHz, 8 cores"));
    accordion->AddContentWidget(new QLabel("Demo CPU 3.2 GHz, 8 cores"));
    accordion->SetExpanded(true);
    sections->addWidget(accordion);
    auto* folded = new Accordion("Memory");
    folded->SetInfoText("16 GB");
    sections->addWidget(folded);
    Common::DataStructs::UserField asset;
    asset.Name = "Asset tag";
    asset.Required = true;
    asset.Value = "";
    auto* prompt = new UserFieldPrompt(asset);
    // A required field with an empty value, validated at once so that the prompt appears in its
    // checked state without user input.
    prompt->Validate();
    sections->addWidget(prompt);
    Common::DataStructs::UserField site;
    site.Name = "Site";
    site.IsTextField = false;
    site.PromptOptions = { "North", "South" };
    site.Value = "South";
    sections->addWidget(new UserFieldEditorPrompt(site, true));
    sections->addStretch();
    lower->addLayout(sections, 1);
    lower->addWidget(new ActionCard("&Shutdown", "Turn the computer off when the work is done.", "icon-info.svg"));
    auto* code = new QRCode;
    code->SetText("https://portal.example.test/report/42");
    code->setFixedSize(150, 150);
    lower->addWidget(code, 0, Qt::AlignTop);
    // The stretch factor of 1 gives this row the window's spare height and so keeps the footer at
    // the bottom.
    column->addLayout(lower, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    auto* battery = new BatteryIndicator;
    battery->UpdateBatteries({ MakeBattery(64, 1), MakeBattery(38, 2) });
    auto* network = new NetworkStatus;
    network->UpdateStatus();
    footer->addWidget(battery);
    footer->addWidget(network);
    column->addLayout(footer);
    auto* outside = new QLabel(" ");
    column->addWidget(outside);

    window.setGeometry(0, 0, 1024, 768);
    window.show();
    window.activateWindow();
    // The wait gives the window time to be mapped and laid out before positions are taken.
    // Capturing locals by reference works because main stays in exec() while the callbacks run.
    QTimer::singleShot(400, &window, [&] {
        SayAt("battery", battery);
        SayAt("network", network);
        SayAt("outside", outside);
        Say("READY");
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[256];
        // One byte is held back for the terminator written below: at most 255 bytes are read into
        // 256.
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer - 1);
        // Zero means the script closed its end and a negative value means an error; both end the
        // demo with status 1 so that it does not linger.
        if (n <= 0) {
            app.exit(1);
            return;
        }
        buffer[n] = 0;
        // One read can bring several lines: "?" and "quit" sent together are handled in turn, and
        // the empty piece after the last newline is dropped.
        for (const QString& command : QString::fromLatin1(buffer).split('\n', Qt::SkipEmptyParts)) {
            if (command == "quit") {
                app.exit(0);
            } else if (command == "?") {
                Say(QString("STATE batterypopup=%1 networkpopup=%2 networkbadge=%3 batterylevel=%4")
                        .arg(battery->Popup() ? 1 : 0)
                        .arg(network->Popup() ? 1 : 0)
                        .arg(network->State())
                        .arg(battery->Level()));
            }
        }
    });
    return app.exec();
}
