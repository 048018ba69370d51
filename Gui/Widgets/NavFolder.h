#pragma once

#include "Gui/Widgets/NavEntry.h"

#include <QFrame>

class NavItem;
class QAction;
class QVBoxLayout;

// A folder entry of the navigation panel: its header opens the first of its screens,
// and it unfolds while one of them is current.
class NavFolder : public QFrame, public NavEntry {
    Q_OBJECT

public:
    explicit NavFolder(QAction* action, QWidget* parent = nullptr);

    void SetCollapsed(bool collapsed) override;
    void SetFolded(bool folded);
    bool IsFolded() const { return folded_; }
    NavItem* HeaderItem() const { return headerItem_; }
    QWidget* SubEntryArea() const { return area_; }

signals:
    void actionTriggered();
    void focusReceived(NavItem* focusWidget);

public slots:
    void onFocusReceived(NavItem* focusWidget);
    void onActionTriggered();

protected:
    void actionEvent(QActionEvent* event) override;

private:
    bool AnyActionChecked() const;
    void OnHeaderTriggered();
    void SetHeaderChecked(bool checked);

    bool folded_ = true;
    bool triggering_ = false;
    NavItem* headerItem_ = nullptr;
    QWidget* area_ = nullptr;
    QVBoxLayout* areaLayout_ = nullptr;
};
