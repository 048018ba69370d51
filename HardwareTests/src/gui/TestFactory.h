#pragma once

#include "HardwareTests/src/core/ITest.h"

#include <QMap>
#include <QString>
#include <QVariant>

namespace zkq::vormish {

class VormishGuiTestDecorator;

// The engine of a test id wired to its widget front end for the host, or none for an id
// without an implementation; the caller owns it. tickMs is the countdown period; only
// tests shorten it.
ITest* createTest(VormishGuiTestDecorator* host, int id, QMap<QString, QVariant>& settings, int tickMs = ITest::TickMs);
// Whether createTest builds the id.
bool isTestImplemented(int id);

// How a manager reaches createTest; a screen test hands the manager one that builds
// its own scripted tests.
class TestFactory {
public:
    explicit TestFactory(int tickMs = ITest::TickMs)
        : m_tickMs(tickMs)
    {
    }
    virtual ~TestFactory() = default;

    virtual ITest* create(VormishGuiTestDecorator* host, int id, QMap<QString, QVariant>& settings)
    {
        return createTest(host, id, settings, m_tickMs);
    }
    // Whether create builds the id.
    virtual bool isImplemented(int id) const { return isTestImplemented(id); }

private:
    int m_tickMs;
};

} // namespace zkq::vormish
