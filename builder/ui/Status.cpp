#include "builder/ui/Status.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSvgWidget>

Status::Status(const QString& text, const QString& iconPath, QWidget* parent)
    : QFrame(parent)
    , m_icon(new QSvgWidget(this))
    , m_label(new QLabel(text, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_icon);
    layout->addWidget(m_label);
    layout->addStretch();
    setIcon(iconPath);
}

void Status::setIcon(const QString& iconPath)
{
    if (iconPath.isEmpty())
        return;
    m_icon->load(iconPath);
    m_icon->setFixedSize(24, 24);
}

void Status::setText(const QString& text)
{
    m_label->setText(text);
}
