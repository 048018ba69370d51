#include "HardwareTests/src/gui/MemoryStressTestGuiFrontend.h"

#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/gui/CountdownTime.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QLabel>

namespace zkq::vormish {

MemoryStressTestGuiFrontend::MemoryStressTestGuiFrontend(VormishGuiTestDecorator* host)
    : MemoryStressTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
    , m_timeLabel(new QLabel())
{
    connect(m_scene, &TestScene::skipClicked, this, &MemoryStressTestGuiFrontend::onSkipClicked);
}

MemoryStressTestGuiFrontend::~MemoryStressTestGuiFrontend()
{
    // Until first shown the label has no parent to delete it.
    if (!m_timeLabel->parent())
        delete m_timeLabel;
    delete m_scene;
}

void MemoryStressTestGuiFrontend::show(OperatorView view)
{
    qCDebug(lcMemoryStress) << "View requested" << view;
    switch (view) {
    case Hidden:
        m_scene->hide();
        break;
    case TestRunning:
        m_scene->setImage(TestIcons::Memory);
        m_scene->setInstructions(tr("Standby while the system memory is put under stress..."));
        if (!m_timeLabel->parent())
            m_scene->addSceneWidget(m_timeLabel);
        m_scene->setButtons(TestScene::SkipButton);
        m_host->showScene(m_scene);
        m_scene->show();
        break;
    }
    m_view = view;
}

void MemoryStressTestGuiFrontend::onAbort()
{
    m_scene->hide();
}

void MemoryStressTestGuiFrontend::onSkipClicked()
{
    if (m_view == TestRunning)
        emit operatorAction(OperatorSkipsTest);
    else
        qCWarning(lcMemoryStress) << "Skip clicked during an invalid view " << m_view;
}

void MemoryStressTestGuiFrontend::onProgressUpdate(int timeRemaining)
{
    m_timeLabel->setText(timeText(timeRemaining));
}

QString MemoryStressTestGuiFrontend::timeText(int seconds)
{
    return tr("Time Remaining: %1").arg(countdownTime(seconds));
}

} // namespace zkq::vormish
