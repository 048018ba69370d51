#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>

// A button showing an SVG icon whose #0D1BB5 parts take the style sheet's hover, press and
// disabled colours.
class IconButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor hover READ hover WRITE setHover)
    Q_PROPERTY(QColor press READ press WRITE setPress)
    Q_PROPERTY(QColor disabled READ disabledColor WRITE setDisabledColor)

public:
    // A ready icon: the colour properties leave it alone.
    explicit IconButton(const QIcon& icon);
    IconButton(const QString& svgPath, const QString& text, QWidget* parent = nullptr);
    explicit IconButton(const QString& svgPath, QWidget* parent = nullptr);

    QColor hover() const { return m_hover; }
    QColor press() const { return m_press; }
    QColor disabledColor() const { return m_disabled; }
    void setHover(const QColor& color);
    void setPress(const QColor& color);
    void setDisabledColor(const QColor& color);

    QIcon fullIcon() const { return m_fullIcon; }
    void updateIcon(const QColor& color, QIcon::Mode mode, QIcon::State state);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showModeAsNormal(QIcon::Mode mode);

    QColor m_hover;
    QColor m_press;
    QColor m_disabled;
    QIcon m_fullIcon;
    QString m_svg;
};
