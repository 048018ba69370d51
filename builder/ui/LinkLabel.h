#pragma once

#include <QLabel>

// A rich-text label whose links open outside and are reached by Tab and opened by Return
// or Space.
class LinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
