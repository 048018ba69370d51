/*
 * Tests toast messages and the column that holds them. A toast builds its text and look from a
 * kind, a header and a message, and may carry a timer that asks for its removal through a signal.
 * The container keeps its own list of toasts in step with its layout, replaces a toast with equal
 * text, and removes toasts by deferred deletion. QPointers therefore watch the toasts, and the
 * tests let pending deletions run before they expect null.
 */
#include "Gui/Widgets/NotificationsContainer.h"

#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/ToastWidget.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// deleteLater waits for an event loop, which these tests do not run by themselves, so the pending
// deletions of all objects are carried out here.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ToastWidgetTest, TextTable)
{
    struct Case {
        QString header, message, text;
    };
    // The colon appears just with a message; without one the header is followed by a space. Line
    // breaks in either part become <br/>.
    const Case cases[] = {
        { "Scan", "3 drives found", "<b>Scan:</b> 3 drives found" },
        { "Saved", "", "<b>Saved </b> " },
        { "Report", "line one\nline two", "<b>Report:</b> line one<br/>line two" },
        { "Two\nlines", "", "<b>Two<br/>lines </b> " },
    };
    for (const Case& c : cases) {
        ToastWidget toast(ToastWidget::Info, c.header, c.message);
        EXPECT_EQ(toast.Text(), c.text) << c.text.toStdString();
    }
}

TEST(ToastWidgetTest, KindsGiveTheLookAndAnIcon)
{
    struct Case {
        int kind;
        const char* type;
        QColor background;
    };
    // Kinds 4 and -1 lie outside the known range 0 to 3: they get an empty type and no icon, and
    // the host's own colour shows through.
    const Case cases[] = {
        { 0, "info", QColor("#E8E9F8") },    { 1, "warning", QColor("#FFECAD") }, { 2, "success", QColor("#E5F9E4") },
        { 3, "failure", QColor("#FBE9E9") }, { 4, "", QColor("#123456") },        { -1, "", QColor("#123456") },
    };
    for (const Case& c : cases) {
        QWidget host;
        host.setObjectName("host");
        // The selector names the host, so its background rule does not reach the toast.
        host.setStyleSheet("QWidget#host { background-color: #123456; }");
        auto* layout = new QVBoxLayout(&host);
        ToastWidget* toast = ToastWidget::Create(c.kind, "Header", "Message");
        layout->addWidget(toast);
        host.resize(400, 100);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        EXPECT_EQ(toast->property("type").toString(), QString(c.type)) << c.kind;
        const QImage image = host.grab().toImage();
        // The toast is a child of the host, so its geometry is already in the coordinates of the
        // grabbed image. The point lies near the left edge at mid-height.
        const QPoint inside = toast->geometry().topLeft() + QPoint(8, toast->height() / 2);
        EXPECT_EQ(QColor(image.pixel(inside)), c.background) << c.kind;
        // Compares two conditions: the icon is missing exactly when the expected background is the
        // host's.
        EXPECT_EQ(toast->Icon().isNull() || toast->Icon().pixmap(20).isNull(), c.background == QColor("#123456"))
            << c.kind;
    }
}

TEST(ToastWidgetTest, TimeoutClosesUnlessLeftClicked)
{
    ToastWidget* plain = ToastWidget::CreateWithTimeout(ToastWidget::Info, "A", "", 1);
    // The toast has no parent, so the guard deletes it when the test ends.
    std::unique_ptr<ToastWidget> guard(plain);
    ASSERT_NE(plain->Timer(), nullptr);
    EXPECT_TRUE(plain->Timer()->isSingleShot());
    // The timeout is given in seconds and the timer runs in milliseconds: 1 becomes 1000.
    EXPECT_EQ(plain->Timer()->interval(), 1000);
    EXPECT_TRUE(plain->Timer()->isActive());

    // 15 seconds is long enough that the timer cannot run out between the clicks, so a stopped
    // timer is the work of the left click.
    ToastWidget* right = ToastWidget::CreateWithTimeout(ToastWidget::Info, "B", "", 15);
    std::unique_ptr<ToastWidget> rightGuard(right);
    right->resize(300, 70);
    QTest::mouseClick(right, Qt::RightButton, {}, QPoint(100, 30));
    EXPECT_TRUE(right->Timer()->isActive());
    QTest::mouseClick(right, Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_FALSE(right->Timer()->isActive());

    int asked = 0;
    // The signal merely asks for removal; without a container nobody deletes the toast, and the
    // guard still owns it.
    QObject::connect(plain, &ToastWidget::DestroyNotification, [&](ToastWidget* w) {
        EXPECT_EQ(w, plain);
        ++asked;
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return asked > 0;
        },
        3000));
    EXPECT_EQ(asked, 1);

    ToastWidget* without = ToastWidget::Create(ToastWidget::Info, "C", "");
    std::unique_ptr<ToastWidget> withoutGuard(without);
    EXPECT_EQ(without->Timer(), nullptr);
}

TEST(NotificationsContainerTest, AddedTwiceShownOnce)
{
    NotificationsContainer container;
    ToastWidget* toast = ToastWidget::Create(ToastWidget::Info, "Scan", "started");
    container.AddNotification(toast);
    container.AddNotification(toast);
    // A null toast is ignored and adds no row.
    container.AddNotification(nullptr);
    EXPECT_EQ(container.Toasts().size(), 1);
    EXPECT_EQ(container.layout()->count(), 1);
}

TEST(NotificationsContainerTest, EqualToastReplacedAtTheBottomWithTheNewKindAndTimer)
{
    NotificationsContainer container;
    QPointer<ToastWidget> first = ToastWidget::Create(ToastWidget::Info, "Scan", "started");
    ToastWidget* other = ToastWidget::Create(ToastWidget::Info, "Report", "saved");
    // Same header and message as the first toast but another kind and a timer, so equality rests
    // on the text alone.
    ToastWidget* again = ToastWidget::CreateWithTimeout(ToastWidget::Failure, "Scan", "started", 30);
    container.AddNotification(first);
    container.AddNotification(other);
    container.AddNotification(again);
    FlushDeletes();
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(container.Toasts().size(), 2);
    // The replacement does not take the old place: the other toast moves up to 0 and the new one
    // goes to the end.
    EXPECT_EQ(container.Toasts()[0], other);
    EXPECT_EQ(container.Toasts()[1], again);
    EXPECT_EQ(container.layout()->itemAt(1)->widget(), again);
    EXPECT_EQ(again->property("type"), QVariant("failure"));
    EXPECT_TRUE(again->Timer()->isActive());
}

TEST(NotificationsContainerTest, RemovalTwiceIsHarmlessAndTheCloseButtonRemoves)
{
    NotificationsContainer container;
    QPointer<ToastWidget> toast = ToastWidget::Create(ToastWidget::Warning, "Link", "lost");
    container.AddNotification(toast);
    container.show();
    IconButton* close = toast->findChild<IconButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->iconSize(), QSize(20, 20));
    QTest::mouseClick(close, Qt::LeftButton);
    // The close button has already removed the toast, so this is the second removal.
    container.RemoveNotification(toast);
    EXPECT_TRUE(container.Toasts().isEmpty());
    FlushDeletes();
    EXPECT_TRUE(toast.isNull());
    container.RemoveNotification(nullptr);
    // A widget the container does not hold must be left alone; this one is on the stack, so
    // deleting it would be an error.
    QLabel stranger;
    container.RemoveNotification(&stranger);
    EXPECT_TRUE(container.Toasts().isEmpty());
}

TEST(NotificationsContainerTest, TimedOutToastLeavesTheColumn)
{
    NotificationsContainer container;
    QPointer<ToastWidget> toast = ToastWidget::CreateWithTimeout(ToastWidget::Success, "Done", "", 1);
    container.AddNotification(toast);
    // qWaitFor also processes deferred deletions while it waits, so no flush is needed here.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return toast.isNull();
        },
        3000));
    EXPECT_TRUE(container.Toasts().isEmpty());
}

} // namespace
