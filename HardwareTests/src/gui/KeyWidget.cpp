/*
 * Draws one on-screen key and lets a style sheet colour it by state. The constructor fixes size,
 * shape and labels; setState() then turns the state into a word in a dynamic property and has the
 * style look at it again. The constructor does not set that property, so it is absent until the
 * first setState().
 */
#include "HardwareTests/src/gui/KeyWidget.h"

#include "HardwareTests/src/gui/StateProperty.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

namespace zkq::vormish {

namespace {

constexpr double CornerRadius = 2.0;

const char* stateWord(KeyState state)
{
    switch (state) {
    case KeyState::Disabled:
        return "disabled";
    case KeyState::Untested:
        return "untested";
    case KeyState::Active:
        return "active";
    case KeyState::Tested:
        return "tested";
    }
    // Reached only for a value outside the enum; setState() then clears the property.
    return nullptr;
}

} // namespace

KeyWidget::KeyWidget(const KeyDefinition& lower, const KeyDefinition& upper, const QSize& size, QWidget* parent)
    : QWidget(parent)
    , m_lower(lower)
    , m_upper(upper)
{
    // Must come before the mask, which is cut from rect() and is not recomputed later.
    setFixedSize(size);
    setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    QPainterPath path;
    path.addRoundedRect(rect(), CornerRadius, CornerRadius, Qt::AbsoluteSize);
    setMask(QRegion(path.toFillPolygon(QTransform()).toPolygon()));
    if (isBlank())
        setObjectName(QStringLiteral("Empty"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addStretch();
    QString name = QStringLiteral("SmallText");
    if (!m_upper.legend.isEmpty()) {
        m_upperLabel = new QLabel(m_upper.legend, this);
        m_upperLabel->setObjectName(name);
        layout->addWidget(m_upperLabel, 0, Qt::AlignHCenter);
    } else if (m_lower.legend.length() == 1) {
        // Length in UTF-16 units: the arrows outside the Basic Multilingual Plane stay small.
        name = QStringLiteral("BigText");
    }
    m_lowerLabel = new QLabel(m_lower.legend, this);
    m_lowerLabel->setObjectName(name);
    layout->addWidget(m_lowerLabel, 0, Qt::AlignHCenter);
    layout->addStretch();
}

KeyWidget::~KeyWidget() = default;

void KeyWidget::setState(const KeyState& state)
{
    // Disabling changes the look only: a key set to Tested and then to Disabled still returns
    // Tested from state().
    if (isBlank() || state == KeyState::Disabled) {
        setProperty(StateProperty, QStringLiteral("disabled"));
    } else {
        m_state = state;
        const char* word = stateWord(state);
        setProperty(StateProperty, word ? QVariant(QString::fromLatin1(word)) : QVariant());
    }
    // Style sheet rules that select on a property are not evaluated again when it changes, so the
    // style has to be applied anew.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void KeyWidget::paintEvent(QPaintEvent*)
{
    // A plain QWidget subclass gets its style sheet background only by drawing this primitive
    // itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace zkq::vormish
