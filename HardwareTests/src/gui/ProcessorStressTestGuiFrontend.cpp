/*
 * Connects the processor stress test to a countdown screen. View requests and the remaining time
 * go to the screen, and a Skip click comes back as an operator action.
 */
#include "HardwareTests/src/gui/ProcessorStressTestGuiFrontend.h"

#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"

namespace zkq::vormish {

ProcessorStressTestGuiFrontend::ProcessorStressTestGuiFrontend(VormishGuiTestDecorator* host)
    : ProcessorStressTestFrontend(nullptr)
    , m_screen(host)
{
    // The scene belongs to m_screen, so the screen has to be constructed before this connection is
    // made.
    connect(m_screen.scene(), &TestScene::skipClicked, this, &ProcessorStressTestGuiFrontend::onSkipClicked);
}

ProcessorStressTestGuiFrontend::~ProcessorStressTestGuiFrontend() = default;

void ProcessorStressTestGuiFrontend::show(OperatorView view)
{
    qCDebug(lcProcessorStress) << "View requested" << view;
    switch (view) {
    case Hidden:
        m_screen.hide();
        break;
    case TestRunning:
        m_screen.showRunning(TestIcons::Processor, tr("Standby while the CPU is put under stress..."));
        break;
    }
    // Kept because onSkipClicked() uses it to tell whether a click is valid.
    m_view = view;
}

void ProcessorStressTestGuiFrontend::onAbort()
{
    m_screen.hide();
}

void ProcessorStressTestGuiFrontend::onSkipClicked()
{
    // Skip counts only while the running view is set; in the Hidden view it is logged and not sent
    // to the test.
    if (m_view == TestRunning)
        emit operatorAction(OperatorSkipsTest);
    else
        qCWarning(lcProcessorStress) << "Skip clicked during an invalid view " << m_view;
}

void ProcessorStressTestGuiFrontend::onProgressUpdate(int timeRemaining)
{
    m_screen.setTimeRemaining(timeRemaining);
}

} // namespace zkq::vormish
