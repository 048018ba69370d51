// A host of the hardware tests over the eraser's host base and style sheet: the test's
// scene on the left, every call the test library makes of its host listed on the right.
// It talks over its standard streams: "run <id> <tick ms> [key=value]... [force]" starts a
// test through the manager (the countdown's period shortened to the tick; forced with the
// word force), "camera <w>x<h>"
// gives the webcam test a stand-in camera that is ready at once and takes pictures of
// that size, "?" answers with the scene's state as key=value words, "calls" lists the
// host calls, "quit" ends.
#include "Gui/Screens/GuiTestDecorator.h"
#include "Gui/Utils/Initialization.h"
#include "HardwareTests/FakeWebcam.h"
#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/gui/GuiTestManager.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestFactory.h"
#include "HardwareTests/src/gui/TestIds.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/WebcamTest.h"
#include "HardwareTests/src/gui/WebcamTestFrontend.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMetaEnum>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Standard output is block-buffered when it goes to a pipe, so without the flush a waiting script
// would not see the line. The text is passed as an argument, not as the format, so a percent sign
// in it prints as it is.
void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Keeps a value in one piece within the space-separated state line: "Press any key" becomes
// "Press_any_key", and an empty text becomes "none", so that the key never stands without a value.
QString Word(QString text)
{
    return text.isEmpty() ? QStringLiteral("none") : text.replace(QLatin1Char(' '), QLatin1Char('_'));
}

// The program's tests, but the webcam test with a stand-in camera once one is chosen.
class DemoFactory : public zkq::vormish::TestFactory {
public:
    DemoFactory(int tickMs, QSize picture)
        : zkq::vormish::TestFactory(tickMs)
        , m_picture(picture)
    {
    }

    zkq::vormish::ITest* create(zkq::vormish::VormishGuiTestDecorator* host, int id,
                                QMap<QString, QVariant>& settings) override
    {
        // QSize::isEmpty holds when either side is zero or less, so the default size and one such
        // as 0x480 both lead to the base class's own webcam test.
        if (id != zkq::vormish::TestIds::Webcam || m_picture.isEmpty())
            return zkq::vormish::TestFactory::create(host, id, settings);
        auto* camera = new FakeWebcam;
        camera->answerWith(m_picture);
        return new zkq::vormish::WebcamTest(new zkq::vormish::WebcamTestFrontend(host), settings, nullptr, camera);
    }

private:
    QSize m_picture;
};

class DemoHost : public QWidget, public Gui::GuiTestDecorator {
public:
    DemoHost()
    {
        setWindowTitle("Hardware tests");
        auto* layout = new QHBoxLayout(this);
        auto* area = new QWidget;
        area->setObjectName("testArea");
        m_area = new QVBoxLayout(area);
        layout->addWidget(area, 3);
        auto* side = new QVBoxLayout;
        side->addWidget(new QLabel("Host calls"));
        m_list = new QListWidget;
        m_list->setMinimumWidth(420);
        m_list->setWordWrap(true);
        side->addWidget(m_list);
        layout->addLayout(side, 2);
        resize(1200, 700);
    }

    // Replaces the manager of the run before. The new manager is fully built before the assignment
    // destroys the old one. The factory copies the picture size here, so a later camera command
    // counts from the next run on.
    void run(int id, int tickMs, const QMap<QString, QVariant>& settings, bool force)
    {
        record(QStringLiteral("run %1").arg(id));
        m_manager = std::make_unique<zkq::vormish::GuiTestManager>(this, this, nullptr,
                                                                   std::make_unique<DemoFactory>(tickMs, m_picture));
        // Connected before startTest, so that a test which ends while it is being started is still
        // recorded.
        QObject::connect(m_manager.get(), &zkq::vormish::ITestManager::testFinished, this, [this](int finished) {
            onTestFinished(finished);
        });
        m_manager->startTest(id, settings, force);
    }

    void setCameraPicture(QSize size) { m_picture = size; }

    // The scene's state, as words for the script.
    QString state() const
    {
        QStringList words { QStringLiteral("calls=%1").arg(m_calls.size()) };
        // The pointer is empty before the first scene, after the scene is deleted, and when the
        // host was shown some other kind of widget.
        if (!m_scene)
            return words.join(' ') + " scene=none";
        words << QStringLiteral("scene=%1").arg(m_scene->isVisible() ? "shown" : "hidden");
        words << "instructions=" + Word(m_scene->instructionsLabel()->text());
        QString time;
        // The countdown has no accessor here, so it is found by its text. The prefix is 16
        // characters long, so "Time Remaining: 0:05" leaves "0:05". With no such label the state
        // says time=none; with several, the last one found counts.
        for (QLabel* label : m_scene->findChildren<QLabel*>())
            if (label->text().startsWith("Time Remaining: "))
                time = label->text().mid(16);
        words << "time=" + Word(time);
        // The snapshot word is left out altogether while the label is missing or not visible, so a
        // script has to allow for its absence. The size told is that of the label's pixmap, not of
        // the label.
        if (auto* snapshot = m_scene->findChild<QLabel*>(QStringLiteral("webcamSnapshot"));
            snapshot && snapshot->isVisible())
            words << QStringLiteral("snapshot=%1x%2").arg(snapshot->pixmap().width()).arg(snapshot->pixmap().height());
        zkq::vormish::TestActionButton* skip = m_scene->skipButton();
        // The lists are equal just when the skip button is the single visible action button; a
        // second visible button, or none, gives onlyskip=0.
        const bool skipShown = m_scene->visibleActionButtons() == QList { skip };
        words << QStringLiteral("onlyskip=%1").arg(skipShown ? 1 : 0);
        if (QLabel* label = skip->shortcutLabel()) {
            words << "skiplabel=" + Word(label->text());
            // Both geometries are relative to the parent widget, so the comparison means something
            // only while label and button share a parent. The label must end strictly above the
            // button's top row.
            const bool above = label->isVisible() && label->geometry().bottom() < skip->button()->geometry().top();
            words << QStringLiteral("labelabove=%1").arg(above ? 1 : 0);
        }
        const QRect button = skip->button()->rect();
        // Global coordinates, because a script that moves the pointer works on the screen, not
        // within the window.
        const QPoint centre = skip->button()->mapToGlobal(button.center());
        words << QStringLiteral("skipat=%1,%2").arg(centre.x()).arg(centre.y());
        return words.join(' ');
    }
    const QStringList& calls() const { return m_calls; }

    void showScene(QWidget* scene) override
    {
        // The cast gives null for a widget that is not a TestScene. Such a widget is still shown
        // and recorded, but state() then answers scene=none.
        m_scene = qobject_cast<zkq::vormish::TestScene*>(scene);
        if (scene->parentWidget() != this)
            m_area->addWidget(scene);
        record("showScene");
    }
    void testNotesAdded(int id, const QString& context, const QString& note) override
    {
        // The two-string arg fills both markers in one pass, so a "%3" inside the context stays
        // text and does not swallow the note.
        record(QStringLiteral("testNotesAdded %1 %2: %3").arg(id).arg(context, note));
    }
    void testDetailAdded(int id, const QMap<QString, QString>& detail) override
    {
        QStringList pairs;
        // A QMap runs in key order, so the same details give the same line however they were
        // inserted: b=2 and a=1 are recorded as "a=1 b=2".
        for (auto it = detail.begin(); it != detail.end(); ++it)
            pairs << it.key() + "=" + it.value();
        record(QStringLiteral("testDetailAdded %1 %2").arg(id).arg(pairs.join(' ')));
    }
    void showTestResult(int id, zkq::vormish::ITest::TestResult result) override
    {
        // The result is recorded by its enumerator's name, which needs the enum registered with
        // Qt's meta-object system. A value without an enumerator has a null key and leaves the
        // name empty.
        record(QStringLiteral("showTestResult %1 %2")
                   .arg(id)
                   .arg(QLatin1String(QMetaEnum::fromType<zkq::vormish::ITest::TestResult>().valueToKey(result))));
    }
    void testStarted(int id) override { record(QStringLiteral("testStarted %1").arg(id)); }
    void testCreationFailed(int id) override { record(QStringLiteral("testCreationFailed %1").arg(id)); }
    void onTestFinished(int id) override
    {
        // The finished test stays until the next run replaces the manager, so that its
        // scene can still be asked about.
        record(QStringLiteral("onTestFinished %1").arg(id));
    }

private:
    // The host's calls go through here, into the list on screen and into m_calls, which the script
    // reads. Neither is cleared between runs, so the count in state() keeps growing and a script
    // can compare it before and after.
    void record(const QString& call)
    {
        m_calls << call;
        m_list->addItem(call);
        m_list->scrollToBottom();
    }

    QVBoxLayout* m_area;
    QListWidget* m_list;
    QStringList m_calls;
    // Empties itself when the scene is deleted, for instance by a new run, so state() does not
    // reach a scene that is gone.
    QPointer<zkq::vormish::TestScene> m_scene;
    // As a member it is destroyed before the QWidget base deletes the child widgets, so the
    // manager goes while the host's widgets still exist.
    std::unique_ptr<zkq::vormish::GuiTestManager> m_manager;
    QSize m_picture;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Gui::Utils::ApplyApplicationLook(app);
    // The Ethernet test asks for its port; the demo's machine says which it has.
    zkq::vormish::HardwareFeatures::instance().determineDiagnosticSupport(false);

    DemoHost host;
    host.move(0, 0);
    host.show();
    host.activateWindow();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        // End of input ends the demo as "quit" does, so it does not outlive its script.
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            app.quit();
            return;
        }
        const QStringList words = QString::fromLocal8Bit(buffer).trimmed().split(' ', Qt::SkipEmptyParts);
        // value(0) gives an empty string for a blank line, where an index would be out of range;
        // the blank line is then answered as unknown.
        const QString command = words.value(0);
        // "run 5 50 a=b=c force" starts test 5 with a tick of 50 ms, forced, with the setting a
        // holding "b=c", since the split is at the first equals sign. A word without one becomes a
        // key with an empty value.
        if (command == "run" && words.size() >= 3) {
            QMap<QString, QVariant> settings;
            bool force = false;
            for (const QString& pair : words.mid(3)) {
                if (pair == "force")
                    force = true;
                else
                    settings.insert(pair.section('=', 0, 0), pair.section('=', 1));
            }
            host.run(words[1].toInt(), words[2].toInt(), settings, force);
            host.activateWindow();
            // Said after run() has returned, so the calls made during the start are already in the
            // list.
            Say("STARTED " + words[1]);
        } else if (command == "camera" && words.size() == 2) {
            host.setCameraPicture(QSize(words[1].section('x', 0, 0).toInt(), words[1].section('x', 1).toInt()));
            Say("CAMERA " + words[1]);
        } else if (command == "?") {
            Say(host.state());
        } else if (command == "calls") {
            for (const QString& call : host.calls())
                Say("CALL " + call);
            // Closes a list whose length the script does not know.
            Say("END");
        } else if (command == "quit") {
            app.quit();
        } else {
            Say("UNKNOWN " + command);
        }
    });
    Say("READY");
    return app.exec();
}
