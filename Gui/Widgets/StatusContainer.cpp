/*
 * Shows one StatusLabel per notification, highest state first, and positions them by hand instead
 * of through a layout. Arrange therefore runs after each change of the notifications and on each
 * resize, and decides which badges fit and whether the overflow button shows. sizeHint reports the
 * room all badges would need, so a parent that can grant it avoids the overflow. The button opens
 * a StatusPopup filled with copies of all badges, and the pop-up's close signal leads back to
 * ShowPopup, which disposes of it.
 */
#include "Gui/Widgets/StatusContainer.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/StatusLabel.h"
#include "Gui/Widgets/StatusPopup.h"

#include <QEvent>
#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int RowGap = 10;
constexpr int ColumnGap = 6;

// Compares the fields below in order. Lists of different length are unequal, as both ends are
// given to std::equal.
bool SameNotifications(const std::vector<Common::DataStructs::DeviceNotification>& a,
                       const std::vector<Common::DataStructs::DeviceNotification>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.Type == y.Type && x.Id == y.Id && x.PrimaryText == y.PrimaryText && x.SecondaryText == y.SecondaryText;
    });
}

} // namespace

StatusContainer::StatusContainer(QWidget* parent)
    : QFrame(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);

    overflowButton_ = new QPushButton(QString(), this);
    overflowButton_->setIcon(QIcon(Gui::Utils::GetSquarePixmap("icon-ellipsis.svg", 400)));
    overflowButton_->setFocusPolicy(Qt::TabFocus);
    overflowButton_->setObjectName("ReverseIcon");
    overflowButton_->setToolTip(tr("Show all items"));
    overflowButton_->setFixedSize(24, 22);
    overflowButton_->setIconSize(QSize(18, 18));
    overflowButton_->hide();
    // Opened once the click is handled, so the click does not close the new pop-up.
    connect(overflowButton_, &QPushButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] {
            ShowPopup(true);
        });
    });
}

void StatusContainer::SetNotifications(const std::vector<Common::DataStructs::DeviceNotification>& notifications)
{
    // An unchanged list keeps the existing badges, so pointers taken from Labels() stay valid and
    // nothing is rebuilt.
    if (SameNotifications(notifications, notifications_)) {
        return;
    }
    notifications_ = notifications;
    for (StatusLabel* label : labels_) {
        // Deletion waits for the event loop, in case a badge is still handling an event. The list
        // is cleared at once, so the code below no longer reaches the old ones.
        label->deleteLater();
    }
    labels_.clear();
    for (const auto& notification : notifications_) {
        labels_.append(new StatusLabel(notification, this));
    }
    // States 1, 4, 3, 4 become 4, 4, 3, 1. The stable sort keeps badges of equal state in the
    // order they were given.
    std::stable_sort(labels_.begin(), labels_.end(), [](const StatusLabel* a, const StatusLabel* b) {
        return a->State() > b->State();
    });
    // Asks the parent's layout to read sizeHint again. Arrange is still called directly, since no
    // resize event follows if the size stays the same.
    updateGeometry();
    Arrange();
}

void StatusContainer::Clear()
{
    SetNotifications({});
}

void StatusContainer::SetOrientation(int orientation)
{
    if (orientation != orientation_) {
        orientation_ = orientation;
        updateGeometry();
    }
}

QSize StatusContainer::sizeHint() const
{
    int along = 0;
    int across = 0;
    const bool horizontal = orientation_ == Qt::Horizontal;
    for (const StatusLabel* label : labels_) {
        along += horizontal ? label->LayoutWidth() : label->LayoutHeight();
        across = std::max(across, horizontal ? label->LayoutHeight() : label->LayoutWidth());
    }
    // The check keeps an empty list at 0 gaps rather than -1.
    const int gaps = labels_.size() > 1 ? static_cast<int>(labels_.size()) - 1 : 0;
    if (horizontal) {
        // Badges 80, 60 and 50 wide need 190 plus two gaps of 10, so 210. The other dimension is
        // never less than the button's, even with no badges.
        return { along + RowGap * gaps, std::max(across, overflowButton_->height()) };
    }
    return { std::max(across, overflowButton_->width()), along + ColumnGap * gaps };
}

void StatusContainer::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Arrange();
}

void StatusContainer::Arrange()
{
    if (orientation_ == Qt::Vertical) {
        ArrangeVertically();
    } else {
        ArrangeHorizontally();
    }
}

void StatusContainer::ArrangeHorizontally()
{
    const int w = width();
    int needed = 0;
    for (int i = 0; i < labels_.size(); ++i) {
        needed += labels_[i]->LayoutWidth() + (i > 0 ? RowGap : 0);
    }
    int available = w;
    if (needed > w) {
        overflowButton_->move(w - overflowButton_->width(), 0);
        overflowButton_->show();
        // Of a width of 200, the 24 of the button and one gap go, which leaves 166 for badges.
        available = w - overflowButton_->width() - RowGap;
    } else {
        overflowButton_->hide();
    }

    // The first badges of the sorted list are the ones kept.
    int visible = 0;
    int total = 0;
    for (int i = 0; i < labels_.size(); ++i) {
        total += labels_[i]->LayoutWidth() + (i > 0 ? RowGap : 0);
        // Stops at the first badge that does not fit, even if a later one is narrower, so a shown
        // badge never ranks below a hidden one. In 166, widths 80, 60 and 50 add up to 80, 150 and
        // 210, so two stay.
        if (total > available) {
            break;
        }
        visible = i + 1;
    }
    for (int i = static_cast<int>(labels_.size()) - 1; i >= visible; --i) {
        labels_[i]->hide();
    }
    // Right-aligned, in list order.
    for (int i = visible - 1; i >= 0; --i) {
        StatusLabel* label = labels_[i];
        // Works leftwards from the right edge of the free space. In 166, the badge 60 wide goes to
        // x 106, and after the gap the one 80 wide goes to x 16.
        label->setGeometry(available - label->LayoutWidth(), 0, label->LayoutWidth(), label->LayoutHeight());
        label->show();
        available -= label->LayoutWidth() + RowGap;
    }
}

void StatusContainer::ArrangeVertically()
{
    const int h = height();
    const int w = width();
    int needed = 0;
    for (int i = 0; i < labels_.size(); ++i) {
        needed += labels_[i]->LayoutHeight() + (i > 0 ? ColumnGap : 0);
    }
    const bool overflow = needed > h;
    // With height 70 and three badges of 24, 84 is needed, so the 22 of the button and a gap of 6
    // are set aside and 42 remain.
    int available = overflow ? h - overflowButton_->height() - ColumnGap : h;
    int top = 0;
    for (StatusLabel* label : labels_) {
        if (label->LayoutHeight() > available) {
            label->hide();
            // Zero room hides every later badge too, so the shown ones are again the front of the
            // sorted list. In the case of 42, the first badge leaves 12 and the second no longer
            // fits.
            available = 0;
            continue;
        }
        label->setGeometry(w - label->LayoutWidth(), top, label->LayoutWidth(), label->LayoutHeight());
        label->show();
        available -= label->LayoutHeight() + ColumnGap;
        top += label->LayoutHeight() + ColumnGap;
    }
    if (overflow) {
        // The button follows the last shown badge, at y 30 in that case, rather than sitting at
        // the bottom edge.
        overflowButton_->move(w - overflowButton_->width(), top);
        overflowButton_->show();
    } else {
        overflowButton_->hide();
    }
}

void StatusContainer::ShowPopup(bool show)
{
    if (!show) {
        if (popup_) {
            // This is reached from the pop-up's own event handlers through its close signal, so it
            // must outlive the call. Clearing the pointer at once makes a second close, such as a
            // focus loss after Escape, do nothing.
            popup_->deleteLater();
            popup_ = nullptr;
        }
        return;
    }
    if (popup_) {
        return;
    }
    popup_ = new StatusPopup(this);
    popup_->installEventFilter(this);
    connect(popup_, &StatusPopup::close, this, &StatusContainer::onClosePopup);

    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);
    QList<StatusLabel*> copies;
    for (const StatusLabel* label : labels_) {
        // The row keeps its own badges, as a widget can have only one parent. The copies become
        // children of the pop-up through its layout and are deleted with it.
        copies << new StatusLabel(label->State(), label->text(), label->toolTip());
        layout->addWidget(copies.last());
    }
    // Measured in the style sheet's badge font, and with the layout's minimum size in
    // force, so the pop-up is placed with the size it is shown with.
    popup_->ensurePolished();
    layout->activate();
    int widest = 0;
    int height = 0;
    for (const StatusLabel* copy : copies) {
        widest = std::max(widest, copy->LayoutWidth());
        height += copy->LayoutHeight() + 2;
    }
    // The 20 and 16 are the layout's side and top and bottom margins. Three badges 24 high and at
    // most 90 wide give 110 by 94, raised to the layout's minimum where that is larger.
    popup_->resize(QSize(widest + 20, height + 16).expandedTo(popup_->minimumSize()));

    const QPoint corner = overflowButton_->mapToGlobal(QPoint(0, 0));
    // The right edge ends 20 to the right of the button's left edge.
    const int x = corner.x() + 20 - popup_->width();
    // Sits 10 above the button if there is room, otherwise at 10 from the top. For a height of 94,
    // a button at y 300 gives 196, and one at y 100 gives 10.
    const int y = corner.y() > popup_->height() + 10 ? corner.y() - popup_->height() - 10 : 10;
    popup_->move(x, y);
    popup_->show();
    popup_->setFocus();
}

void StatusContainer::onClosePopup()
{
    ShowPopup(false);
}

bool StatusContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == popup_ && event->type() == QEvent::HoverLeave) {
        // Only hidden here, because the pop-up is still in the middle of handling this event.
        popup_->hide();
    }
    return QFrame::eventFilter(watched, event);
}
