// Shows the wizard's widgets and dialogs on a real X server for widgets-demo.sh. Prints the
// points the script looks at as "PLACE name x y" lines, then READY; reads "question" (opens
// the question dialog and prints its Yes button's place, then the answer), "exceptions" (the
// list of a build's exceptions, then how it closed), "?" (the focused widget) and "quit".
#include "builder/ui/Accordion.h"
#include "builder/ui/Banner.h"
#include "builder/ui/Button.h"
#include "builder/ui/CardButton.h"
#include "builder/ui/ExceptionsDialog.h"
#include "builder/ui/FileSelect.h"
#include "builder/ui/LinkLabel.h"
#include "builder/ui/ModalDialog.h"
#include "builder/ui/MultiSelectComboBox.h"
#include "builder/ui/Slider.h"
#include "builder/ui/Status.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// Turns a point in the widget's own coordinates into a screen position, so the reader of the
// output needs to know nothing about the layout. std::endl flushes each line; in a pipe the output
// would otherwise stay in the buffer while the script waits for it.
void Place(const char* name, const QWidget* widget, QPoint at)
{
    const QPoint global = widget->mapToGlobal(at);
    std::cout << "PLACE " << name << ' ' << global.x() << ' ' << global.y() << std::endl;
}

void Centre(const char* name, const QWidget* widget)
{
    Place(name, widget, widget->rect().center());
}

} // namespace

// Builds and shows the widgets once and leaves the rest to the event loop: a single shot prints
// the places, the watch timer looks for the question dialog, and a notifier reads the commands.
// The lambdas hold references to locals of main, which is sound because these live until exec has
// returned.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The font and the style sheet apply to the whole application and are set before the first
    // widget exists.
    QFontDatabase::addApplicationFont(QStringLiteral(":/Fonts/Lato-Regular.ttf"));
    QFile sheet(QStringLiteral(":/style.qss"));
    sheet.open(QIODevice::ReadOnly);
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Wizard widgets"));
    // The selector names the window's object, so the white background does not spread to the child
    // widgets as a bare rule would.
    window.setStyleSheet(QStringLiteral("QWidget#Page { background: white; }"));
    window.setObjectName(QStringLiteral("Page"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);
    auto* banner = new Banner(QStringLiteral(":/Images/logo.svg"), QStringLiteral("Bootable media builder"));
    layout->addWidget(banner);

    auto* body = new QGridLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setHorizontalSpacing(16);
    body->setVerticalSpacing(12);
    layout->addLayout(body);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* defaultButton = new Button(QStringLiteral("Next"));
    defaultButton->setDefault(true);
    auto* hoverButton = new Button(QStringLiteral("Back"));
    auto* pressButton = new Button(QStringLiteral("Browse"));
    auto* disabledButton = new Button(QStringLiteral("Build"));
    disabledButton->setEnabled(false);
    // Stands right before the Focus button and is given the focus after the window is shown, so
    // that moving the focus by keyboard has a known start.
    auto* focusStart = new QLineEdit(QStringLiteral("start here"));
    focusStart->setFixedWidth(110);
    auto* focusButton = new Button(QStringLiteral("Focus"));
    auto* questionButton = new Button(QStringLiteral("Question"));
    for (QWidget* w : std::initializer_list<QWidget*> { defaultButton, hoverButton, pressButton, disabledButton,
                                                        focusStart, focusButton, questionButton })
        buttons->addWidget(w);
    buttons->addStretch();
    body->addLayout(buttons, 0, 0, 1, 2);

    auto* errorEdit = new QLineEdit(QStringLiteral("not an address"));
    // A dynamic property that style sheet selectors can match. It is set before the widget is
    // first shown, so the style picks it up without having to be applied again.
    errorEdit->setProperty("error", true);
    auto* errorCombo = new QComboBox;
    errorCombo->addItems({ QStringLiteral("amd64"), QStringLiteral("arm64") });
    errorCombo->setProperty("error", true);
    // Keeps the combo box out of the tab order.
    errorCombo->setFocusPolicy(Qt::NoFocus);
    auto* fields = new QFormLayout;
    fields->setHorizontalSpacing(16);
    fields->setVerticalSpacing(8);
    fields->addRow(QStringLiteral("Portal address"), errorEdit);
    fields->addRow(QStringLiteral("Architecture"), errorCombo);
    body->addLayout(fields, 1, 0);

    auto* bars = new QVBoxLayout;
    QProgressBar* progress[3];
    const char* states[] = { "", "error", "success" };
    for (int i = 0; i < 3; ++i) {
        progress[i] = new QProgressBar;
        // 60 of the default range of 0 to 100 fills roughly the first 180 of the 300 pixels, so
        // the point at x 20 printed later lies in the filled part.
        progress[i]->setValue(60);
        progress[i]->setFixedSize(300, 14);
        // The first state is empty and leaves the property unset, which gives the plain look to
        // compare the other two with.
        if (*states[i])
            progress[i]->setProperty("state", states[i]);
        bars->addWidget(progress[i]);
    }
    body->addLayout(bars, 1, 1);

    auto* simple
        = new CardButton(QStringLiteral("Simple"),
                         QStringLiteral("<b>Recommended:</b> Build a bootable image that is default configured "
                                        "for use on most machines."),
                         QString());
    auto* advanced = new CardButton(QStringLiteral("Advanced"),
                                    QStringLiteral("Build a customized bootable image with configurations tailored "
                                                   "to a specific machine or use case."),
                                    QString());
    // A button group is exclusive by default: checking the simple card keeps the advanced one
    // unchecked, so both looks are on screen together.
    auto* cards = new QButtonGroup(&window);
    cards->addButton(simple, 1);
    cards->addButton(advanced, 2);
    simple->setChecked(true);
    body->addWidget(simple, 2, 0, 1, 2);
    body->addWidget(advanced, 3, 0, 1, 2);

    auto* accordion = new Accordion(QStringLiteral("Network"));
    auto* multi = new MultiSelectComboBox;
    multi->setEmptyText(QStringLiteral("No stacks"));
    multi->addItem(QStringLiteral("Camera"), QStringLiteral("camera"));
    multi->addItem(QStringLiteral("Bluetooth"), QStringLiteral("bluetooth"));
    // Indices refer to entries already added, so this has to follow the addItem calls. It ticks
    // Bluetooth only.
    multi->setCheckedIndices({ 1 });
    multi->setFocusPolicy(Qt::NoFocus);
    multi->setMinimumWidth(240);
    auto* slider = new Slider;
    slider->setRange(1, 100);
    slider->setValue(40);
    accordion->contentLayout()->addRow(QStringLiteral("Stacks"), multi);
    accordion->contentLayout()->addRow(QStringLiteral("Volume"), slider);
    body->addWidget(accordion, 4, 0, 1, 2);
    body->addWidget(new FileSelect(QStringLiteral("Choose"),
                                   QStringLiteral("C:\\Users\\operator\\Documents\\Images\\Windows PE\\x64\\media\\"
                                                  "sources\\boot.wim")),
                    5, 0, 1, 2);
    body->addWidget(new Status(QStringLiteral("Credentials checked"), QStringLiteral(":/Images/Icon/success.svg")), 6,
                    0, 1, 2);
    body->addWidget(new LinkLabel(QStringLiteral("Read the <a href=\"https://help.example/adk\">ADK guide</a>.")), 7, 0,
                    1, 2);
    layout->addStretch();

    // A fixed size and position keep the layout the same from one run to the next.
    window.setFixedSize(960, 760);
    window.move(0, 0);
    window.show();
    focusStart->setFocus();

    // showQuestion returns only once the dialog is answered, so the ANSWER line comes after the
    // places that the watch timer prints while the dialog is open.
    QObject::connect(questionButton, &QPushButton::clicked, &window, [&window] {
        const bool yes = ModalDialog::showQuestion(&window, QStringLiteral("Erase the USB drive?"),
                                                   QStringLiteral("Everything on the drive will be lost."));
        std::cout << "ANSWER " << (yes ? "yes" : "no") << std::endl;
    });
    // The question's Yes button, once the dialog is up.
    QTimer watch;
    // Polling is needed because the click handler is held up inside showQuestion. The timer keeps
    // firing in the dialog's own event loop and can look at it from there.
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&watch] {
        auto* dialog = qobject_cast<ModalDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped at the first visible dialog, so its places are printed once; the next "question"
        // command starts the timer again.
        watch.stop();
        for (Button* b : dialog->findChildren<Button*>())
            if (b->text() == "Yes")
                Centre("yes", b);
        // A point 8 pixels in from the lower left corner of the dialog, given apart from the
        // centre of its card.
        Place("dimmed", dialog, QPoint(8, dialog->height() - 8));
        Centre("card", dialog->card());
        // Printed last, so a reader that waits for this line already has the dialog's places.
        std::cout << "DIALOG" << std::endl;
    });

    // Runs from the event loop, after main has shown the window and set the focus, and not in the
    // middle of the setup.
    QTimer::singleShot(0, [&] {
        Centre("hover", hoverButton);
        Centre("press", pressButton);
        // 4 pixels from the left edge and at half height, a spot meant to show the button's fill
        // and not its text. The border points further down use x 0 or y 0 to hit the edge itself.
        Place("pressed-fill", pressButton, QPoint(4, pressButton->height() / 2));
        Place("hover-fill", hoverButton, QPoint(4, hoverButton->height() / 2));
        Place("disabled-fill", disabledButton, QPoint(4, disabledButton->height() / 2));
        Place("default-fill", defaultButton, QPoint(4, defaultButton->height() / 2));
        Place("focus-top", focusButton, QPoint(focusButton->width() / 2, 0));
        Centre("focus-start", focusStart);
        Centre("question", questionButton);
        Place("edit-border", errorEdit, QPoint(0, errorEdit->height() / 2));
        Place("combo-border", errorCombo, QPoint(0, errorCombo->height() / 2));
        for (int i = 0; i < 3; ++i) {
            // chunk-0 is the plain bar, chunk-1 the error and chunk-2 the success; 7 is half of
            // the bar's height of 14.
            const std::string name = "chunk-" + std::to_string(i);
            Place(name.c_str(), progress[i], QPoint(20, 7));
        }
        Place("checked-border", simple, QPoint(simple->width() / 2, 0));
        Place("advanced-border", advanced, QPoint(advanced->width() / 2, 0));
        Centre("advanced", advanced);
        Place("window-white", &window, QPoint(8, window.height() - 8));
        std::cout << "READY" << std::endl;
    });

    // Watches standard input from the event loop, so waiting for a command does not stop the
    // widgets from painting or reacting.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        // The end of the input counts as "quit", so the program does not outlive the script that
        // feeds it. The notifier is switched off first because a closed pipe stays readable and
        // would keep firing.
        if (!std::getline(std::cin, line) || line == "quit") {
            input.setEnabled(false);
            app.quit();
            return;
        }
        if (line == "question") {
            // The timer has to run before the click, since the click does not return until the
            // dialog is closed.
            watch.start();
            // Queued so that this handler returns before the dialog's loop begins. Commands such
            // as "?" can then still be read while the dialog is open.
            QTimer::singleShot(0, questionButton, &QPushButton::click);
        } else if (line == "exceptions") {
            // Queued for the same reason: exec would otherwise run inside the notifier's handler.
            QTimer::singleShot(0, &window, [&window] {
                ExceptionsDialog dialog({ ErrorStatus(43, QStringLiteral("X:\\mount\\Windows\\System32\\camera.dll")),
                                          ErrorStatus(11, QStringLiteral("C:\\drivers\\wlan.inf")),
                                          ErrorStatus(16, QStringLiteral("X:\\mount\\Windows\\Fonts\\lato.ttf")) },
                                        &window);
                // Set up before exec but run by exec's loop, so the line appears only once the
                // dialog has begun to run.
                QTimer::singleShot(0, &dialog, [] {
                    std::cout << "EXCEPTIONS" << std::endl;
                });
                const int result = dialog.exec();
                std::cout << "CLOSED " << result << std::endl;
            });
        } else if (line == "?") {
            // Without a focused widget the pointer is null and "none" is printed. Otherwise it is
            // the class name, which does not tell two widgets of one class apart.
            QWidget* focus = QApplication::focusWidget();
            std::cout << "STATE focus=" << (focus ? focus->metaObject()->className() : "none") << std::endl;
        }
    });
    return app.exec();
}
