/*
 * Shows the progress and failure of a Bluetooth scan in one TestScene and reports the operator's
 * choice through operatorAction. show() lays out the buttons for a view and records it in m_view;
 * the click handlers then emit only if that view offers their button. Nothing here starts a scan:
 * Retry just emits OperatorChoosesToRescan.
 */
#include "HardwareTests/src/gui/BluetoothScanTestGuiFrontend.h"

#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QDebug>

namespace zkq::vormish {

BluetoothScanTestGuiFrontend::BluetoothScanTestGuiFrontend(VormishGuiTestDecorator* host)
    : BluetoothScanTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
    , m_retry(new TestActionButton(m_scene, QStringLiteral("Retry"), host,
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space)))
{
    connect(m_scene, &TestScene::failClicked, this, &BluetoothScanTestGuiFrontend::onFailClicked);
    connect(m_scene, &TestScene::skipClicked, this, &BluetoothScanTestGuiFrontend::onSkipClicked);
    // Retry is an extra button outside the setButtons() flags, so show() has to hide or show it by
    // hand in each visible view.
    m_scene->addActionButton(m_retry);
    connect(m_retry, &TestActionButton::clicked, this, &BluetoothScanTestGuiFrontend::onRetryClicked);
}

BluetoothScanTestGuiFrontend::~BluetoothScanTestGuiFrontend()
{
    delete m_scene;
}

void BluetoothScanTestGuiFrontend::show(OperatorView view)
{
    qDebug() << "View requested" << view;
    switch (view) {
    case Hidden:
        m_scene->hide();
        // This case returns early so that a hidden scene is not handed to the host, which is why
        // m_view has to be set here too.
        m_view = view;
        return;
    case ScanningForDevices:
        m_scene->setImage(TestIcons::Bluetooth);
        m_scene->setInstructions(tr("Scanning for Bluetooth devices..."));
        m_scene->setButtons(TestScene::SkipButton);
        m_retry->hide();
        break;
    // No image is set here, so the picture from an earlier ScanningForDevices stays.
    case ScanFailed:
        m_scene->setInstructions(tr("Bluetooth does not appear to be functional"));
        m_scene->setButtons(TestScene::FailButton | TestScene::SkipButton);
        m_retry->show();
        break;
    }
    m_host->showScene(m_scene);
    m_scene->show();
    m_view = view;
}

void BluetoothScanTestGuiFrontend::onAbort()
{
    m_scene->hide();
}

void BluetoothScanTestGuiFrontend::onSkipClicked()
{
    // Skip is valid in both visible views, unlike Fail and Retry, which need ScanFailed.
    if (m_view == ScanningForDevices || m_view == ScanFailed)
        emit operatorAction(OperatorSkipsTest);
    else
        qWarning() << "Skip clicked during an invalid view " << m_view;
}

void BluetoothScanTestGuiFrontend::onFailClicked()
{
    if (m_view == ScanFailed)
        emit operatorAction(OperatorChoosesToFail);
    else
        qWarning() << "Fail clicked during an invalid view " << m_view;
}

void BluetoothScanTestGuiFrontend::onRetryClicked()
{
    if (m_view == ScanFailed)
        emit operatorAction(OperatorChoosesToRescan);
    else
        qWarning() << "Retry clicked during an invalid view " << m_view;
}

} // namespace zkq::vormish
