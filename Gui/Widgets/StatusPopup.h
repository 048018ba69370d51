#pragma once

#include <QFrame>

// The pop-up list of every badge of a status row.
class StatusPopup : public QFrame {
    Q_OBJECT

public:
    explicit StatusPopup(QWidget* parent = nullptr);

signals:
    void close();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
