#pragma once

#include <QList>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

class QLabel;
class QTimer;

namespace zkq::vormish {

class MouseButtonWidget;

// The picture of a mouse whose keys and wheel turn green once used, with an arrow that
// shows for a moment the way the wheel was turned.
class MouseWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int ArrowMs = 750;

    explicit MouseWidget(QWidget* parent = nullptr);

    void resetButtons();

    // Wheel, left and right.
    const QList<MouseButtonWidget*>& buttons() const { return m_buttons; }
    QLabel* upArrow() const { return m_upArrow; }
    QLabel* downArrow() const { return m_downArrow; }
    QTimer* arrowTimer() const { return m_arrowTimer; }

public slots:
    void onMouseEvent(QMouseEvent* mouseEvent);
    void onWheelEvent(QWheelEvent* wheelEvent);

private:
    QLabel* m_upArrow;
    QLabel* m_downArrow;
    QTimer* m_arrowTimer;
    QList<MouseButtonWidget*> m_buttons;
};

} // namespace zkq::vormish
