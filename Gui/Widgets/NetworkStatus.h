#pragma once

#include "Gui/Widgets/FooterIconWidget.h"
#include "common/Utils/Network.h"

#include <QList>

class QTimer;

// The footer's network icon: once a second it reads the wired and Wi-Fi interfaces; the
// badge is green while one is connected with an IPv4 address, else red, and the pop-up
// lists the local address and every interface.
class NetworkStatus : public FooterIconWidget {
    Q_OBJECT

public:
    explicit NetworkStatus(QWidget* parent = nullptr);

    void UpdateStatus();

    const QString& PopupText() const { return popupText_; }
    QTimer* Timer() const { return timer_; }

private:
    QList<Common::Utils::Network::InterfaceInfo> interfaces_;
    QString popupText_;
    QTimer* timer_ = nullptr;
};
