/*
 * Renders the footer icon offscreen and compares single pixels to check its badge, hover and focus
 * colours, and sends it events to check when its popup opens and closes. The fixture's Show()
 * brings a widget to a known place with the mouse pointer elsewhere, and the tests rely on it
 * before they grab pixels or send input. The expected colours come from small test images in the
 * resources.
 */
#include "Gui/Widgets/FooterIconWidget.h"

#include "Gui/Widgets/FooterPopup.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FooterIconWidgetTest : public ::testing::Test {
protected:
    void Show(QWidget& widget)
    {
        // Parks the pointer well away from the widget, which is placed at (100, 400). A pointer
        // that happened to rest over the icon would count as hovering and change the colours the
        // tests read.
        QCursor::setPos(QPoint(1500, 1500));
        widget.move(100, 400);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
};

TEST_F(FooterIconWidgetTest, BadgeColoursByState)
{
    struct Case {
        int state;
        std::optional<QColor> badge;
    };
    // States 0, 1 and 2 have a badge colour. Values on either side, -1 and 3, must draw no badge
    // at all.
    const Case cases[] = {
        { 0, QColor("#00A525") }, { 1, QColor("#E60006") }, { 2, QColor("#FAC810") }, { -1, {} }, { 3, {} },
    };
    for (const Case& c : cases) {
        FooterIconWidget icon(":/Images/test-other.svg", true);
        Show(icon);
        icon.SetState(c.state);
        // The sampled point works out to x = 1 + 30 - 1 - 10 + 5 = 25 and y = 1 + 5 = 6, inside
        // the 32 x 32 icon.
        const QImage image = icon.grab().toImage();
        // The badge's centre: 10 x 10 from the icon's top, 10 px left of its right edge.
        const QColor pixel(image.pixel(1 + 30 - 1 - 10 + 5, 1 + 5));
        if (c.badge) {
            EXPECT_EQ(pixel, *c.badge) << c.state;
        } else {
            // Without a badge the test image itself shows through at that point, and it is pure
            // green there, a different green from the badge of state 0.
            EXPECT_EQ(pixel, QColor("#00FF00")) << c.state;
        }
    }
}

TEST_F(FooterIconWidgetTest, UpperCaseGreyTurnsBlueOnHoverAndFocus)
{
    QWidget host;
    // A second focusable widget takes the focus, so that the icon starts without it and its first
    // pixel shows the plain grey.
    auto* other = new QPushButton("other", &host);
    auto* holder = new FooterIconWidget(":/Images/test-grey.svg", false, &host);
    FooterIconWidget& icon = *holder;
    icon.move(100, 0);
    Show(host);
    host.activateWindow();
    other->setFocus();
    EXPECT_EQ(QColor(icon.grab().toImage().pixel(16, 16)), QColor("#4C4C4C"));
    // Hovering is simulated by sending the event directly, as the real pointer stays parked. The
    // leave event later restores the grey, so the final blue can only come from the focus.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), icon.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&icon, &enter);
    EXPECT_TRUE(icon.IsHovered());
    EXPECT_EQ(QColor(icon.grab().toImage().pixel(16, 16)), QColor("#3b5dab"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&icon, &leave);
    EXPECT_EQ(QColor(icon.grab().toImage().pixel(16, 16)), QColor("#4C4C4C"));
    icon.activateWindow();
    icon.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QColor(icon.grab().toImage().pixel(16, 16)), QColor("#3b5dab"));
}

TEST_F(FooterIconWidgetTest, RecolouredRenderer)
{
    QObject owner;
    EXPECT_EQ(FooterIconWidget::LoadRecolouredSvgRenderer(&owner, ":/Images/missing.svg", "#4c4c4c", "#3b5dab"),
              nullptr);
    QSvgRenderer* renderer
        = FooterIconWidget::LoadRecolouredSvgRenderer(&owner, ":/Images/test-grey.svg", "#4c4c4c", "#3b5dab");
    ASSERT_NE(renderer, nullptr);
    // The renderer is handed to the given owner as its child, so the caller does not delete it.
    EXPECT_EQ(renderer->parent(), &owner);
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer->render(&painter);
    painter.end();
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor("#3b5dab"));
}

TEST_F(FooterIconWidgetTest, EmptyTextOpensNoPopup)
{
    FooterIconWidget icon(":/Images/test-grey.svg", false);
    Show(icon);
    icon.click();
    // Gives the event loop a moment, so that a popup opened with a short delay after the click
    // would be noticed too.
    QTest::qWait(20);
    EXPECT_EQ(icon.Popup(), nullptr);
    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), icon.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&icon, &tip);
    EXPECT_EQ(icon.Popup(), nullptr);
}

TEST_F(FooterIconWidgetTest, SpaceOpensEscapeAndTabClose)
{
    for (Qt::Key closeKey : { Qt::Key_Escape, Qt::Key_Tab }) {
        FooterIconWidget icon(":/Images/test-grey.svg", false);
        icon.SetText("<b>Battery</b> 80 %");
        Show(icon);
        icon.activateWindow();
        icon.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&icon, Qt::Key_Space);
        // The popup may appear only after further events are handled, so the test waits up to a
        // second. ASSERT is needed because the pointer is used right after.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return icon.Popup() != nullptr;
            },
            1000));
        FooterPopup* popup = icon.Popup();
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->findChild<QLabel*>()->text(), "<b>Battery</b> 80 %");
        EXPECT_EQ(popup->Anchor(), QRect(icon.mapToGlobal(QPoint(0, 0)), QSize(32, 32)));
        // The popup keeps the text it was opened with; a later SetText on the icon must not alter
        // what is already on screen.
        icon.SetText("changed");
        EXPECT_EQ(popup->findChild<QLabel*>()->text(), "<b>Battery</b> 80 %");
        QTest::keyClick(popup, closeKey);
        // Popup() has to be null as soon as the key press returns, without another turn of the
        // event loop.
        EXPECT_EQ(icon.Popup(), nullptr) << closeKey;
        EXPECT_FALSE(icon.IsHovered());
    }
}

TEST_F(FooterIconWidgetTest, Shape)
{
    FooterIconWidget icon;
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(icon.contentsMargins(), QMargins(10, 0, 10, 0));
    EXPECT_EQ(icon.State(), -1);
}

} // namespace
