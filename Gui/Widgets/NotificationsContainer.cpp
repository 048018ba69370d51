#include "Gui/Widgets/NotificationsContainer.h"

#include "Gui/Widgets/ToastWidget.h"

#include <QVBoxLayout>

NotificationsContainer::NotificationsContainer(QWidget* parent)
    : QFrame(parent)
{
    setContentsMargins(0, 0, 0, 0);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void NotificationsContainer::AddNotification(ToastWidget* toast)
{
    if (!toast || toasts_.contains(toast)) {
        return;
    }
    // An equal toast already shown gives way to the new one, with its kind and timer.
    for (int i = 0; i < layout_->count(); ++i) {
        auto* older = qobject_cast<ToastWidget*>(layout_->itemAt(i)->widget());
        if (older && older->IsEqual(toast)) {
            if (toasts_.contains(older)) {
                toasts_.removeAll(older);
                layout_->removeWidget(older);
                older->deleteLater();
            }
            break;
        }
    }
    toasts_.append(toast);
    layout_->addWidget(toast, 0);
    connect(toast, &ToastWidget::DestroyNotification, this, &NotificationsContainer::RemoveNotification);
}

void NotificationsContainer::RemoveNotification(QWidget* widget)
{
    if (!widget || !toasts_.contains(widget)) {
        return;
    }
    toasts_.removeAll(widget);
    layout_->removeWidget(widget);
    // Deferred, since a toast asks for its removal from inside its own signal.
    widget->deleteLater();
}
