#pragma once

#include <QFrame>
#include <QRect>

// The description pop-up of a footer icon; it stays only while the pointer stays over
// its icon, or, opened by keyboard, until the focus leaves.
class FooterPopup : public QFrame {
    Q_OBJECT

public:
    FooterPopup(const QRect& anchor, QWidget* parent);

    QRect Anchor() const { return anchor_; }

signals:
    void close();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QRect anchor_;
};
