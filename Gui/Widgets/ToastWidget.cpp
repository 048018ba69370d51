/*
 * Builds a notification band and reports when it should go away. The constructor lays out an icon
 * label and one rich-text label; Create adds a close button, and CreateWithTimeout adds a
 * single-shot timer on top of that. Button and timer both end in DestroyNotification carrying the
 * toast itself. Nothing here hides or deletes the widget, so the receiver of that signal has to do
 * it.
 */
#include "Gui/Widgets/ToastWidget.h"

#include "Gui/Widgets/IconButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace {

constexpr int ToastIconExtent = 20;

const char* TypeName(int kind)
{
    switch (kind) {
    case ToastWidget::Info:
        return "info";
    case ToastWidget::Warning:
        return "warning";
    case ToastWidget::Success:
        return "success";
    case ToastWidget::Failure:
        return "failure";
    default:
        return "";
    }
}

} // namespace

ToastWidget::ToastWidget(int kind, const QString& header, const QString& message, QWidget* parent)
    : QWidget(parent)
{
    // A plain QWidget paints no style-sheet background or border without this.
    setAttribute(Qt::WA_StyledBackground);
    setContentsMargins(0, 0, 0, 0);
    iconLabel_ = new QLabel;
    layout_ = new QHBoxLayout;
    layout_->setContentsMargins(20, 20, 20, 20);
    layout_->setSpacing(10);

    // The three-argument arg() fills all places in one pass, so a "%1" inside the header or
    // message stays literal. Header "Done" with message "2 drives" gives "<b>Done:</b> 2 drives";
    // with no message the colon becomes a space.
    QString text = QString("<b>%1%2</b> %3").arg(header, message.isEmpty() ? QString(" ") : QString(":"), message);
    // Rich text folds a plain newline into a space, so line breaks must become tags.
    text.replace('\n', "<br/>");
    textLabel_ = new QLabel(text);
    textLabel_->setWordWrap(true);

    layout_->addWidget(iconLabel_, 0);
    layout_->addWidget(textLabel_, 1);
    setLayout(layout_);
    // A dynamic property, so that a style-sheet selector can tell the kinds apart; an unknown kind
    // yields an empty string.
    setProperty("type", QString(TypeName(kind)));
}

ToastWidget* ToastWidget::Create(int kind, const QString& header, const QString& message)
{
    auto* toast = new ToastWidget(kind, header, message);
    toast->AddCloseButton();
    return toast;
}

ToastWidget* ToastWidget::CreateWithTimeout(int kind, const QString& header, const QString& message, unsigned seconds)
{
    ToastWidget* toast = Create(kind, header, message);
    toast->SetTimeout(seconds);
    return toast;
}

void ToastWidget::AddCloseButton()
{
    auto* close = new IconButton("icon-close.svg", false);
    close->setIconSize(QSize(ToastIconExtent, ToastIconExtent));
    layout_->addWidget(close, 0);
    connect(close, &QAbstractButton::clicked, this, [this] {
        emit DestroyNotification(this);
    });
}

void ToastWidget::SetTimeout(unsigned seconds)
{
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(static_cast<int>(seconds * 1000));
    connect(timer_, &QTimer::timeout, this, [this] {
        emit DestroyNotification(this);
    });
    timer_->start();
}

bool ToastWidget::IsEqual(const ToastWidget* other) const
{
    // Compares the built rich text, so header and message count while kind, icon and timeout do
    // not. Null is unequal to every toast.
    return other && other->textLabel_->text() == textLabel_->text();
}

QIcon ToastWidget::Icon() const
{
    return QIcon(iconLabel_->pixmap());
}

void ToastWidget::SetIcon(const QIcon& icon)
{
    iconLabel_->setPixmap(icon.pixmap(QSize(ToastIconExtent, ToastIconExtent), QIcon::Normal, QIcon::Off));
}

QString ToastWidget::Text() const
{
    return textLabel_->text();
}

void ToastWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A left click keeps the toast: the user wants to read it.
    if (event->button() == Qt::LeftButton && timer_) {
        // Nothing restarts the timer, so the toast then stays until its close button is used.
        // timer_ is null for a toast without a timeout.
        timer_->stop();
    }
    QWidget::mouseReleaseEvent(event);
}
