/*
 * Stacks a push button made by the host under a label that names its shortcut, and passes the
 * button's clicks on. The constructor settles the shortcut, from the given key sequence or else
 * from the letter after "&" in the text, and setText() keeps it. When the decorator is null or
 * gives no button the widget stays empty, and shortcut() and setText() allow for that.
 */
#include "HardwareTests/src/gui/TestActionButton.h"

#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

namespace zkq::vormish {

TestActionButton::TestActionButton(QWidget* parent, const QString& text, VormishGuiTestDecorator* decorator,
                                   const QKeySequence& keySequence)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = decorator ? decorator->createPushButton(text, QString(), nullptr) : nullptr;
    if (!m_button)
        return;
    connect(m_button, &QPushButton::clicked, this, &TestActionButton::clicked);

    QString shortcutText;
    const qsizetype mnemonic = text.indexOf(QLatin1Char('&'));
    // The letter after the "&" makes the key: "&Fail" gives Ctrl+Shift+F. An "&" at the very end
    // has no letter and sets none.
    if (mnemonic >= 0 && mnemonic + 1 < text.size()) {
        const QKeySequence sequence(QStringLiteral("Ctrl+Shift+%1").arg(text.at(mnemonic + 1).toUpper()),
                                    QKeySequence::NativeText);
        m_button->setShortcut(sequence);
        shortcutText = sequence.toString(QKeySequence::PortableText);
    }
    // Comes second so that a given sequence replaces the letter's, on the button and in the label
    // alike.
    if (!keySequence.isEmpty()) {
        m_button->setShortcut(keySequence);
        shortcutText = keySequence.toString(QKeySequence::PortableText);
    }
    if (!shortcutText.isEmpty()) {
        m_shortcutLabel = new QLabel(shortcutText, this);
        m_shortcutLabel->setObjectName(QStringLiteral("testShortcutLabel"));
        layout->addWidget(m_shortcutLabel, 0, Qt::AlignHCenter);
    }
    layout->addWidget(m_button);
}

QKeySequence TestActionButton::shortcut() const
{
    return m_button ? m_button->shortcut() : QKeySequence();
}

void TestActionButton::setText(const QString& text)
{
    if (!m_button)
        return;
    // A button makes its own Alt shortcut from a new text's "&"; ours stays.
    const QKeySequence kept = m_button->shortcut();
    m_button->setText(text);
    m_button->setShortcut(kept);
}

void TestActionButton::paintEvent(QPaintEvent*)
{
    // A QWidget subclass does not draw its style sheet background by itself; drawing PE_Widget
    // does that.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace zkq::vormish
