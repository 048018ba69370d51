#pragma once

#include <QWidget>

class QIntValidator;
class QLineEdit;
class QSlider;

// A horizontal slider with a number field that follows it and moves it.
class Slider : public QWidget {
    Q_OBJECT

public:
    explicit Slider(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    void setStep(int step);
    void setValue(int value);

signals:
    void valueChanged(int value);

public slots:
    void onValueChanged(int value);
    void onTextEdited(QString text);

private:
    QSlider* m_slider = nullptr;
    QLineEdit* m_field = nullptr;
    QIntValidator* m_validator = nullptr;
};
