/*
 * Displays the Ethernet ping test in a TestScene and reports a Skip click through operatorAction.
 * show() both drives the scene and records the view that onSkipClicked() checks. The ping itself
 * is not sent from here.
 */
#include "HardwareTests/src/gui/EthernetTestGuiFrontend.h"

#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

namespace zkq::vormish {

EthernetTestGuiFrontend::EthernetTestGuiFrontend(VormishGuiTestDecorator* host)
    : EthernetTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
{
    connect(m_scene, &TestScene::skipClicked, this, &EthernetTestGuiFrontend::onSkipClicked);
}

EthernetTestGuiFrontend::~EthernetTestGuiFrontend()
{
    delete m_scene;
}

void EthernetTestGuiFrontend::show(OperatorView view)
{
    qCDebug(lcEthernet) << "View requested" << view;
    switch (view) {
    case Hidden:
        m_scene->hide();
        break;
    case TestRunning:
        m_scene->setImage(TestIcons::Ethernet);
        m_scene->setInstructions(tr("Standby while we send a PING test using the connected ethernet port..."));
        m_scene->setButtons(TestScene::SkipButton);
        // The host is given the scene before it is made visible; neither call is made for Hidden.
        m_host->showScene(m_scene);
        m_scene->show();
        break;
    }
    m_view = view;
}

void EthernetTestGuiFrontend::onAbort()
{
    m_scene->hide();
}

// A click outside TestRunning is only logged, so a request for Hidden also ends the acceptance of
// Skip.
void EthernetTestGuiFrontend::onSkipClicked()
{
    if (m_view == TestRunning)
        emit operatorAction(OperatorSkipsTest);
    else
        qCWarning(lcEthernet) << "Skip clicked during an invalid view " << m_view;
}

} // namespace zkq::vormish
