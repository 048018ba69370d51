/*
 * Translates display test views into scene text and buttons, and button clicks into operatorAction
 * events. show() records the current view in m_view, and every click handler checks it, so a click
 * that does not belong to that view is logged and not passed on. The colour card's completion does
 * not pass through here; the engines listen to the overlay themselves.
 */
#include "HardwareTests/src/gui/DisplayTestFrontend.h"

#include "HardwareTests/src/gui/GuiTestLogging.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

namespace zkq::vormish {

DisplayTestFrontend::DisplayTestFrontend(VormishGuiTestDecorator* host, const QString& iconPath)
    : QObject(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
{
    // No view in show() changes the picture, so it is set once here.
    m_scene->setImage(iconPath);
    connect(m_scene, &TestScene::passClicked, this, &DisplayTestFrontend::onPassClicked);
    connect(m_scene, &TestScene::failClicked, this, &DisplayTestFrontend::onFailClicked);
    connect(m_scene, &TestScene::skipClicked, this, &DisplayTestFrontend::onSkipClicked);
    m_start = new TestActionButton(m_scene, tr("Start"), host, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    m_scene->addActionButton(m_start);
    connect(m_start, &TestActionButton::clicked, this, &DisplayTestFrontend::onStartClicked);
}

DisplayTestFrontend::~DisplayTestFrontend()
{
    delete m_scene;
}

// Start is not part of the setButtons() flags, so each visible view shows or hides it itself; a
// new view has to do the same, or it inherits the state left by the previous one.
void DisplayTestFrontend::show(OperatorView view)
{
    qCDebug(lcDisplayFrontend) << "View requested" << view;
    switch (view) {
    case Hidden:
        m_scene->hide();
        break;
    case RequestOperatorAttention:
        m_scene->setInstructions(tr("Press 'Start' when you are ready to begin the display test."));
        m_scene->setButtons(TestScene::SkipButton);
        m_start->show();
        break;
    case RequestAttachDisplay:
        m_scene->setInstructions(tr("Please attach an external display. If you have already attached one please "
                                    "try reattaching it."));
        m_scene->setButtons(TestScene::FailButton | TestScene::SkipButton);
        m_start->hide();
        break;
    case OverlayActive:
        m_scene->setInstructions(
            tr("Press the mouse buttons to navigate different color patterns. Check for any defects."));
        m_scene->setButtons(TestScene::FailButton);
        m_start->hide();
        break;
    // The question asks for defects, so a screen without any is answered with Pass and a flawed
    // one with Fail.
    case ConfirmResult:
        m_scene->setInstructions(
            tr("Are there visual defects such as spots, lines, or distortions visible on the screen?"));
        m_scene->setButtons(TestScene::PassButton | TestScene::FailButton);
        m_start->hide();
        break;
    }
    // Hidden must not get this far, or the scene just hidden would be shown again.
    if (view != Hidden) {
        m_host->showScene(m_scene);
        m_scene->show();
    }
    m_view = view;
}

// Unlike show(Hidden), this leaves m_view as it was, so view() still reports the last requested
// view after an abort.
void DisplayTestFrontend::onAbort()
{
    m_scene->hide();
}

void DisplayTestFrontend::onStartClicked()
{
    if (m_view == RequestOperatorAttention)
        emit operatorAction(OperatorConfirmsAttention);
    else
        qCWarning(lcDisplayFrontend) << "Start clicked during an invalid view" << m_view;
}

void DisplayTestFrontend::onSkipClicked()
{
    // Skip belongs to the two views that come before the colour card.
    if (m_view == RequestOperatorAttention || m_view == RequestAttachDisplay)
        emit operatorAction(OperatorSkipsTest);
    else
        qCWarning(lcDisplayFrontend) << "Skip clicked during an invalid view" << m_view;
}

void DisplayTestFrontend::onPassClicked()
{
    if (m_view == ConfirmResult)
        emit operatorAction(OperatorChoosesToPass);
    else
        qCWarning(lcDisplayFrontend) << "Pass clicked during an invalid view" << m_view;
}

void DisplayTestFrontend::onFailClicked()
{
    if (m_view == RequestAttachDisplay || m_view == OverlayActive || m_view == ConfirmResult)
        emit operatorAction(OperatorChoosesToFail);
    else
        qCWarning(lcDisplayFrontend) << "Fail clicked during an invalid view" << m_view;
}

} // namespace zkq::vormish
