/*
 * Builds the scene of the mouse test and links it to the test logic. Releases and wheel turns
 * reaching the scene go through the event filter to the mouse picture, while the two targets
 * change their own icons when pressed. None of this decides the result: only the scene's Pass,
 * Fail and Skip clicks are sent on, as operatorAction. Each new prompt puts targets and picture
 * back to unused.
 */
#include "HardwareTests/src/gui/MouseTestGuiFrontend.h"

#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/gui/MouseEventFilter.h"
#include "HardwareTests/src/gui/MouseWidget.h"
#include "HardwareTests/src/gui/TargetButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zkq::vormish {

namespace {

constexpr int TargetGap = 300;
const QSize TargetSize(74, 74);
const QSize MouseSize(155, 220);

} // namespace

MouseTestGuiFrontend::MouseTestGuiFrontend(VormishGuiTestDecorator* host)
    : MouseTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
    , m_activeIcon(QString::fromLatin1(TestIcons::TargetActive))
    , m_inactiveIcon(QString::fromLatin1(TestIcons::TargetInactive))
{
    auto* container = new QWidget(m_scene);
    container->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    m_targetOne = new TargetButton(container);
    m_targetTwo = new TargetButton(container);
    // Both targets get the same treatment, and an icon once switched stays so until the next
    // TestPrompt.
    for (TargetButton* target : { m_targetOne, m_targetTwo }) {
        target->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        target->setIcon(m_inactiveIcon);
        target->setIconSize(TargetSize);
        // Reacts to the press, not the completed click. With the target as context object, the
        // connection ends when the button is destroyed.
        connect(target, &QPushButton::pressed, target, [this, target] {
            target->setIcon(m_activeIcon);
        });
    }
    auto* targets = new QHBoxLayout;
    targets->addWidget(m_targetOne);
    targets->addStretch();
    // The fixed 300 pixels keep the targets at least that far apart; the stretches on both sides
    // take up extra width.
    targets->addSpacing(TargetGap);
    targets->addStretch();
    targets->addWidget(m_targetTwo);
    m_mouse = new MouseWidget(m_scene);
    m_mouse->setMinimumSize(MouseSize);
    auto* mouseRow = new QHBoxLayout;
    mouseRow->addStretch();
    mouseRow->addWidget(m_mouse);
    mouseRow->addStretch();
    layout->addStretch();
    layout->addLayout(targets);
    layout->addStretch();
    layout->addLayout(mouseRow);
    layout->addStretch();

    // Parented to the scene and later installed on it, so it also sees mouse and wheel events that
    // child widgets ignore and Qt passes up to their parent.
    m_filter = new MouseEventFilter(m_scene);
    connect(m_filter, &MouseEventFilter::mouseEvent, m_mouse, &MouseWidget::onMouseEvent);
    connect(m_filter, &MouseEventFilter::wheelEvent, m_mouse, &MouseWidget::onWheelEvent);
    m_scene->addSceneWidget(container);
    connect(m_scene, &TestScene::skipClicked, this, [this] {
        emit operatorAction(TestEvent::Skip);
    });
    connect(m_scene, &TestScene::passClicked, this, [this] {
        emit operatorAction(TestEvent::Pass);
    });
    connect(m_scene, &TestScene::failClicked, this, [this] {
        emit operatorAction(TestEvent::Fail);
    });
}

// The scene was constructed with the host, not with this object, so it is deleted here explicitly;
// the filter goes with it as its child.
MouseTestGuiFrontend::~MouseTestGuiFrontend()
{
    delete m_scene;
}

void MouseTestGuiFrontend::show(OperatorView view)
{
    qCDebug(lcMouse) << "View requested" << view;
    switch (view) {
    case OperatorView::Hidden:
        m_scene->hide();
        m_view = view;
        // Leaves before the code below the switch, which would bring the scene up again.
        return;
    case OperatorView::TestPrompt:
        m_scene->setInstructions(tr("Interact with each button on the mouse and click the two red targets"));
        m_scene->setButtons(TestScene::PassButton | TestScene::FailButton | TestScene::SkipButton);
        // Installed once: a filter installed again moves to the front, it is not doubled.
        m_scene->installEventFilter(m_filter);
        m_targetOne->setIcon(m_inactiveIcon);
        m_targetTwo->setIcon(m_inactiveIcon);
        m_mouse->resetButtons();
        break;
    }
    m_host->showScene(m_scene);
    m_scene->show();
    m_view = view;
}

void MouseTestGuiFrontend::onAbort()
{
    m_scene->hide();
}

} // namespace zkq::vormish
