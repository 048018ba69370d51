#pragma once

#include <QFrame>
#include <QIcon>
#include <QList>

class NavHeader;
class NavItem;
class NavPopup;
class QAction;
class QActionGroup;
class QVBoxLayout;

// The blue navigation column: a header, the screens' entries and folders in one
// exclusive group, and a collapse button that folds it to a strip of icons, which
// opens as a pop-up on hover or keyboard focus.
class NavBar : public QFrame {
    Q_OBJECT

public:
    static constexpr int ExpandedWidth = 239;
    static constexpr int CollapsedWidth = 64;

    explicit NavBar(QWidget* parent = nullptr);

    void SetHeader(const QIcon& icon, const QString& text);
    void AddItem(QAction* action);
    void AddFolder(const QString& text, const QIcon& icon, const QList<QAction*>& actions);

    bool IsCollapsed() const { return collapsed_; }
    NavHeader* Header() const { return header_; }
    NavItem* CollapseButton() const { return collapseButton_; }
    NavPopup* Popup() const { return popup_; }

signals:
    void giveActiveScreenFocus();

public slots:
    void onShowNavAsPopup(NavItem* focusWidget);
    void onCloseNavPopup();

protected:
    void enterEvent(QEnterEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ToggleCollapsed();
    void SetEntriesCollapsed(bool collapsed);
    void ShowAsPopup(bool open);
    void MoveLayoutTo(QWidget* target);

    bool collapsed_ = false;
    bool toggling_ = false;
    QActionGroup* group_ = nullptr;
    NavHeader* header_ = nullptr;
    NavItem* collapseButton_ = nullptr;
    NavPopup* popup_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};
