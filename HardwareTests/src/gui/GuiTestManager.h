#pragma once

#include "HardwareTests/src/gui/ITestManager.h"

#include <memory>

namespace zkq::vormish {

class TestFactory;
class VormishGuiTestDecorator;

// The manager of the widget tests: builds each through the factory for the host and
// reports its events to the listener.
class GuiTestManager : public ITestManager {
    Q_OBJECT

public:
    // Without a factory the tests are built as the programs build them.
    GuiTestManager(VormishGuiTestDecorator* host, VormishGuiTestDecorator* listener, QObject* parent = nullptr,
                   std::unique_ptr<TestFactory> factory = {});
    ~GuiTestManager() override;

    bool isTestSupported(int id) override;
    void startTest(int id, QMap<QString, QVariant> settings, bool force) override;

private:
    VormishGuiTestDecorator* m_host;
    VormishGuiTestDecorator* m_listener;
    std::unique_ptr<TestFactory> m_factory;
};

} // namespace zkq::vormish
