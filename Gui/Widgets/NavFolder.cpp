#include "Gui/Widgets/NavFolder.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/NavItem.h"

#include <QAction>
#include <QActionEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

NavFolder::NavFolder(QAction* folderAction, QWidget* parent)
    : QFrame(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    headerItem_ = new NavItem;
    layout->addWidget(headerItem_);
    folderAction->setCheckable(true);
    headerItem_->setDefaultAction(folderAction);
    // The tool button takes the action's icon text, which drops the "&": the folder's
    // own Alt letter needs the text as written.
    headerItem_->setText(folderAction->text());
    headerItem_->SetCollapsed(false);
    connect(folderAction, &QAction::triggered, this, &NavFolder::OnHeaderTriggered);
    connect(headerItem_, &NavItem::focusReceived, this, &NavFolder::onFocusReceived);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(Gui::Utils::CreateVerticalLine(-1, -1));
    area_ = new QWidget;
    area_->setContentsMargins(0, 0, 0, 0);
    areaLayout_ = new QVBoxLayout(area_);
    areaLayout_->setContentsMargins(0, 0, 0, 0);
    areaLayout_->setSpacing(2);
    row->addWidget(area_);
    layout->addLayout(row);
    area_->hide();
}

void NavFolder::OnHeaderTriggered()
{
    if (!collapsed_) {
        const QList<QAction*> children = actions();
        // Opening the first screen of a folded folder unfolds it and leaves an open
        // pop-up open; on an unfolded one it is an ordinary choice.
        triggering_ = folded_;
        if (!children.isEmpty()) {
            children.first()->trigger();
        }
        triggering_ = false;
    }
    // The click toggled the header's check mark, which only ever says that one of the
    // folder's screens is current while the folder does not show it.
    SetHeaderChecked((folded_ || collapsed_) && AnyActionChecked());
}

void NavFolder::SetHeaderChecked(bool checked)
{
    if (QAction* action = headerItem_->defaultAction()) {
        action->setChecked(checked);
    }
    headerItem_->setChecked(checked);
}

bool NavFolder::AnyActionChecked() const
{
    for (const QAction* action : actions()) {
        if (action->isChecked()) {
            return true;
        }
    }
    return false;
}

void NavFolder::actionEvent(QActionEvent* event)
{
    QFrame::actionEvent(event);
    QAction* action = event->action();
    if (event->type() == QEvent::ActionAdded) {
        action->setCheckable(true);
        auto* item = new NavItem;
        connect(item, &NavItem::focusReceived, this, &NavFolder::onFocusReceived);
        connect(item, &NavItem::actionTriggered, this, &NavFolder::onActionTriggered);
        areaLayout_->addWidget(item);
        item->setDefaultAction(action);
        item->SetCollapsed(collapsed_);
    } else if (event->type() == QEvent::ActionChanged) {
        if (action->isChecked()) {
            SetFolded(false);
        } else if (!AnyActionChecked()) {
            SetFolded(true);
        }
    }
}

void NavFolder::SetFolded(bool folded)
{
    folded_ = triggering_ ? false : folded;
    area_->setVisible(!folded_);
    SetHeaderChecked(folded_ && AnyActionChecked());
}

void NavFolder::SetCollapsed(bool collapsed)
{
    collapsed_ = collapsed;
    area_->setVisible(!collapsed && AnyActionChecked());
    headerItem_->SetCollapsed(collapsed);
    SetHeaderChecked(collapsed && AnyActionChecked());
    for (NavItem* item : area_->findChildren<NavItem*>()) {
        item->SetCollapsed(collapsed);
    }
}

void NavFolder::onFocusReceived(NavItem* focusWidget)
{
    if (focusWidget == headerItem_ && folded_) {
        SetFolded(false);
    }
    emit focusReceived(focusWidget);
}

void NavFolder::onActionTriggered()
{
    if (!triggering_) {
        emit actionTriggered();
    }
}
