/*
 * Shows a running screen with the remaining time while memory is put under stress, and passes the
 * operator's skip on as a signal. show() records the view that onSkipClicked() checks, and
 * onProgressUpdate() only forwards the time to the screen.
 */
#include "HardwareTests/src/gui/MemoryStressTestGuiFrontend.h"

#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"

namespace zkq::vormish {

MemoryStressTestGuiFrontend::MemoryStressTestGuiFrontend(VormishGuiTestDecorator* host)
    : MemoryStressTestFrontend(nullptr)
    , m_screen(host)
{
    connect(m_screen.scene(), &TestScene::skipClicked, this, &MemoryStressTestGuiFrontend::onSkipClicked);
}

MemoryStressTestGuiFrontend::~MemoryStressTestGuiFrontend() = default;

void MemoryStressTestGuiFrontend::show(OperatorView view)
{
    qCDebug(lcMemoryStress) << "View requested" << view;
    switch (view) {
    case Hidden:
        m_screen.hide();
        break;
    case TestRunning:
        m_screen.showRunning(TestIcons::Memory, tr("Standby while the system memory is put under stress..."));
        break;
    }
    m_view = view;
}

void MemoryStressTestGuiFrontend::onAbort()
{
    // m_view stays as it was; only show() changes it.
    m_screen.hide();
}

void MemoryStressTestGuiFrontend::onSkipClicked()
{
    // A skip counts only while the test runs; in the hidden view it is logged and dropped.
    if (m_view == TestRunning)
        emit operatorAction(OperatorSkipsTest);
    else
        qCWarning(lcMemoryStress) << "Skip clicked during an invalid view " << m_view;
}

void MemoryStressTestGuiFrontend::onProgressUpdate(int timeRemaining)
{
    m_screen.setTimeRemaining(timeRemaining);
}

} // namespace zkq::vormish
