#pragma once

#include <QScrollArea>

// The scroll area of every scrolled panel: arrow and page keys scroll it, a focus that
// came by Tab marks its scroll bars, and a panel that cannot scroll is skipped by Tab.
class ScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollArea(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void UpdateFocusPolicy();

    int arrowStep_ = 20;
};
