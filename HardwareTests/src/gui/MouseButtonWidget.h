#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

namespace zkq::vormish {

// One key or the wheel of the mouse picture: red until used, green after.
class MouseButtonWidget : public QWidget {
    Q_OBJECT

public:
    MouseButtonWidget(Qt::MouseButton button, QWidget* parent = nullptr);

    Qt::MouseButton button() const { return m_button; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    QLabel* picture() const { return m_picture; }
    const QPixmap& activePixmap() const { return m_activePixmap; }
    const QPixmap& inactivePixmap() const { return m_inactivePixmap; }

private:
    bool m_active = false;
    Qt::MouseButton m_button;
    QLabel* m_picture;
    QPixmap m_activePixmap;
    QPixmap m_inactivePixmap;
};

} // namespace zkq::vormish
