#include "builder/ui/Header.h"

#include "builder/ui/ProgressWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

constexpr int TitleWidth = 480;

} // namespace

Header::Header(QWidget* parent)
    : QFrame(parent)
    , m_title(new QLabel)
    , m_progress(new ProgressWidget)
{
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_title->setMaximumWidth(TitleWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->addStretch();
    titleColumn->addWidget(m_title);
    auto* stepsColumn = new QVBoxLayout;
    stepsColumn->setContentsMargins(0, 0, 0, 0);
    stepsColumn->addStretch();
    stepsColumn->addWidget(m_progress);
    layout->addLayout(titleColumn);
    layout->addStretch();
    layout->addLayout(stepsColumn);
    setMinimumHeight(m_progress->sizeHint().height());
    connect(this, &Header::toggleProgressCompleted, m_progress, &ProgressWidget::onToggleProgressCompleted);
}

void Header::addStep(const QString& stepTitle, int pageIndex, int step)
{
    m_progress->addStep(stepTitle, pageIndex, step);
}

void Header::setCurrent(const QString& title, int pageIndex, bool jumped)
{
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, TitleWidth));
    if (pageIndex == 0)
        m_progress->reset();
    m_progress->setCurrent(pageIndex, jumped);
    m_progress->update();
}

void Header::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.end();
    QFrame::paintEvent(event);
}
