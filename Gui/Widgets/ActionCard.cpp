/*
 * Lays out an icon, a button and a wrapped description in a fixed-size card and draws its
 * background through the style. The card's clicked signal is forwarded from the button, so a click
 * elsewhere on the card does not raise it.
 */
#include "Gui/Widgets/ActionCard.h"

#include "Gui/Utils/Initialization.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

ActionCard::ActionCard(const QString& buttonText, const QString& description, const QString& iconName, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(235, 275);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(30);

    auto* icon = new QLabel(this);
    icon->setPixmap(Gui::Utils::GetPixmap(iconName, QSize(80, 80)));
    layout->addWidget(icon, 0, Qt::AlignCenter);

    button_ = Gui::Utils::CreatePushButton(buttonText, QString(), this);
    layout->addWidget(button_, 0, Qt::AlignCenter);
    connect(button_, &QPushButton::clicked, this, &ActionCard::clicked);

    auto* text = new QLabel(description, this);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
}

// A QWidget subclass does not get its style sheet background and border by itself; drawing
// PE_Widget here applies them.
void ActionCard::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
