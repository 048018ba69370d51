#pragma once

#include <QKeySequence>
#include <QWidget>

class QLabel;
class QPushButton;

namespace zkq::vormish {

class VormishGuiTestDecorator;

// An operator action: the host's push button with a Ctrl+Shift shortcut, whose text
// stands above it, so that an operator with both hands on the device can act.
class TestActionButton : public QWidget {
    Q_OBJECT

public:
    TestActionButton(QWidget* parent, const QString& text, VormishGuiTestDecorator* decorator,
                     const QKeySequence& keySequence = {});

    QKeySequence shortcut() const;
    void setText(const QString& text);

    QPushButton* button() const { return m_button; }
    QLabel* shortcutLabel() const { return m_shortcutLabel; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_button = nullptr;
    QLabel* m_shortcutLabel = nullptr;
};

} // namespace zkq::vormish
