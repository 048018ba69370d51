#pragma once

#include <QPushButton>

class FooterPopup;
class QSvgRenderer;

// A 32 x 32 footer icon that turns blue while hovered or focused, may carry a status
// badge, and shows a rich-text description in a pop-up when the pointer rests on it or
// it is pressed.
class FooterIconWidget : public QPushButton {
    Q_OBJECT

public:
    // -1 no badge, 0 green, 1 red, 2 yellow.
    enum BadgeState { NoBadge = -1, Green = 0, Red = 1, Yellow = 2 };

    explicit FooterIconWidget(QWidget* parent = nullptr);
    FooterIconWidget(const QString& svgPath, bool badgeEnabled, QWidget* parent = nullptr);

    // The renderer of the file with every occurrence of the text replaced, ignoring
    // case; none when the file cannot be opened.
    static QSvgRenderer* LoadRecolouredSvgRenderer(QObject* parent, const QString& svgPath, const QString& find,
                                                   const QString& replacement);

    void SetText(const QString& text);
    void SetState(int state);
    int State() const { return state_; }
    void ShowPopup(bool show);

    FooterPopup* Popup() const { return popup_; }
    bool IsHovered() const { return hovered_; }

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onClosePopup();

private:
    void Init();

    bool hovered_ = false;
    FooterPopup* popup_ = nullptr;
    bool badgeEnabled_ = false;
    int state_ = NoBadge;
    QSvgRenderer* renderer_ = nullptr;
    QSvgRenderer* hoverRenderer_ = nullptr;
    QString text_;
};
