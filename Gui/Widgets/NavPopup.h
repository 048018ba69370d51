#pragma once

#include <QFrame>

// The full-width pop-up that a collapsed navigation panel opens over the screen.
class NavPopup : public QFrame {
    Q_OBJECT

public:
    explicit NavPopup(QWidget* parent = nullptr);

signals:
    void close();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
