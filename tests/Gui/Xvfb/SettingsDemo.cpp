// Shows the configuration screen over an options file of the script's (named by
// SETTINGS_DEMO_OPTIONS) and writes that file back on every apply, as the
// Controller does. A script drives it with xdotool; over the standard streams the demo
// tells where things are ("AT name x y") and, for each "?" line, what the screen shows
// ("STATE ...").
#include "Gui/Screens/Settings.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/Accordion.h"
#include "Gui/Widgets/CustomFieldSettings.h"
#include "Gui/Widgets/ErasureSettings.h"
#include "Gui/Widgets/ErasureStandardSelector.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/SettingsWidget.h"
#include "common/Options.h"
#include "common/Options/OptionsLoader.h"
#include "eraser/CommunicationSessionWorker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Without the flush the line could stay in the buffer of a piped stream while the script waits for
// it.
void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// A check box takes clicks on its box and text only, so the point is on its box.
void SayAt(const QString& name, QWidget* widget)
{
    // Ten pixels in from the left edge at half height: for a widget 24 pixels high the point is
    // (10, 12).
    const QPoint global = widget->mapToGlobal(QPoint(10, widget->height() / 2));
    Say(QString("AT %1 %2 %3").arg(name).arg(global.x()).arg(global.y()));
}

// Searches the page at every depth for the exact text and gives the first match, or null. The
// callers use the result unchecked, so the captions they name have to match those on the pages.
QAbstractButton* ButtonOf(QWidget* page, const QString& text)
{
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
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
    const QString path = qEnvironmentVariable("SETTINGS_DEMO_OPTIONS");
    // Ends with code 2 before any window is shown, apart from the 1 used when the input ends.
    if (path.isEmpty()) {
        return 2;
    }
    // Loaded before the screen is constructed, because the screen is given this same global
    // object.
    OptionsLoader::ParseConfigFile(Options::Global(), path.toStdString(), true);

    Settings screen(Options::Global(), CommunicationSessionWorker::Global());
    screen.setObjectName("window");
    // The selector needs the object name set above. With it the background goes to this frame
    // alone and not to the frames nested in it.
    screen.setStyleSheet("QFrame#window { background-color: #FFFFFF; }");
    QObject::connect(&screen, &Settings::SettingsUpdated, [&path] {
        // The folder alone is passed on: /tmp/demo/a.json gives /tmp/demo. A script that reads its
        // file back therefore has to use the file name the saver writes.
        OptionsLoader::SaveToDirectory(Options::Global(), QFileInfo(path).absolutePath().toStdString());
    });
    screen.setGeometry(0, 0, 1024, 768);
    screen.show();
    screen.activateWindow();

    auto say = [&] {
        QWidget* general = screen.Page(0);
        QWidget* report = screen.Page(4);
        SayAt("disablecancel", ButtonOf(general, "Disable Cancel"));
        // A page that was not shown yet may have no final layout, so tab 4 is brought up and the
        // pending events are run before the position of its box is read.
        screen.Tabs()->setCurrentIndex(4);
        QApplication::processEvents();
        SayAt("xml", ButtonOf(report, "XML File"));
        // Back to the first tab before READY, since the point told for "disablecancel" is valid
        // only while that page is in front.
        screen.Tabs()->setCurrentIndex(0);
        Say("READY");
    };
    // The wait gives the window time to appear and be laid out; a position read earlier could be
    // off.
    QTimer::singleShot(400, &screen, say);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &screen, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer - 1);
        // End of input or a read error gives exit code 1; "quit" gives 0.
        if (n <= 0) {
            app.exit(1);
            return;
        }
        buffer[n] = 0;
        for (const QString& command : QString::fromLatin1(buffer).split('\n', Qt::SkipEmptyParts)) {
            // Pages are picked by index, here and for the fields below. If the pages are reordered
            // the casts give null, and the code that follows relies on them not being null.
            auto* erasure = qobject_cast<ErasureSettings*>(screen.Page(1));
            auto* fields = qobject_cast<CustomFieldSettings*>(screen.Page(5));
            // Places that exist only once their tab is shown.
            auto cell = [&](int column) -> QWidget* {
                // A cell holds a container, and the widget wanted is the first one inside it. An
                // empty cell or an empty container gives null. Row 0 is the one looked at.
                QWidget* holder = fields->Table()->cellWidget(0, column);
                return holder ? holder->findChildren<QWidget*>().value(0) : nullptr;
            };
            if (command == "where-accordion") {
                SayAt("accordion", erasure->findChild<Accordion*>()->Toggle());
            } else if (command == "where-slider") {
                // The groove's left end: a click there pages the value down.
                QSlider* slider = erasure->findChild<QSlider*>();
                const QPoint end = slider->mapToGlobal(QPoint(3, slider->height() / 2));
                Say(QString("AT slider %1 %2").arg(end.x()).arg(end.y()));
            } else if (command == "where-pattern") {
                QComboBox* combo = erasure->MainSelector()->Combo();
                const QPoint centre = combo->mapToGlobal(combo->rect().center());
                Say(QString("AT pattern %1 %2").arg(centre.x()).arg(centre.y()));
            } else if (command == "where-fieldname" || command == "where-fieldvalue" || command == "where-preview"
                       || command == "where-fieldtype") {
                // The table columns behind the names: 1 name, 2 type, 3 value, 4 preview. A change
                // in the table's column order has to be repeated here.
                const int column = command == "where-fieldname" ? 1
                    : command == "where-fieldtype"              ? 2
                    : command == "where-fieldvalue"             ? 3
                                                                : 4;
                QWidget* widget = cell(column);
                const QPoint centre = widget->mapToGlobal(widget->rect().center());
                // "where-" is six characters long, so "where-fieldname" is answered as "AT
                // fieldname".
                Say(QString("AT %1 %2 %3").arg(command.mid(6)).arg(centre.x()).arg(centre.y()));
            } else if (command == "quit") {
                app.exit(0);
            } else if (command == "?") {
                QSlider* slider = erasure->findChild<QSlider*>();
                // Decides two of the words below: preview=1 means there is a value widget and it
                // is not a line edit, and default= carries the current text when it is a combo
                // box. Without a value widget they are 0 and empty.
                QWidget* value = fields->ValueWidget(1);
                // firmware reads isVisible, so it is 0 not just when the accordion is closed but
                // also while its page is hidden. default stands last, so spaces in its text cannot
                // be taken for the start of another word, and no later arg can replace a marker
                // within it.
                Say(QString("STATE tab=%1 apply=%2 disablecancel=%3 xml=%4 firmware=%5 pattern=%6 percent=%7 "
                            "warning=%8 fields=%9 preview=%10 default=%11")
                        .arg(screen.Tabs()->currentIndex())
                        .arg(screen.ApplyButton()->isEnabled() ? 1 : 0)
                        .arg(ButtonOf(screen.Page(0), "Disable Cancel")->isChecked() ? 1 : 0)
                        .arg(ButtonOf(screen.Page(4), "XML File")->isChecked() ? 1 : 0)
                        .arg(erasure->findChild<Accordion*>()->Content()->isVisible() ? 1 : 0)
                        .arg(erasure->MainSelector()->GetSelectedStandard().GetKey())
                        .arg(slider->value())
                        .arg(Gui::Utils::GetStyleProperty(slider, "warning").toBool() ? 1 : 0)
                        .arg(fields->Table()->rowCount())
                        .arg(value && !qobject_cast<QLineEdit*>(value) ? 1 : 0)
                        .arg(qobject_cast<QComboBox*>(value) ? qobject_cast<QComboBox*>(value)->currentText()
                                                             : QString()));
            }
        }
    });
    return app.exec();
}
