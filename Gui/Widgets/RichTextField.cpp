/*
 * Shows HTML in a text browser inside a coloured frame inside a scroll area. The background colour
 * is read from the HTML once, at construction, and goes to the frame. The browser never scrolls
 * itself: each resize fixes its text width and makes it as tall as its text, and the outer area
 * does the scrolling.
 */
#include "Gui/Widgets/RichTextField.h"

#include "Gui/Widgets/ScrollArea.h"

#include <QFrame>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A browser that opens nothing: no link is followed and no resource outside the
// document is fetched, whatever the HTML names.
class InertTextBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    // An empty QVariant tells the document that the resource is not available, so images and style
    // sheets named by the HTML stay out.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// For a body tag with style="background-color: #ffeecc; color: red" the first pattern captures the
// style text and the second "#ffeecc". The style must be the first attribute, in double quotes. No
// match or an unknown colour gives transparent.
QColor BodyBackground(const QString& html)
{
    static const QRegularExpression bodyStyle(R"re(<body\s+style\s*=\s*"([^"]*)")re");
    static const QRegularExpression background(R"re(background-color\s*:\s*([^;]+);?)re");
    const QRegularExpressionMatch body = bodyStyle.match(html);
    if (!body.hasMatch()) {
        return Qt::transparent;
    }
    const QRegularExpressionMatch colour = background.match(body.captured(1));
    if (!colour.hasMatch()) {
        return Qt::transparent;
    }
    const QColor parsed = QColor::fromString(colour.captured(1).trimmed());
    return parsed.isValid() ? parsed : QColor(Qt::transparent);
}

} // namespace

RichTextField::RichTextField(const QString& html, QWidget* parent)
    : QWidget(parent)
    , background_(BodyBackground(html))
{
    browser_ = new InertTextBrowser;
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    browser_->setHtml(html);
    browser_->setReadOnly(true);
    browser_->setFrameShape(QFrame::NoFrame);
    browser_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);

    auto* frame = new QFrame;
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    // HexArgb keeps the alpha channel, so the transparent default stays transparent instead of
    // turning black.
    frame->setStyleSheet(QString("QFrame { background-color: %1; border-radius: 10px; border: 1px solid transparent; }")
                             .arg(background_.name(QColor::HexArgb)));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(browser_);

    scrollArea_ = new ScrollArea;
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setWidget(frame);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);
}

QSize RichTextField::sizeHint() const
{
    const int width = browser_->sizeHint().width() + scrollArea_->verticalScrollBar()->sizeHint().width();
    // The two extra pixels match those in resizeEvent, and a maximum height set on the widget caps
    // the hint.
    const int height = std::min(browser_->sizeHint().height() + 2, maximumHeight());
    return { width, height };
}

void RichTextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QScrollBar* bar = scrollArea_->verticalScrollBar();
    const int barWidth = bar->isVisible() ? bar->sizeHint().width() : 0;
    // The width must be set before the height is read, because wrapping decides the height. A
    // viewport of 400 with a visible bar of 12 gives 384.
    browser_->document()->setTextWidth(scrollArea_->viewport()->width() - barWidth - 4);
    // A document height of 120.3 gives 123: two pixels are added, then the sum is rounded up.
    browser_->setMinimumHeight(static_cast<int>(std::ceil(browser_->document()->size().height() + 2)));
}
