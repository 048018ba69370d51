#include "HardwareTests/src/gui/BatteryDischargeTestGuiFrontend.h"

#include "HardwareTests/src/gui/CountdownTime.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QDebug>
#include <QLabel>

namespace zkq::vormish {

using BatteryDischargeView = BatteryDischargeTestFrontend::OperatorView;

BatteryDischargeTestGuiFrontend::BatteryDischargeTestGuiFrontend(VormishGuiTestDecorator* host)
    : BatteryDischargeTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
    , m_continue(new TestActionButton(m_scene, QStringLiteral("Continue"), host,
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space)))
    , m_progress(new QLabel(QStringLiteral("Time Remaining:"), m_scene))
{
    m_scene->setImage(TestIcons::BatteryDischarge);
    m_scene->addActionButton(m_continue);
    m_progress->setAlignment(Qt::AlignCenter);
    m_scene->addSceneWidget(m_progress);
    connect(m_continue, &TestActionButton::clicked, this, &BatteryDischargeTestGuiFrontend::onContinueClicked);
    connect(m_scene, &TestScene::failClicked, this, &BatteryDischargeTestGuiFrontend::onFailClicked);
    connect(m_scene, &TestScene::skipClicked, this, &BatteryDischargeTestGuiFrontend::onSkipClicked);
}

BatteryDischargeTestGuiFrontend::~BatteryDischargeTestGuiFrontend()
{
    delete m_scene;
}

void BatteryDischargeTestGuiFrontend::show(OperatorView view)
{
    qDebug() << "View requested" << view;
    if (view == BatteryDischargeView::Hidden) {
        m_scene->hide();
        m_view = view;
        return;
    }
    struct Layout {
        QString instructions;
        int buttons;
        bool continueShown;
        bool progressShown;
    };
    constexpr int skip = TestScene::SkipButton;
    constexpr int failSkip = TestScene::FailButton | TestScene::SkipButton;
    Layout layout;
    switch (view) {
    case BatteryDischargeView::RequestAttachPower:
        layout = { tr("Your device isn't sufficiently charged and will need to be partially\n"
                      "charged before the test can begin. If the device is not already\n"
                      "connected to a power source, please connect it now."),
                   failSkip, true, false };
        break;
    case BatteryDischargeView::Charging:
        layout = { tr("Your device is now charging. Please ensure that your device stays\n"
                      "plugged in at this time. Once the device has met the minimum charge\n"
                      "capacity, the test will commence."),
                   skip, false, true };
        break;
    case BatteryDischargeView::RequestContinuedCharge:
        layout = { tr("The battery still is not sufficiently charged and does not meet the\n"
                      "requirements for the test. Press 'Continue' to continue charging"),
                   failSkip, true, false };
        break;
    case BatteryDischargeView::RequestRemovePower:
        layout = { tr("Before the battery test can begin, the device needs to be disconnected\n"
                      "from its power source. Please disconnect the device now."),
                   skip, true, false };
        break;
    case BatteryDischargeView::Dishcharging:
        layout = { tr("Discharging...\n\nPlease ensure the device remains disconnected from\n"
                      "a power source for the duration of the test."),
                   skip, false, true };
        break;
    default:
        layout = { tr("Gathering updated battery info. This may take several minutes."), skip, false, false };
        break;
    }
    m_scene->setInstructions(layout.instructions);
    m_scene->setButtons(layout.buttons);
    m_continue->setVisible(layout.continueShown);
    m_progress->setVisible(layout.progressShown);
    m_host->showScene(m_scene);
    m_scene->show();
    m_view = view;
}

void BatteryDischargeTestGuiFrontend::onAbort()
{
    m_scene->hide();
}

void BatteryDischargeTestGuiFrontend::onProgressUpdate(int timeRemaining, int chargeRemaining)
{
    m_progress->setText(
        tr("Time Remaining: %1\nBattery Charge Remaining: %2%").arg(countdownTime(timeRemaining)).arg(chargeRemaining));
}

void BatteryDischargeTestGuiFrontend::onContinueClicked()
{
    switch (m_view) {
    case BatteryDischargeView::RequestAttachPower:
        emit operatorAction(OperatorAttachesPower);
        return;
    case BatteryDischargeView::RequestContinuedCharge:
        emit operatorAction(OperatorConfirmsContinuedCharge);
        return;
    case BatteryDischargeView::RequestRemovePower:
        emit operatorAction(OperatorRemovesPower);
        return;
    default:
        qWarning() << "Continue clicked during an invalid view" << m_view;
    }
}

void BatteryDischargeTestGuiFrontend::onFailClicked()
{
    if (m_view == BatteryDischargeView::RequestAttachPower || m_view == BatteryDischargeView::RequestContinuedCharge)
        emit operatorAction(OperatorChoosesToFail);
    else
        qWarning() << "Fail clicked during an invalid view" << m_view;
}

void BatteryDischargeTestGuiFrontend::onSkipClicked()
{
    if (m_view != BatteryDischargeView::Hidden)
        emit operatorAction(OperatorSkipsTest);
    else
        qWarning() << "Skip clicked during an invalid view" << m_view;
}

} // namespace zkq::vormish
