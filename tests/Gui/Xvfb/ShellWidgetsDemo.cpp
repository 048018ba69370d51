// Shows the navigation panel, a badge row, the four toasts, footer icons and a hex dump in
// one window. A script drives it with xdotool; over the standard streams the demo tells
// where things are ("AT name x y") and, for each "?" line, what is open ("STATE ...").
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/FooterIconWidget.h"
#include "Gui/Widgets/FooterPopup.h"
#include "Gui/Widgets/NavBar.h"
#include "Gui/Widgets/NavItem.h"
#include "Gui/Widgets/NavPopup.h"
#include "Gui/Widgets/NotificationsContainer.h"
#include "Gui/Widgets/SectorView.h"
#include "Gui/Widgets/StatusContainer.h"
#include "Gui/Widgets/StatusPopup.h"
#include "Gui/Widgets/ToastWidget.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace {

// The flush sends each line on at once; a pipe would otherwise hold it back until the buffer is
// full.
void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// A negative x stands for "no point given" and picks the widget's centre. A point such as (32,
// 400) is taken as local to the widget and mapped to the screen.
void SayAt(const QString& name, QWidget* widget, QPoint inside = QPoint(-1, -1))
{
    const QPoint local = inside.x() < 0 ? widget->rect().center() : inside;
    const QPoint global = widget->mapToGlobal(local);
    Say(QString("AT %1 %2 %3").arg(name).arg(global.x()).arg(global.y()));
}

Common::DataStructs::DeviceNotification Note(int type, const char* text)
{
    Common::DataStructs::DeviceNotification n(0);
    n.Type = type;
    n.PrimaryText = text;
    // One side has to be a std::string, since two plain character pointers cannot be added.
    // "Frozen" gives "About: Frozen".
    n.SecondaryText = std::string("About: ") + text;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    Gui::Utils::ConfigurePlatform();
    QApplication app(argc, argv);
    Gui::Utils::ApplyApplicationLook(app);

    QWidget window;
    window.setObjectName("window");
    // Bound to the object name, so the widgets inside keep their own backgrounds; the attribute
    // below has the window paint the styled one.
    window.setStyleSheet("QWidget#window { background-color: #FFFFFF; }");
    window.setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // A field one pixel wide that takes hardly any room but can hold the keyboard focus.
    // "focus-before" starts from it, so that the next Tab press leads into the panel.
    auto* before = new QLineEdit;
    before->setObjectName("before");
    before->setFixedWidth(1);
    row->addWidget(before);

    auto* nav = new NavBar;
    // The actions have the panel as parent and are deleted with it. reports and devices are also
    // used further down to recognise their entries and to tell which is checked.
    auto* devices = new QAction(QIcon(":Images/icon-info.svg"), "Devices", nav);
    auto* reports = new QAction(QIcon(":Images/icon-success.svg"), "Reports", nav);
    auto* general = new QAction("General", nav);
    auto* network = new QAction("Network", nav);
    nav->SetHeader(QIcon(":Images/icon-quillmere.png"), "Corvane Quillmere");
    nav->AddItem(devices);
    nav->AddItem(reports);
    nav->AddFolder("Settings", QIcon(":Images/icon-warning-triangle.svg"), { general, network });
    // Triggered after the entries are added, so that the panel already knows the action when it
    // fires.
    devices->trigger();
    row->addWidget(nav);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 0, 20, 10);
    column->setSpacing(10);
    row->addLayout(column, 1);

    auto* toasts = new NotificationsContainer;
    toasts->AddNotification(ToastWidget::Create(ToastWidget::Info, "Scan started", "Looking for drives"));
    toasts->AddNotification(ToastWidget::Create(ToastWidget::Warning, "Network", "No address on eth0"));
    // An empty second text here and a line break in the next toast, so that both cases are on view
    // beside the one-line ones.
    toasts->AddNotification(ToastWidget::Create(ToastWidget::Success, "Report saved", ""));
    toasts->AddNotification(ToastWidget::Create(ToastWidget::Failure, "Erasure failed", "Drive 2\nwrite error"));
    column->addWidget(toasts);

    auto* badges = new StatusContainer;
    // The width is fixed for five badges. The script is told where the row's overflow button is,
    // so the row has to stay too narrow to need no such button.
    badges->setFixedSize(260, 24);
    badges->SetNotifications(
        { Note(1, "Info"), Note(4, "Frozen"), Note(3, "Hidden area"), Note(2, "Verified"), Note(3, "Reallocated") });
    auto* badgeRow = new QHBoxLayout;
    badgeRow->addWidget(badges);
    badgeRow->addStretch();
    column->addLayout(badgeRow);

    // A second row at the top edge of the screen, whose pop-up cannot open above it.
    auto* topBadges = new StatusContainer(&window);
    topBadges->SetNotifications({ Note(4, "Frozen"), Note(3, "Hidden area"), Note(1, "Info") });
    // In no layout, so it keeps this place: it ends at x 1000 in a window 1024 wide. Being created
    // after the toasts, it lies above them where they overlap.
    topBadges->setGeometry(940, 2, 60, 24);

    auto* sector = new SectorView;
    // Stands in for the drive. The answer is emitted from within the request, so the data arrives
    // before the request returns. Connected before SetDevice, so that a read asked for while the
    // device is being set is answered too.
    QObject::connect(sector, &SectorView::ReadDataRequest, sector, [sector](const QString&, std::uint64_t s) {
        QByteArray data(512, '\0');
        const QByteArray text = QString("Sector %1 of the demo drive. ").arg(s).toUtf8();
        for (int i = 0; i < data.size(); ++i) {
            // The first half repeats the text, which names the sector, so a dump shows which one
            // was asked for. The second half runs through all byte values once: index 256 gives 0,
            // 300 gives 44, 511 gives 255.
            data[i] = i < 256 ? text[i % text.size()] : static_cast<char>(i);
        }
        emit sector->OnDataRead(data);
    });
    Common::DataStructs::StorageDevice drive;
    drive.UUID = "demo";
    drive.Size = 500107862016ULL;
    drive.LogicalSectorSize = 512;
    // 500107862016 / 512 = 976773168 sectors. The 512 has to agree with the logical sector size
    // above and with the length of the data answered.
    drive.Sectors = drive.Size / 512;
    sector->SetDevice(drive);
    column->addWidget(sector, 1);

    auto* footer = new QHBoxLayout;
    // The stretch takes the free width and so pushes the icons to the right edge.
    footer->addStretch();
    auto* hardware = new FooterIconWidget(":/Images/icon-info.svg", true);
    hardware->SetText("<b>Hardware</b><br/>Inventory complete");
    hardware->SetState(FooterIconWidget::Green);
    auto* console = new FooterIconWidget(":/Images/icon-close.svg", true);
    console->SetText("<b>Console</b><br/>Not connected");
    console->SetState(FooterIconWidget::Red);
    footer->addWidget(hardware);
    footer->addWidget(console);
    column->addLayout(footer);

    window.setGeometry(0, 0, 1024, 768);
    window.show();
    window.activateWindow();

    // Positions are read once the window has had time to appear, and READY follows them, so a
    // script that waits for it has every point.
    QTimer::singleShot(400, &window, [&] {
        SayAt("collapse", nav->CollapseButton());
        SayAt("strip", nav, QPoint(32, 400));
        SayAt("outside", sector);
        SayAt("ellipsis", badges->OverflowButton());
        SayAt("footer", hardware);
        // The panel makes the entries itself, so the one wanted is found by the action behind it.
        for (NavItem* item : nav->findChildren<NavItem*>()) {
            if (item->defaultAction() == reports) {
                SayAt("reports", item);
            }
        }
        Say("READY");
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[256];
        // One byte is kept free for the zero that ends the text.
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            app.exit(1);
            return;
        }
        buffer[n] = 0;
        for (const QString& command : QString::fromLatin1(buffer).split('\n', Qt::SkipEmptyParts)) {
            if (command == "quit") {
                app.exit(0);
            } else if (command == "focus-before") {
                // The entries follow the field in the tab chain, as the panel follows
                // whatever precedes it in a window.
                QWidget* previous = before;
                for (NavItem* item : nav->findChildren<NavItem*>()) {
                    if (item->defaultAction() == devices || item->defaultAction() == reports) {
                        // Each call links one pair, so previous has to move on: the field is
                        // linked to the first entry found, then that entry to the second. Their
                        // order in the chain is thus the order in which findChildren gives them.
                        QWidget::setTabOrder(previous, item);
                        previous = item;
                    }
                }
                before->setFocus(Qt::OtherFocusReason);
                Say("DONE");
            } else if (command == "where-collapse") {
                // The points told at the start hold for the panel as it was then. A script that
                // has collapsed or widened it asks again.
                SayAt("collapse", nav->CollapseButton());
            } else if (command == "where-reports") {
                for (NavItem* item : nav->findChildren<NavItem*>()) {
                    if (item->defaultAction() == reports) {
                        SayAt("reports", item);
                    }
                }
            } else if (command == "place-top" || command == "place-low") {
                // Where each row's pop-up opened against where the placement rule puts it.
                StatusContainer* container = command == "place-top" ? topBadges : badges;
                container->ShowPopup(true);
                QTimer::singleShot(300, container, [container] {
                    StatusPopup* popup = container->Popup();
                    const QPoint corner = container->OverflowButton()->mapToGlobal(QPoint(0, 0));
                    // With a pop-up of 200 by 120 and the button at (300, 400), x is 300 + 20 -
                    // 200 = 120 and y is 400 - 120 - 10 = 270. With the button at y 2 there is no
                    // room above, since 2 is not more than 130, and y becomes 10.
                    const int x = corner.x() + 20 - popup->width();
                    const int y = corner.y() > popup->height() + 10 ? corner.y() - popup->height() - 10 : 10;
                    // Built while the pop-up still exists, and copied into the handler below,
                    // which runs when the position can no longer be asked for.
                    const QString place
                        = QString("PLACE at=%1,%2 rule=%3,%4").arg(popup->x()).arg(popup->y()).arg(x).arg(y);
                    // Answered once the pop-up is gone: while it is shown it grabs the
                    // pointer, and the script's next move would reach it instead of the
                    // widget under the pointer.
                    QObject::connect(popup, &QObject::destroyed, container, [place] {
                        Say(place);
                    });
                    // Comes after the connection, so that the destruction cannot be missed. The
                    // answer depends on the pop-up being deleted on closing: one merely hidden
                    // would leave the script without its PLACE line.
                    container->ShowPopup(false);
                });
            } else if (command == "?") {
                QWidget* focus = QApplication::focusWidget();
                // Falls back to the class name for a widget that is no panel entry, and to "none"
                // when nothing has the focus. An entry is told by its text, the collapse button by
                // a fixed word.
                QString focusName = focus ? focus->metaObject()->className() : QString("none");
                if (auto* item = qobject_cast<NavItem*>(focus)) {
                    focusName = item == nav->CollapseButton() ? "collapse" : item->text();
                }
                // footerpopup tells whether the pop-up exists, the two before it whether theirs is
                // visible. statuspopup concerns the lower badge row, not the one at the top edge.
                // focus stands last because an entry's text may contain spaces.
                Say(QString("STATE collapsed=%1 navpopup=%2 statuspopup=%3 footerpopup=%4 checked=%5 width=%6 "
                            "popupwidth=%7 focus=%8")
                        .arg(nav->IsCollapsed())
                        .arg(nav->Popup()->isVisible())
                        .arg(badges->Popup() != nullptr && badges->Popup()->isVisible())
                        .arg(hardware->Popup() != nullptr)
                        .arg(reports->isChecked()       ? "reports"
                                 : devices->isChecked() ? "devices"
                                                        : "other")
                        .arg(nav->width())
                        .arg(nav->Popup()->width())
                        .arg(focusName));
            }
        }
    });
    return app.exec();
}
