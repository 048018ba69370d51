#pragma once

#include "datastructs/DeviceNotification.h"

#include <QFrame>
#include <QList>

#include <vector>

class QPushButton;
class StatusLabel;
class StatusPopup;

// A drive's notification badges in a row or a column of whatever space the parent
// gives; what does not fit is behind an overflow button that lists every badge.
class StatusContainer : public QFrame {
    Q_OBJECT

public:
    explicit StatusContainer(QWidget* parent = nullptr);

    void SetNotifications(const std::vector<Common::DataStructs::DeviceNotification>& notifications);
    void Clear();
    // 1 horizontal, 2 vertical.
    void SetOrientation(int orientation);
    void ShowPopup(bool show);

    QSize sizeHint() const override;

    QPushButton* OverflowButton() const { return overflowButton_; }
    const QList<StatusLabel*>& Labels() const { return labels_; }
    StatusPopup* Popup() const { return popup_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onClosePopup();

private:
    void Arrange();
    void ArrangeHorizontally();
    void ArrangeVertically();

    int orientation_ = Qt::Horizontal;
    StatusPopup* popup_ = nullptr;
    QPushButton* overflowButton_ = nullptr;
    QList<StatusLabel*> labels_;
    std::vector<Common::DataStructs::DeviceNotification> notifications_;
};
