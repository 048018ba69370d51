#pragma once

#include <QWidget>

class QPushButton;

// A fixed-size clickable card of an icon, a button and a description.
class ActionCard : public QWidget {
    Q_OBJECT

public:
    ActionCard(const QString& buttonText, const QString& description, const QString& iconName,
               QWidget* parent = nullptr);

    QPushButton* Button() const { return button_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* button_ = nullptr;
};
