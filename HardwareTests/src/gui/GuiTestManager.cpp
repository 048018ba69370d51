/*
 * Runs a test from creation to result: startTest() stops the previous test, creates the new one,
 * connects its signals and only then starts it, so that even a signal sent from within start()
 * reaches the listener. When the factory yields no test, the listener is told and nothing is
 * started.
 */
#include "HardwareTests/src/gui/GuiTestManager.h"

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/gui/TestFactory.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

namespace zkq::vormish {

GuiTestManager::GuiTestManager(VormishGuiTestDecorator* host, VormishGuiTestDecorator* listener, QObject* parent,
                               std::unique_ptr<TestFactory> factory)
    : ITestManager(parent)
    , m_host(host)
    , m_listener(listener)
    , m_factory(factory ? std::move(factory) : std::make_unique<TestFactory>())
{
}

// Defaulted here because unique_ptr needs the complete TestFactory to delete it, and the header
// only declares it.
GuiTestManager::~GuiTestManager() = default;

bool GuiTestManager::isTestSupported(int id)
{
    return m_factory->isImplemented(id);
}

void GuiTestManager::startTest(int id, QMap<QString, QVariant> settings, bool force)
{
    if (m_currentTest)
        stopTest();
    m_currentTest = m_factory->create(m_host, id, settings);
    if (!m_currentTest) {
        m_listener->testCreationFailed(id);
        return;
    }
    ITest* test = m_currentTest;
    VormishGuiTestDecorator* listener = m_listener;
    connect(
        test, &ITest::started, this,
        [listener, id] {
            listener->testStarted(id);
        },
        Qt::DirectConnection);
    connect(
        test, &ITest::noteAdded, this,
        [listener, id](const QString& context, const QString& notes) {
            listener->testNotesAdded(id, context, notes);
        },
        Qt::DirectConnection);
    connect(
        test, &ITest::detailAdded, this,
        [listener, id](const QMap<QString, QString>& detail) {
            listener->testDetailAdded(id, detail);
        },
        Qt::DirectConnection);
    // The direct connection runs this inside the test's own signal. The listener has the result
    // before testFinished goes out, so a slot on that signal may already start the next test.
    connect(
        test, &ITest::finished, this,
        [this, listener, id](ITest::TestResult result) {
            listener->showTestResult(id, result);
            emit testFinished(id);
        },
        Qt::DirectConnection);
    startCurrentTest(force);
}

} // namespace zkq::vormish
