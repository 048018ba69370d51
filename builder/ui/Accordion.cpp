/*
 * Builds a section from a header row, with an arrow button beside a title label, above a framed
 * form that callers fill through contentLayout(). The arrow's checked state drives the display:
 * its toggled signal shows or hides the frame and is passed on as the section's own toggled
 * signal.
 */
#include "builder/ui/Accordion.h"

#include "builder/ui/IconButton.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// On is the checked, open state and takes the up arrow, Off takes the down arrow, each with a grey
// picture for the disabled button.
QIcon ArrowIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/Images/arrow-up-blue.svg"), {}, QIcon::Normal, QIcon::On);
    icon.addFile(QStringLiteral(":/Images/arrow-up-grey.svg"), {}, QIcon::Disabled, QIcon::On);
    icon.addFile(QStringLiteral(":/Images/arrow-down-blue.svg"), {}, QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/Images/arrow-down-grey.svg"), {}, QIcon::Disabled, QIcon::Off);
    return icon;
}

} // namespace

Accordion::Accordion(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    m_arrow = new IconButton(ArrowIcon());
    m_arrow->setCheckable(true);
    m_arrow->setFixedSize(30, 30);
    // The arrow keeps its place in the row while hidden, so the title does not shift.
    QSizePolicy policy = m_arrow->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_arrow->setSizePolicy(policy);
    m_title = new QLabel(title);
    header->addWidget(m_arrow);
    header->addWidget(m_title);
    layout->addLayout(header);

    m_content = new QFrame;
    m_content->setContentsMargins(20, 0, 20, 0);
    m_contentLayout = new QFormLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_contentLayout->setLabelAlignment(Qt::AlignVCenter);
    m_contentLayout->setHorizontalSpacing(16);
    m_contentLayout->setVerticalSpacing(8);
    layout->addWidget(m_content);

    connect(m_arrow, &QPushButton::toggled, this, [this](bool checked) {
        m_content->setVisible(checked);
        emit toggled(checked);
    });
    // Checked only after the connection is made, so that this first change already runs the
    // handler.
    m_arrow->setChecked(true);
}

// Bypasses the arrow: its checked state stays as it was and toggled is not emitted.
void Accordion::setContentVisible(bool visible)
{
    m_content->setVisible(visible);
}

void Accordion::setActive(bool on)
{
    m_arrow->setChecked(on);
    m_arrow->setEnabled(on);
    m_title->setEnabled(on);
}
