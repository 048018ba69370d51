#include "builder/ui/Slider.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QSlider>

namespace {

// Page steps move three single steps.
constexpr int PageSteps = 3;

int FieldNumber(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

Slider::Slider(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    m_validator = new QIntValidator(0, 100, this);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setMinimumWidth(200);
    m_slider->setRange(0, 100);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(PageSteps);
    connect(m_slider, &QSlider::valueChanged, this, &Slider::onValueChanged);
    layout->addWidget(m_slider);
    m_field = new QLineEdit;
    m_field->setMaximumWidth(60);
    m_field->setValidator(m_validator);
    connect(m_field, &QLineEdit::textEdited, this, &Slider::onTextEdited);
    layout->addWidget(m_field);
    layout->addStretch();
}

void Slider::setRange(int minimum, int maximum)
{
    m_slider->setRange(minimum, maximum);
    m_validator->setRange(minimum, maximum);
    const int shown = FieldNumber(m_field->text());
    if (shown > maximum)
        m_slider->setValue(maximum);
    else if (shown < minimum)
        m_slider->setValue(minimum);
}

void Slider::setStep(int step)
{
    m_slider->setSingleStep(step);
    m_slider->setPageStep(PageSteps * step);
}

void Slider::setValue(int value)
{
    m_slider->setValue(value);
}

void Slider::onValueChanged(int value)
{
    if (FieldNumber(m_field->text()) != value)
        m_field->setText(QString::number(value));
    emit valueChanged(value);
}

void Slider::onTextEdited(QString text)
{
    m_slider->setValue(FieldNumber(text));
}
