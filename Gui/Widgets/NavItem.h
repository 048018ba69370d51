#pragma once

#include "Gui/Widgets/NavEntry.h"

#include <QToolButton>

// One entry of the navigation panel: the screen's icon and title, icon only while the
// panel is collapsed.
class NavItem : public QToolButton, public NavEntry {
    Q_OBJECT

public:
    explicit NavItem(QWidget* parent = nullptr);

    void SetCollapsed(bool collapsed) override;

signals:
    void focusReceived(NavItem* focusWidget);
    void actionTriggered();

protected:
    void actionEvent(QActionEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateToolTip();
};
