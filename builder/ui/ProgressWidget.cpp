/*
 * Draws the wizard's steps as a row of marks with titles below and lines between them. Pages map
 * to step numbers through m_stepOfPage, and setCurrent() turns the page into a state per step: 0
 * incomplete, 1 active, 2 complete. paintEvent() picks the icon and line colour from that state.
 */
#include "builder/ui/ProgressWidget.h"

#include <QPainter>
#include <QStaticText>
#include <QSvgRenderer>

namespace {

constexpr int MarkSize = 24;
constexpr int TitleGap = 26;
constexpr int LineY = 11;
constexpr int TitleTop = 27;
const QColor IncompleteLine(0xD0, 0xCE, 0xCE);
const QColor DoneLine(0x0D, 0x1B, 0xB5);

} // namespace

ProgressWidget::ProgressWidget(QWidget* parent)
    : QWidget(parent)
    , m_incomplete(new QSvgRenderer(QStringLiteral(":/Images/Icon/progress-incomplete.svg"), this))
    , m_active(new QSvgRenderer(QStringLiteral(":/Images/Icon/progress-active.svg"), this))
    , m_complete(new QSvgRenderer(QStringLiteral(":/Images/Icon/progress-complete.svg"), this))
{
}

void ProgressWidget::addStep(const QString& title, int pageIndex, int step)
{
    m_steps.append(Step { pageIndex, step, 0, title });
    m_stepOfPage[pageIndex] = step;
}

void ProgressWidget::reset()
{
    for (Step& entry : m_steps)
        entry.state = 0;
    if (!m_steps.isEmpty())
        m_steps.first().state = 1;
}

void ProgressWidget::setCurrent(int pageIndex, bool jumped)
{
    // An unregistered page gives step 0, which marks nothing active or complete when the steps are
    // numbered from 1.
    const int step = m_stepOfPage.value(pageIndex, 0);
    if (!jumped) {
        // With steps 1, 2 and 3 and step 2 current, the states become 2, 1, 0.
        for (Step& entry : m_steps)
            entry.state = entry.step < step ? 2 : entry.step == step ? 1 : 0;
        return;
    }
    // A jump moves only the active mark: from 2, 2, 1 a jump to step 1 gives 1, 2, 0, and step 2
    // stays complete.
    for (Step& entry : m_steps)
        if (entry.state == 1)
            entry.state = 0;
    for (Step& entry : m_steps)
        if (entry.step == step)
            entry.state = 1;
}

void ProgressWidget::onToggleProgressCompleted(bool completed)
{
    if (m_steps.isEmpty())
        return;
    m_steps.last().state = completed ? 2 : 1;
    update();
}

QSize ProgressWidget::sizeHint() const
{
    return { 400, 51 };
}

void ProgressWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font = this->font();
    font.setPointSize(10);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    QPen linePen(IncompleteLine, 2);

    // Steps are laid out from the right edge leftwards. At width 400, a title 60 wide gets
    // textLeft 340 and markLeft 358, and x moves to 314 for the next one.
    int x = width() - 1;
    bool havePrevious = false;
    int previousMark = 0;
    for (auto entry = m_steps.crbegin(); entry != m_steps.crend(); ++entry) {
        // An untitled step takes no room, and the line joins its titled neighbours.
        if (entry->title.isEmpty())
            continue;
        const int w = metrics.horizontalAdvance(entry->title);
        const int textLeft = x + 1 - w;
        const int markLeft = textLeft + (w - MarkSize) / 2;
        if (havePrevious) {
            painter.setPen(linePen);
            painter.drawLine(markLeft + 22, LineY, previousMark + 1, LineY);
        }
        QSvgRenderer* icon = entry->state == 0 ? m_incomplete
            : entry->state == 1                ? m_active
            : entry->state == 2                ? m_complete
                                               : nullptr;
        if (icon)
            icon->render(&painter, QRectF(markLeft, 0, MarkSize, MarkSize));
        // Set after this step's line is drawn, so it colours the one drawn next, which leads into
        // this step from the left.
        linePen.setColor(entry->state == 0 ? IncompleteLine : DoneLine);
        painter.setPen(Qt::black);
        QStaticText text(entry->title);
        text.setTextWidth(w);
        painter.drawStaticText(textLeft, TitleTop, text);
        havePrevious = true;
        previousMark = markLeft;
        x = textLeft - TitleGap;
    }
}
