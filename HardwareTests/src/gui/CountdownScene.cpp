/*
 * Holds the scene and countdown label of a timed test and puts them on screen through the host.
 * showRunning() fills the scene and displays it, while setTimeRemaining() changes only the label
 * text, so it can be called before or during display.
 */
#include "HardwareTests/src/gui/CountdownScene.h"

#include "HardwareTests/src/gui/CountdownTime.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QLabel>

namespace zkq::vormish {

CountdownScene::CountdownScene(VormishGuiTestDecorator* host)
    : m_host(host)
    , m_scene(new TestScene(host))
    , m_timeLabel(new QLabel())
{
}

CountdownScene::~CountdownScene()
{
    // Until first shown the label has no parent to delete it.
    if (!m_timeLabel->parent())
        delete m_timeLabel;
    delete m_scene;
}

void CountdownScene::showRunning(const QString& image, const QString& instructions)
{
    m_scene->setImage(image);
    m_scene->setInstructions(instructions);
    // The label joins the scene on the first call only; later calls find its parent set and reuse
    // it.
    if (!m_timeLabel->parent())
        m_scene->addSceneWidget(m_timeLabel);
    m_scene->setButtons(TestScene::SkipButton);
    m_host->showScene(m_scene);
    m_scene->show();
}

void CountdownScene::hide()
{
    m_scene->hide();
}

void CountdownScene::setTimeRemaining(int seconds)
{
    m_timeLabel->setText(timeText(seconds));
}

QString CountdownScene::timeText(int seconds)
{
    return tr("Time Remaining: %1").arg(countdownTime(seconds));
}

} // namespace zkq::vormish
