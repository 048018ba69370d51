// Shows a window of styled widgets and, on request, two message dialogs over it. It
// talks over its standard streams: it announces each step and where to click, and waits
// for a line before it opens the dialogs. The exit status is ten times the first
// dialog's result plus the second's.
#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/IconButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Lays out a grid with one row of widgets for each of four states, then runs two modal dialogs one
// after the other from inside the standard input handler. The first input that arrives triggers
// this sequence, and its text does not matter. While a dialog's exec() blocks the handler, timers
// tied to that dialog tell the script when to act and close the dialog if no answer comes. The
// results are gathered in two variables of main and turned into the exit status.
void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// One row of the sheet in the given state.
void AddRow(QGridLayout* grid, int row, const QString& state)
{
    grid->addWidget(new QLabel(state), row, 0);
    auto* edit = new QLineEdit("Text " + state);
    auto* combo = Gui::Utils::CreateComboBox("Choose");
    combo->addItems({ "Option " + state, "Other" });
    auto* check = Gui::Utils::CreateCheckBox("Check", "");
    check->setChecked(row % 2 == 0);
    auto* bare = Gui::Utils::CreateCheckBox("", "");
    auto* radio = Gui::Utils::CreateRadioButton("Radio", "");
    // Checking happens before the button has a parent, so Qt's exclusion among siblings does not
    // apply and both row 1 and row 3 keep their radio button checked.
    radio->setChecked(row % 2 == 1);
    auto* primary = Gui::Utils::CreatePushButton("&Primary", "");
    auto* secondary = Gui::Utils::CreateSecondaryButton("&Secondary", "");
    auto* icon = new IconButton("icon-close.svg", false);
    icon->setIconSize(QSize(24, 24));
    auto* bar = new QProgressBar;
    bar->setValue(40 + 20 * row);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    // The order here sets the columns: the edit goes to column 1 and the bar to column 9. With the
    // label in column 0 that makes ten, the span of the header.
    const QList<QWidget*> widgets { edit, combo, check, bare, radio, primary, secondary, icon, bar };
    for (int column = 0; column < widgets.size(); ++column) {
        grid->addWidget(widgets[column], row, column + 1);
    }
    if (state == "error") {
        Gui::Utils::SetStyleProperty(edit, "error", true);
        Gui::Utils::SetStyleProperty(combo, "error", true);
        Gui::Utils::SetStyleProperty(bar, "state", "error");
    } else if (state == "disabled") {
        for (QWidget* w : widgets) {
            w->setEnabled(false);
        }
    } else if (state == "focus") {
        Gui::Utils::SetStyleProperty(bar, "state", "success");
        // main() looks this edit up by name to focus it, so the two strings must stay the same.
        edit->setObjectName("focusTarget");
    }
}

QPoint CentreOf(QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// The comparison is with the raw text including the mnemonic mark, so "&Yes" matches and "Yes"
// would not. Without a match the result is null.
QPushButton* ButtonNamed(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    Gui::Utils::ConfigurePlatform();
    QApplication app(argc, argv);
    Gui::Utils::ApplyApplicationLook(app);

    QWidget window;
    window.setWindowTitle("Corvane Quillmere");
    window.setObjectName("window");
    window.setStyleSheet("QWidget#window { background-color: #FFFFFF; }");
    window.setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(&window);
    grid->setContentsMargins(30, 30, 30, 30);
    grid->setSpacing(14);
    grid->addWidget(Gui::Utils::CreateHeader("Styled widgets"), 0, 0, 1, 10);
    int row = 1;
    for (const char* state : { "normal", "error", "focus", "disabled" }) {
        AddRow(grid, row++, state);
    }
    grid->setRowStretch(row, 1);
    window.setGeometry(0, 0, 1024, 768);
    window.show();
    window.activateWindow();
    QTimer::singleShot(300, &window, [&] {
        window.findChild<QLineEdit*>("focusTarget")->setFocus(Qt::TabFocusReason);
        Say("READY sheet");
    });

    int first = -1;
    int second = -1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            app.exit(1);
            return;
        }
        // exec() below runs a nested event loop, in which more input would call this handler again
        // and open a second set of dialogs. The notifier stays off for the rest of the run.
        input.setEnabled(false);
        {
            MessageDialog question("Erase the selected drives?",
                                   "Everything on the 3 selected drives is lost. This cannot be undone.",
                                   MessageDialog::Warning, MessageDialog::Yes | MessageDialog::No, &window, -1);
            // Set up before exec() because that call blocks; the delay gives the dialog time to be
            // placed before the button's position is taken. With the dialog as context, the timer
            // is cancelled if the dialog is destroyed first.
            QTimer::singleShot(500, &question, [&] {
                const QPoint at = CentreOf(ButtonNamed(&question, "&Yes"));
                Say(QString("CLICK %1 %2").arg(at.x()).arg(at.y()));
            });
            // A dialog that nobody answers ends the run instead of hanging it.
            QTimer::singleShot(15000, &question, [&] {
                question.done(-1);
            });
            first = question.exec();
        }
        {
            MessageDialog info(
                "Report saved", "The report was written to the destination.\nPress Enter to close this message.",
                MessageDialog::Success, MessageDialog::Ok | MessageDialog::Yes | MessageDialog::No, &window, -1);
            QTimer::singleShot(500, &info, [&] {
                // The key press goes to the active window, so the dialog is activated before the
                // script is told to send it.
                info.activateWindow();
                Say("KEY");
            });
            QTimer::singleShot(15000, &info, [&] {
                info.done(-1);
            });
            second = info.exec();
        }
        Say(QString("RESULTS %1 %2").arg(first).arg(second));
        // Results 1 and 0 would give status 10; a negative result, as after a timeout, gives 1.
        app.exit(first >= 0 && second >= 0 ? first * 10 + second : 1);
    });
    return app.exec();
}
