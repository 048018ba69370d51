#pragma once

#include <QFrame>
#include <QList>

class QVBoxLayout;
class ToastWidget;

// The column of the toasts currently shown, newest at the bottom.
class NotificationsContainer : public QFrame {
    Q_OBJECT

public:
    explicit NotificationsContainer(QWidget* parent = nullptr);

    void AddNotification(ToastWidget* toast);
    void RemoveNotification(QWidget* widget);

    const QList<QWidget*>& Toasts() const { return toasts_; }

private:
    QVBoxLayout* layout_ = nullptr;
    QList<QWidget*> toasts_;
};
