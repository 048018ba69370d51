#pragma once

#include <QColor>
#include <QIcon>
#include <QLoggingCategory>
#include <QPushButton>

Q_DECLARE_LOGGING_CATEGORY(lcIconButton)

// An icon-only push button whose one SVG drawing is recoloured for hover, press and
// disabled; the style sheet gives the three colours through the properties.
class IconButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor hover READ Hover WRITE SetHover)
    Q_PROPERTY(QColor press READ Press WRITE SetPress)
    Q_PROPERTY(QColor disabled READ Disabled WRITE SetDisabled)

public:
    // The colour in our drawings that a state colour replaces.
    static constexpr const char* BaseColour = "#3b5dab";
    static constexpr int RenderExtent = 100;

    IconButton(const QString& svgName, bool fixedIcon, QWidget* parent = nullptr);
    IconButton(const QIcon& icon, bool fixedIcon, QWidget* parent = nullptr);

    QIcon CreateColoredIcon(const QColor& colour) const;
    void UpdateIcons();

    QColor Hover() const { return hover_; }
    QColor Press() const { return press_; }
    QColor Disabled() const { return disabled_; }
    void SetHover(const QColor& colour);
    void SetPress(const QColor& colour);
    void SetDisabled(const QColor& colour);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool MaySwap() const { return isEnabled() && !fixedIcon_; }
    void ShowStoredImage(QIcon::Mode mode);

    QColor hover_;
    QColor press_;
    QColor disabled_;
    QIcon icon_;
    QString svgText_;
    bool fixedIcon_ = false;
};
