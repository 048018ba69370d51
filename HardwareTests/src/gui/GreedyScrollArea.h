#pragma once

#include <QScrollArea>

namespace zkq::vormish {

// A scroll area that asks its layout for all the room its content wants, so that
// scrollbars appear only when the window is too small; it scrolls from the keyboard and
// is a tab stop only while it can scroll.
class GreedyScrollArea : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int ScrollStep = 20;

    explicit GreedyScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void markTabFocus(const QVariant& value);
    void updateFocusPolicy();
};

} // namespace zkq::vormish
