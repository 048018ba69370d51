#include "Gui/Widgets/NavBar.h"

#include "Gui/Widgets/NavFolder.h"
#include "Gui/Widgets/NavHeader.h"
#include "Gui/Widgets/NavItem.h"
#include "Gui/Widgets/NavPopup.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr const char* CollapseIcon = ":Images/icon-collapse.svg";
constexpr const char* ExpandIcon = ":Images/icon-expand.svg";

} // namespace

NavBar::NavBar(QWidget* parent)
    : QFrame(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setFixedWidth(ExpandedWidth);
    setFocusPolicy(Qt::NoFocus);
    // A QFrame subclass paints its style-sheet background only with this.
    setAttribute(Qt::WA_StyledBackground);

    group_ = new QActionGroup(this);
    group_->setExclusive(true);

    header_ = new NavHeader;
    collapseButton_ = new NavItem;
    collapseButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    collapseButton_->setIcon(QIcon(CollapseIcon));
    collapseButton_->setIconSize(QSize(24, 24));
    collapseButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    collapseButton_->SetCollapsed(true);
    connect(collapseButton_, &QToolButton::clicked, this, &NavBar::ToggleCollapsed);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 10);
    row->addWidget(header_, 1);
    row->addWidget(collapseButton_, 0);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(10, 0, 10, 10);
    layout_->setSpacing(2);
    layout_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout_->addLayout(row);

    popup_ = new NavPopup(this);
    popup_->setAttribute(Qt::WA_StyledBackground);
    popup_->resize(0, 0);
    popup_->hide();
    popup_->installEventFilter(this);
    connect(popup_, &NavPopup::close, this, &NavBar::onCloseNavPopup);
}

void NavBar::SetHeader(const QIcon& icon, const QString& text)
{
    header_->SetHeader(icon, text);
}

void NavBar::AddItem(QAction* action)
{
    action->setCheckable(true);
    auto* item = new NavItem;
    layout_->addWidget(item);
    item->setDefaultAction(action);
    item->SetCollapsed(collapsed_);
    connect(item, &NavItem::focusReceived, this, &NavBar::onShowNavAsPopup);
    connect(item, &NavItem::actionTriggered, this, &NavBar::onCloseNavPopup);
    group_->addAction(action);
}

void NavBar::AddFolder(const QString& text, const QIcon& icon, const QList<QAction*>& actions)
{
    auto* folderAction = new QAction(icon, text, this);
    auto* folder = new NavFolder(folderAction);
    layout_->addWidget(folder);
    folder->addActions(actions);
    folder->SetCollapsed(collapsed_);
    connect(folder, &NavFolder::focusReceived, this, &NavBar::onShowNavAsPopup);
    connect(folder, &NavFolder::actionTriggered, this, &NavBar::onCloseNavPopup);
    for (QAction* action : actions) {
        group_->addAction(action);
    }
}

void NavBar::SetEntriesCollapsed(bool collapsed)
{
    // The entries live on the panel or, while it is open, on the pop-up.
    QWidget* host = layout_->parentWidget();
    for (QObject* child : host->children()) {
        if (auto* entry = dynamic_cast<NavEntry*>(child)) {
            entry->SetCollapsed(collapsed);
        }
    }
    collapseButton_->SetCollapsed(true);
}

void NavBar::ToggleCollapsed()
{
    toggling_ = true;
    collapsed_ = !collapsed_;
    SetEntriesCollapsed(collapsed_);
    setFixedWidth(collapsed_ ? CollapsedWidth : ExpandedWidth);
    collapseButton_->setVisible(!collapsed_);
    collapseButton_->setIcon(QIcon(collapsed_ ? ExpandIcon : CollapseIcon));
    if (collapsed_) {
        emit giveActiveScreenFocus();
    } else {
        // Expanded from the open pop-up: its layout comes home first.
        MoveLayoutTo(this);
        SetEntriesCollapsed(false);
        collapseButton_->show();
        popup_->hide();
        collapseButton_->setFocus(Qt::OtherFocusReason);
    }
    toggling_ = false;
}

void NavBar::MoveLayoutTo(QWidget* target)
{
    QWidget* source = layout_->parentWidget();
    if (source == target) {
        return;
    }
    QList<QPair<QWidget*, bool>> widgets;
    for (QObject* child : source->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
            widgets.append({ widget, widget->isHidden() });
        }
    }
    // Taking the layout from its widget moves every widget it manages along.
    target->setLayout(layout_);
    for (const auto& [widget, hidden] : widgets) {
        if (widget->parentWidget() == target) {
            widget->setVisible(!hidden);
        }
    }
}

void NavBar::ShowAsPopup(bool open)
{
    if (open) {
        SetEntriesCollapsed(false);
        MoveLayoutTo(popup_);
        SetEntriesCollapsed(false);
        popup_->resize(ExpandedWidth, height());
        popup_->move(mapToGlobal(QPoint(0, 0)));
        collapseButton_->show();
        popup_->show();
        return;
    }
    MoveLayoutTo(this);
    SetEntriesCollapsed(collapsed_);
    collapseButton_->setVisible(!collapsed_);
    popup_->hide();
}

void NavBar::enterEvent(QEnterEvent* event)
{
    if (collapsed_) {
        QTimer::singleShot(0, this, [this] {
            ShowAsPopup(true);
        });
        return;
    }
    QFrame::enterEvent(event);
}

void NavBar::onShowNavAsPopup(NavItem* focusWidget)
{
    if (!collapsed_ || focusWidget == collapseButton_ || toggling_) {
        return;
    }
    ShowAsPopup(true);
    focusWidget->setFocus(Qt::OtherFocusReason);
}

void NavBar::onCloseNavPopup()
{
    if (collapsed_ && popup_->isVisible() && !toggling_) {
        ShowAsPopup(false);
    }
}

bool NavBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == popup_ && (event->type() == QEvent::HoverLeave || event->type() == QEvent::Hide)
        && layout_->parentWidget() == popup_ && !toggling_) {
        ShowAsPopup(false);
    }
    return QFrame::eventFilter(watched, event);
}
