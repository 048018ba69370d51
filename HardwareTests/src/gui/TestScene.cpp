/*
 * Lays out a page from top to bottom: instructions, a container for the picture and the test's
 * widgets, the action row and the Skip row. Callers fill it through setImage(), addSceneWidget()
 * and addActionButton(), then use setButtons() to choose which of Pass, Fail and Skip show. Clicks
 * on those three leave as the scene's own signals. The instruction label is sized by hand, so each
 * new text and each resize goes through fitInstructions().
 */
#include "HardwareTests/src/gui/TestScene.h"

#include "HardwareTests/src/gui/TestActionButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zkq::vormish {

namespace {

// Installs the layout on its owner with zero spacing and margins in place of the style's defaults.
template <class Layout>
Layout* bareLayout(QWidget* owner)
{
    auto* layout = new Layout(owner);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QFrame* namedFrame(const char* name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    return frame;
}

} // namespace

TestScene::TestScene(VormishGuiTestDecorator* decorator)
    : QWidget(nullptr)
    , m_decorator(decorator)
{
    setObjectName(QStringLiteral("testScene"));
    auto* mainLayout = bareLayout<QVBoxLayout>(this);

    m_instructions = new QLabel(this);
    m_instructions->setObjectName(QStringLiteral("testInstructions"));
    m_instructions->setAlignment(Qt::AlignHCenter);
    m_instructions->setWordWrap(true);
    m_instructions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    mainLayout->addWidget(m_instructions, 0, Qt::AlignHCenter);

    m_container = namedFrame("sceneContainer", this);
    m_container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_sceneLayout = bareLayout<QVBoxLayout>(m_container);
    mainLayout->addWidget(m_container, 1, Qt::AlignHCenter);

    m_actionRow = namedFrame("actionButtonRow", this);
    m_actionLayout = bareLayout<QHBoxLayout>(m_actionRow);
    mainLayout->addWidget(m_actionRow, 0, Qt::AlignHCenter);

    m_skipRow = namedFrame("skipButtonRow", this);
    m_skipLayout = bareLayout<QHBoxLayout>(m_skipRow);
    mainLayout->addWidget(m_skipRow, 0, Qt::AlignHCenter);

    // The letter after "&" in the translated text makes the shortcut, here Ctrl+Shift+F and below
    // Ctrl+Shift+P, so a translation can move the key. Fail is added first and so stands before
    // Pass.
    m_fail = new TestActionButton(m_actionRow, tr("&Fail"), decorator);
    m_fail->setObjectName(QStringLiteral("failTest"));
    m_actionLayout->addWidget(m_fail, 0, Qt::AlignTop);
    m_pass = new TestActionButton(m_actionRow, tr("&Pass"), decorator);
    m_pass->setObjectName(QStringLiteral("passTest"));
    m_actionLayout->addWidget(m_pass, 0, Qt::AlignTop);
    // The text has no "&", so the key is given directly.
    m_skip
        = new TestActionButton(m_skipRow, tr("Skip"), decorator, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    m_skip->setObjectName(QStringLiteral("skipTest"));
    m_skipLayout->addWidget(m_skip, 0, Qt::AlignHCenter);

    connect(m_pass, &TestActionButton::clicked, this, &TestScene::passClicked);
    connect(m_fail, &TestActionButton::clicked, this, &TestScene::failClicked);
    connect(m_skip, &TestActionButton::clicked, this, &TestScene::skipClicked);
    // An explicit hide keeps the page from appearing along with a parent it is put into; it needs
    // a show() of its own.
    hide();
}

void TestScene::setInstructions(const QString& text)
{
    m_instructions->setText(text);
    fitInstructions();
}

void TestScene::setImage(const QString& path)
{
    // The first call makes the picture widget; later calls load into it, so its place and
    // visibility stay.
    if (!m_image) {
        m_image = new QSvgWidget(path, m_container);
        m_image->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Index 0 keeps the picture above widgets that were added earlier.
        m_sceneLayout->insertWidget(0, m_image);
    } else {
        m_image->load(path);
    }
    // Follows both branches, so a newly loaded picture is also scaled without distortion.
    m_image->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
}

void TestScene::setImageVisible(bool visible)
{
    if (m_image)
        m_image->setVisible(visible);
}

void TestScene::addSceneWidget(QWidget* widget)
{
    m_sceneLayout->addWidget(widget);
}

void TestScene::addActionButton(QWidget* button)
{
    m_actionLayout->addWidget(button, 0, Qt::AlignTop);
    // The minimum only grows, to the tallest button added. The row keeps that height while its
    // buttons are hidden, so the parts around it do not jump.
    m_actionRow->setMinimumHeight(std::max(m_actionRow->minimumHeight(), button->sizeHint().height()));
}

// A set bit shows its button and a clear bit hides it: FailButton | SkipButton is 6, which hides
// Pass. Buttons from addActionButton() are not touched.
void TestScene::setButtons(int buttons)
{
    m_pass->setVisible(buttons & PassButton);
    m_fail->setVisible(buttons & FailButton);
    m_skip->setVisible(buttons & SkipButton);
}

QList<TestActionButton*> TestScene::visibleActionButtons() const
{
    QList<TestActionButton*> buttons;
    // isVisibleTo() asks whether the button would show once the scene does, so the answer holds
    // while the scene itself is hidden. Skip sits in its own row and is therefore added apart,
    // ahead of the others.
    if (m_skip->isVisibleTo(const_cast<TestScene*>(this)))
        buttons.append(m_skip);
    for (int i = 0; i < m_actionLayout->count(); ++i) {
        // The row accepts any widget; those that are not a TestActionButton are passed over.
        auto* button = qobject_cast<TestActionButton*>(m_actionLayout->itemAt(i)->widget());
        if (button && button->isVisibleTo(const_cast<TestScene*>(this)))
            buttons.append(button);
    }
    return buttons;
}

void TestScene::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void TestScene::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitInstructions();
}

void TestScene::fitInstructions()
{
    // Six tenths of the scene, but at least 400: a width of 1000 gives 600, while 500 would give
    // 300 and is raised to 400.
    const int width = std::max(int(0.6 * this->width()), MinimumInstructionsWidth);
    m_instructions->setFixedWidth(width);
    const QFontMetrics metrics(m_instructions->font());
    const QString text = m_instructions->text();
    const int lineHeight = metrics.boundingRect(text).height();
    const int wrappedHeight = metrics.boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, text).height();
    // The wrapped height is cut to whole lines and doubled: with lines of 16, a height of 48 is 3
    // lines and gives 96. An empty text measures zero and takes the fixed height, which also
    // avoids dividing by zero.
    const int height
        = lineHeight == 0 || wrappedHeight == 0 ? EmptyInstructionsHeight : wrappedHeight / lineHeight * lineHeight * 2;
    m_instructions->setFixedHeight(height);
    m_sceneLayout->update();
}

} // namespace zkq::vormish
