/*
 * Checks that RichTextField takes its background colour from the inline style of the body tag and
 * that its browser neither follows links nor fetches resources.
 */
#include "Gui/Widgets/RichTextField.h"

#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

TEST(RichTextFieldTest, BackgroundFollowsTheBodyStyle)
{
    struct Case {
        const char* html;
        QColor expected;
    };
    // The rows cover spaces around the equals sign, a colour that is not the first declaration,
    // and the fallback: no style, no background entry, an unknown colour name or no markup at all
    // gives transparent.
    const Case cases[] = {
        { R"(<html><body style="background-color: #E5F9E4;"><p>x</p></body></html>)", QColor("#E5F9E4") },
        { R"(<html><body style = "color: red; background-color:lightblue"><p>x</p></body></html>)",
          QColor("lightblue") },
        { "<html><body><p>no style</p></body></html>", Qt::transparent },
        { R"(<html><body style="color: red;"><p>x</p></body></html>)", Qt::transparent },
        { R"(<html><body style="background-color: notacolour;"><p>x</p></body></html>)", Qt::transparent },
        { "plain text", Qt::transparent },
    };
    for (const Case& c : cases) {
        RichTextField field(c.html);
        EXPECT_EQ(field.BackgroundColor(), c.expected) << c.html;
    }
}

TEST(RichTextFieldTest, FollowsNoLinksAndLoadsNothing)
{
    RichTextField field(R"(<!DOCTYPE HTML><html><body><a href="http://127.0.0.1:1/">link</a>)"
                        R"(<img src="http://127.0.0.1:1/x.png"><img src=":/Images/icon-info.svg"></body></html>)");
    QTextBrowser* browser = field.Browser();
    EXPECT_FALSE(browser->openLinks());
    EXPECT_FALSE(browser->openExternalLinks());
    EXPECT_TRUE(browser->isReadOnly());
    // An invalid QVariant means that no data came back; web and file addresses are both refused.
    EXPECT_FALSE(browser->loadResource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:1/x.png")).isValid());
    EXPECT_FALSE(browser->loadResource(QTextDocument::ImageResource, QUrl("file:///etc/passwd")).isValid());
}

} // namespace
