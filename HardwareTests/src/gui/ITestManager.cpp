#include "HardwareTests/src/gui/ITestManager.h"

#include "HardwareTests/src/core/ITest.h"

namespace zkq::vormish {

ITestManager::~ITestManager()
{
    // Not aborted: the test goes with its host, whatever state it is in.
    if (m_currentTest)
        m_currentTest->deleteLater();
}

void ITestManager::startCurrentTest(bool force)
{
    if (m_currentTest)
        m_currentTest->start(force);
}

void ITestManager::stopTest()
{
    if (!m_currentTest)
        return;
    ITest* test = m_currentTest;
    m_currentTest = nullptr;
    test->abort();
    test->deleteLater();
}

} // namespace zkq::vormish
