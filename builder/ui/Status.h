#pragma once

#include <QFrame>

class QLabel;
class QSvgWidget;

// A status line: a small icon and a text.
class Status : public QFrame {
    Q_OBJECT

public:
    Status(const QString& text, const QString& iconPath, QWidget* parent = nullptr);

    void setIcon(const QString& iconPath);
    void setText(const QString& text);

private:
    QSvgWidget* m_icon = nullptr;
    QLabel* m_label = nullptr;
};
