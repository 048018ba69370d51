#pragma once

#include <QHeaderView>
#include <QPixmap>
#include <QRect>

// The custom-field table's header: bold column titles and, over the last column, the
// button that adds a field.
class CustomHeader : public QHeaderView {
    Q_OBJECT

public:
    static constexpr int AddSection = 10;

    CustomHeader(Qt::Orientation orientation, QWidget* parent = nullptr);

    QRect AddButtonRect() const { return addButton_; }
    bool IsHovered() const { return hovered_; }
    bool IsPressed() const { return pressed_; }

signals:
    void AddFieldClicked();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void RepaintAddSection();

    QPixmap addPixmap_;
    // Recorded while painting, where the button was drawn.
    mutable QRect addButton_;
    bool hovered_ = false;
    bool pressed_ = false;
};
