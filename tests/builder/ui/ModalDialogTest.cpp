/*
 * Tests a modal dialog in two ways. The static calls showQuestion and showMessage block in their
 * own event loop, so an Answer is set up beforehand and acts on the dialog from a timer while the
 * call waits. Layout and icon checks instead build a dialog and show it without blocking. The
 * fixture applies the look and shows an active window first, which the dialogs cover and take
 * their size from.
 */
#include "builder/ui/ModalDialog.h"

#include "builder/ui/Button.h"

#include "WizardLook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QSvgWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers the dialog that the call under test runs in its own loop, from a timer inside it.
class Answer {
public:
    // Must be created before the blocking call, and stay alive through it. The timer ticks every
    // 10 ms and is a member, so it stops together with this object and the captured pointer cannot
    // outlive it.
    explicit Answer(std::function<void(ModalDialog&)> act)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
            // Once the dialog is the active window: before that its focus is not yet given, which
            // a loaded machine makes long enough to see.
            auto* dialog = qobject_cast<ModalDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isActiveWindow() || dialog->property("answered").toBool())
                return;
            // Marked before acting, so a later tick that finds the same dialog still open does not
            // answer it twice. A new dialog has no such property and is answered afresh.
            dialog->setProperty("answered", true);
            ++seen;
            act(*dialog);
        });
        m_timer.start();
    }
    int seen = 0;

private:
    QTimer m_timer;
};

QList<QString> VisibleButtons(const ModalDialog& dialog)
{
    QList<Button*> buttons = dialog.findChildren<Button*>();
    // The object tree does not promise screen order, so the buttons are sorted by their left edge.
    // Positions are mapped to the window because x() alone is relative to each button's parent.
    std::sort(buttons.begin(), buttons.end(), [](Button* a, Button* b) {
        return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
    });
    QList<QString> texts;
    for (Button* button : buttons)
        if (button->isVisible())
            texts.append(button->text());
    return texts;
}

// Finds hidden buttons as well, and returns null when no button has the text.
Button* Labelled(const ModalDialog& dialog, const QString& text)
{
    for (Button* button : dialog.findChildren<Button*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// sendEvent delivers at once, so both halves of the key stroke have been handled when this
// returns.
void Press(QWidget* target, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

class ModalDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ApplyWizardLook();
        window.resize(960, 760);
        window.move(40, 30);
        window.show();
        // Focus checks rely on an active window, so this comes after show().
        QApplication::setActiveWindow(&window);
    }
    QMainWindow window;
};

TEST_F(ModalDialogTest, QuestionIsYesOnlyAfterYes)
{
    struct Case {
        const char* name;
        std::function<void(ModalDialog&)> act;
        bool result;
    };
    // The last case sends Return to whatever has the focus and not to the dialog, so it also
    // depends on Yes having the initial focus, which the loop checks first.
    const Case cases[] = {
        { "yes",
          [](ModalDialog& d) {
              Labelled(d, "Yes")->click();
          },
          true },
        { "no",
          [](ModalDialog& d) {
              Labelled(d, "No")->click();
          },
          false },
        { "escape",
          [](ModalDialog& d) {
              Press(&d, Qt::Key_Escape);
          },
          false },
        { "return on the focused yes",
          [](ModalDialog&) {
              Press(QApplication::focusWidget(), Qt::Key_Return);
          },
          true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QString> buttons;
        ModalDialog::Icon icon = ModalDialog::None;
        // The lambda refers to locals of this round. They are declared before the Answer and so
        // outlive it.
        Answer answer([&](ModalDialog& d) {
            buttons = VisibleButtons(d);
            icon = d.icon();
            EXPECT_EQ(QApplication::focusWidget(), Labelled(d, "Yes"));
            c.act(d);
        });
        EXPECT_EQ(ModalDialog::showQuestion(&window, "Overwrite?", "The drive will be erased."), c.result);
        // Exactly one dialog was answered per call, so the result comes from this case's action.
        EXPECT_EQ(answer.seen, 1);
        EXPECT_EQ(buttons, (QList<QString> { "No", "Yes" }));
        EXPECT_EQ(icon, ModalDialog::Warning);
    }
}

TEST_F(ModalDialogTest, MessageHasOnlyOkWithTheFocusAndReturnAccepts)
{
    QList<QString> buttons;
    bool okFocused = false;
    QString title, text;
    bool wholeText = false;
    // The text has 15 + 4 * 47 = 203 characters, enough to need several lines on the card.
    const QString long_ = "Logging is on. " + QString("Every step of the build is written to the log. ").repeated(4);
    Answer answer([&](ModalDialog& d) {
        buttons = VisibleButtons(d);
        // A text of several lines gets the height of all of them.
        for (QLabel* label : d.findChildren<QLabel*>())
            if (label->text() == long_)
                wholeText = label->height() >= label->heightForWidth(label->width())
                    && label->height() > 2 * label->fontMetrics().height();
        okFocused = QApplication::focusWidget() == Labelled(d, "Ok");
        title = d.title();
        text = d.text();
        // Comes last because it accepts the dialog; everything above must be read while it is
        // still open.
        Press(QApplication::focusWidget(), Qt::Key_Return);
    });
    EXPECT_TRUE(ModalDialog::showMessage(&window, ModalDialog::Info, "Debug logging", long_));
    EXPECT_EQ(buttons, QList<QString> { "Ok" });
    EXPECT_TRUE(okFocused);
    EXPECT_EQ(title, "Debug logging");
    EXPECT_EQ(text, long_);
    EXPECT_TRUE(wholeText);
}

TEST_F(ModalDialogTest, OverlayCoversTheWindowWithTheCardAtTwoToThree)
{
    ModalDialog dialog(&window, Qt::FramelessWindowHint);
    dialog.setTitle("Title");
    dialog.setButtons(ModalDialog::Ok | ModalDialog::Yes | ModalDialog::No);
    dialog.show();
    EXPECT_EQ(dialog.geometry(), window.geometry());
    const QWidget* card = dialog.card();
    EXPECT_GE(card->width(), 500);
    EXPECT_GE(card->height(), 270);
    EXPECT_LE(card->width(), 700);
    EXPECT_LE(card->height(), 500);
    // Centred, with the free height split 2 : 3 above and below; the layout's spacing and
    // margins make a few pixels of difference.
    const int left = card->x();
    // QRect::right() is x + width - 1, hence the extra 1. A card 500 wide at x 230 in 960 has
    // right() 729, leaving 960 - 729 - 1 = 230.
    const int right = dialog.width() - card->geometry().right() - 1;
    EXPECT_NEAR(left, right, 1);
    const int above = card->y();
    const int below = dialog.height() - card->geometry().bottom() - 1;
    // With a height of 760 and a card of 270, 490 pixels are free: 196 above and 294 below, and
    // 196 * 3 / 2 = 294.
    EXPECT_NEAR(above * 3.0 / 2.0, below, 30) << above << " " << below;
    // Flags joined with | carry no order, so the order on screen is the dialog's own.
    EXPECT_EQ(VisibleButtons(dialog), (QList<QString> { "Ok", "No", "Yes" }));

    // Dimmed: black at 100 of 255 over the window, the card white.
    const QImage shot = dialog.grab().toImage();
    // The card is centred and at most 700 of 960 wide, so a point 5 pixels from the corner is
    // always on the overlay.
    EXPECT_EQ(qAlpha(shot.pixel(5, 5)), 100);
    EXPECT_EQ(qRed(shot.pixel(5, 5)), 0);
    EXPECT_EQ(QColor(shot.pixel(card->x() + 5, card->y() + card->height() / 2)), QColor("#FFFFFF"));
}

TEST_F(ModalDialogTest, IconAreaFollowsTheIcon)
{
    ModalDialog dialog(&window);
    dialog.show();
    auto* icon = dialog.findChild<QSvgWidget*>();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSize(48, 48));
    dialog.setIcon(ModalDialog::Failure);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(dialog.icon(), ModalDialog::Failure);
    const QImage failure = icon->grab().toImage();
    // More than a third of the 2304 pixels, that is over 768, must have the exact red, which rules
    // out an icon that is missing or only a thin outline.
    EXPECT_GT(CountColour(failure, QColor("#E60006")), 48 * 48 / 3);
    dialog.setIcon(ModalDialog::None);
    EXPECT_FALSE(icon->isVisible());
    // A value beyond the list keeps what was shown.
    dialog.setIcon(ModalDialog::Success);
    dialog.setIcon(static_cast<ModalDialog::Icon>(7));
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(dialog.icon(), ModalDialog::Success);
}

} // namespace
