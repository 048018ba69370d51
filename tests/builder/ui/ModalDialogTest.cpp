#include "builder/ui/ModalDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Shown {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
    QWidget* parent = nullptr;
};

TEST(ModalDialog, ModalBoxWithItsIconTitleTextAndOneButton)
{
    using Show = std::function<bool(QWidget*, const QString&, const QString&)>;
    struct Case {
        const char* name;
        Show show;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        { "message", &ModalDialog::showMessage, QMessageBox::Critical },
        { "success", &ModalDialog::showSuccess, QMessageBox::Information },
    };
    QWidget page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        // The dialog runs its own loop: it is read and answered from a timer inside it.
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || shown.seen)
                return;
            shown = { true,           box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()),
                      box->isModal(), box->parentWidget() };
            box->buttons().value(0)->click();
        });
        watch.start();
        EXPECT_TRUE(c.show(&page, QStringLiteral("Validation Result"), QStringLiteral("Failure!\nTry again.")));
        ASSERT_TRUE(shown.seen);
        EXPECT_EQ(shown.title, "Validation Result");
        EXPECT_EQ(shown.text, "Failure!\nTry again.");
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_EQ(shown.buttons, 1);
        EXPECT_TRUE(shown.modal);
        EXPECT_EQ(shown.parent, &page);
    }
}

} // namespace
