/*
 * Maps view requests onto a TestScene placed in the host and turns its Skip click into an
 * operatorAction. The last requested view is kept in m_view, and the click handler consults it
 * before emitting.
 */
#include "HardwareTests/src/gui/BatteryHealthTestGuiFrontend.h"

#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QDebug>

namespace zkq::vormish {

BatteryHealthTestGuiFrontend::BatteryHealthTestGuiFrontend(VormishGuiTestDecorator* host)
    : BatteryHealthTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
{
    // The picture is set once, since the only visible view uses it.
    m_scene->setImage(TestIcons::BatteryHealth);
    connect(m_scene, &TestScene::skipClicked, this, &BatteryHealthTestGuiFrontend::onSkipClicked);
}

BatteryHealthTestGuiFrontend::~BatteryHealthTestGuiFrontend()
{
    delete m_scene;
}

void BatteryHealthTestGuiFrontend::show(OperatorView view)
{
    qDebug() << "View requested" << view;
    switch (view) {
    case Hidden:
        m_scene->hide();
        break;
    case GatheringInfo:
        m_scene->setInstructions(tr("Gathering updated battery info"));
        m_scene->setButtons(TestScene::SkipButton);
        m_host->showScene(m_scene);
        m_scene->show();
        break;
    }
    // Set for Hidden as well, so a Skip click that arrives after hiding is logged instead of
    // emitted as OperatorSkipsTest.
    m_view = view;
}

void BatteryHealthTestGuiFrontend::onAbort()
{
    m_scene->hide();
}

void BatteryHealthTestGuiFrontend::onSkipClicked()
{
    if (m_view == GatheringInfo)
        emit operatorAction(OperatorSkipsTest);
    else
        qWarning() << "Skip clicked during an invalid view" << m_view;
}

} // namespace zkq::vormish
