/*
 * Checks that a focused link in a label opens on Space as it does on Return, and that a letter key
 * does nothing. A URL handler registered for https catches what would go to the browser. Each case
 * builds its own window, moves the focus in by keyboard and sends one key press.
 */
#include "builder/ui/LinkLabel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Stands in for the browser: records the links the label opens.
class Opened : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Qt calls this slot by its name, so it must stay a slot of a Q_OBJECT class, and the moc file
    // must be included at the end.
    void open(const QUrl& url) { urls.append(url); }
};

TEST(LinkLabel, SpaceOpensTheFocusedLinkLikeReturn)
{
    Opened opened;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    struct Case {
        const char* name;
        Qt::Key key;
        bool opens;
    };
    const Case cases[] = {
        { "space", Qt::Key_Space, true },
        { "return", Qt::Key_Return, true },
        { "letter", Qt::Key_A, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.urls.clear();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QLineEdit;
        layout->addWidget(before);
        auto* label = new LinkLabel(QStringLiteral("Read the <a href=\"https://help.example/adk\">guide</a>."));
        layout->addWidget(label);
        window.show();
        QApplication::setActiveWindow(&window);
        before->setFocus();
        // Tabbing from the line edit brings keyboard focus to the label and selects the link,
        // which the key press then acts on.
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(label->hasFocus());
        EXPECT_EQ(label->selectedText(), "guide");
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.key == Qt::Key_A ? "a" : QString());
        QApplication::sendEvent(label, &press);
        EXPECT_EQ(opened.urls.size(), c.opens ? 1 : 0);
        // A failed EXPECT does not stop the test, so first() must not be reached with an empty
        // list.
        if (c.opens && !opened.urls.isEmpty()) {
            EXPECT_EQ(opened.urls.first(), QUrl("https://help.example/adk"));
        }
    }
    // The handler is global to the application and points at a local object, so it is removed
    // before that object goes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

} // namespace

#include "LinkLabelTest.moc"
