/*
 * Shows one scene while Wi-Fi networks are being scanned and reports a skip through
 * operatorAction. show() records the view in m_view, and onSkipClicked() reads it to drop clicks
 * that come while no scan is on screen.
 */
#include "HardwareTests/src/gui/WifiPassiveTestGuiFrontend.h"

#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QDebug>

namespace zkq::vormish {

WifiPassiveTestGuiFrontend::WifiPassiveTestGuiFrontend(VormishGuiTestDecorator* host)
    : WifiPassiveTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
{
    m_scene->setImage(TestIcons::Wifi);
    connect(m_scene, &TestScene::skipClicked, this, &WifiPassiveTestGuiFrontend::onSkipClicked);
}

WifiPassiveTestGuiFrontend::~WifiPassiveTestGuiFrontend()
{
    delete m_scene;
}

void WifiPassiveTestGuiFrontend::show(OperatorView view)
{
    qDebug() << "View requested" << view;
    // Whatever is not Hidden gets the scanning text and the Skip button, so a further view would
    // need a branch of its own.
    if (view == Hidden) {
        m_scene->hide();
    } else {
        m_scene->setInstructions(tr("Scanning for nearby Wi-Fi networks"));
        m_scene->setButtons(TestScene::SkipButton);
        m_host->showScene(m_scene);
        m_scene->show();
    }
    m_view = view;
}

void WifiPassiveTestGuiFrontend::onAbort()
{
    m_scene->hide();
}

void WifiPassiveTestGuiFrontend::onSkipClicked()
{
    if (m_view == ScanningNetworks)
        emit operatorAction(OperatorSkipsTest);
    else
        qWarning() << "Skip clicked in an invalid view" << m_view;
}

} // namespace zkq::vormish
