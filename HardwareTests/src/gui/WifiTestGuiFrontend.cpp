/*
 * Tells the operator which stage of the Wi-Fi connection test is running and offers Skip
 * throughout. show() picks the text for the view, brings up the scene and records the view in
 * m_view; onSkipClicked() passes a click on only while that view is not Hidden.
 */
#include "HardwareTests/src/gui/WifiTestGuiFrontend.h"

#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QDebug>

namespace zkq::vormish {

WifiTestGuiFrontend::WifiTestGuiFrontend(VormishGuiTestDecorator* host)
    : WifiTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
{
    m_scene->setImage(TestIcons::Wifi);
    connect(m_scene, &TestScene::skipClicked, this, &WifiTestGuiFrontend::onSkipClicked);
}

WifiTestGuiFrontend::~WifiTestGuiFrontend()
{
    delete m_scene;
}

void WifiTestGuiFrontend::show(OperatorView view)
{
    qDebug() << "View requested" << view;
    // Handled before the switch, whose default would otherwise take Hidden for the disconnecting
    // stage and show its text.
    if (view == Hidden) {
        m_scene->hide();
        m_view = view;
        return;
    }
    switch (view) {
    case TryingConnection:
        m_scene->setInstructions(tr("Attempting to connect to WiFi network"));
        break;
    case TryingPingTest:
        m_scene->setInstructions(tr("Attempting to ping target IP"));
        break;
    // A view added later lands here too until it gets its own case.
    default:
        m_scene->setInstructions(tr("Disconnecting from test network"));
        break;
    }
    m_scene->setButtons(TestScene::SkipButton);
    m_host->showScene(m_scene);
    m_scene->show();
    m_view = view;
}

void WifiTestGuiFrontend::onAbort()
{
    m_scene->hide();
}

void WifiTestGuiFrontend::onSkipClicked()
{
    if (m_view != Hidden)
        emit operatorAction(OperatorSkipsTest);
    else
        qWarning() << "Skip clicked during an invalid view" << m_view;
}

} // namespace zkq::vormish
