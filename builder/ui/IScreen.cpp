#include "builder/ui/IScreen.h"

#include "builder/ui/Button.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The page's focusable widgets in layout order, hidden branches left out.
void CollectFocusable(QLayout* layout, QList<QWidget*>& out);

void CollectFocusable(QWidget* widget, QList<QWidget*>& out)
{
    if (!widget->isVisible())
        return;
    if (widget->focusPolicy() != Qt::NoFocus)
        out.append(widget);
    if (widget->layout()) {
        CollectFocusable(widget->layout(), out);
        return;
    }
    for (QObject* child : widget->children())
        if (auto* childWidget = qobject_cast<QWidget*>(child); childWidget && !childWidget->isWindow())
            CollectFocusable(childWidget, out);
}

void CollectFocusable(QLayout* layout, QList<QWidget*>& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            CollectFocusable(widget, out);
        else if (QLayout* inner = item->layout())
            CollectFocusable(inner, out);
    }
}

} // namespace

IScreen::IScreen(QWidget* parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this))
    , m_content(new QFrame)
    , m_footer(new QFrame)
    , m_footerLayout(new QHBoxLayout(m_footer))
    , m_back(new ::Button(tr("Back")))
    , m_next(new ::Button(tr("Next")))
{
    m_layout->setContentsMargins(40, 20, 40, 40);
    m_layout->setSpacing(20);
    m_layout->addWidget(m_content, 1);
    m_layout->addWidget(m_footer, 0);
    m_footerLayout->setContentsMargins(0, 0, 0, 0);
    m_footerLayout->addStretch();
    m_footerLayout->addSpacing(20);
    m_footerLayout->addWidget(m_back);
    m_footerLayout->addSpacing(20);
    m_footerLayout->addWidget(m_next);
    m_next->setDefault(true);
    m_next->setFocus();
    connect(m_back, &QPushButton::clicked, this, &IScreen::previous);
    connect(m_next, &QPushButton::clicked, this, &IScreen::next);
}

void IScreen::replaceContent(QWidget* content)
{
    const int index = m_layout->indexOf(m_content);
    QLayoutItem* old = m_layout->takeAt(index);
    delete old;
    delete m_content;
    m_content = content;
    m_layout->insertWidget(index, m_content, 1);
}

void IScreen::setContentLayout(QLayout* layout)
{
    auto* frame = new QFrame;
    frame->setLayout(layout);
    replaceContent(frame);
}

void IScreen::setContentWidget(QWidget* widget, bool scrollable)
{
    if (!scrollable) {
        replaceContent(widget);
        return;
    }
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(widget);
    replaceContent(area);
}

void IScreen::setButtonsVisible(Buttons buttons)
{
    m_back->setVisible(buttons.testFlag(Back));
    m_next->setVisible(buttons.testFlag(Next));
}

void IScreen::setButtonsEnabled(Buttons which, bool enabled)
{
    if (which.testFlag(Back))
        m_back->setEnabled(enabled);
    if (which.testFlag(Next))
        m_next->setEnabled(enabled);
}

void IScreen::addFooterWidget(QWidget* widget)
{
    m_footerLayout->addWidget(widget);
}

void IScreen::insertFooterWidget(QWidget* widget)
{
    m_footerLayout->insertWidget(0, widget, 1);
}

void IScreen::clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

bool IScreen::isRevisitable(const Options&) const
{
    return true;
}

bool IScreen::isIncomplete(const Options&) const
{
    return false;
}

void IScreen::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    QList<QWidget*> order;
    if (isVisible() && focusPolicy() != Qt::NoFocus)
        order.append(this);
    CollectFocusable(m_layout, order);
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
