#pragma once

// Helpers the test library's tests share: tick lengths for the countdowns, a finished
// test's result, a key's state.

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/gui/KeyWidget.h"

#include <QSignalSpy>
#include <QString>

namespace HardwareTestsSupport {

// A tick short enough that a minute of countdown takes a blink, and one that never
// comes during a test.
inline constexpr int FastTickMs = 1;
inline constexpr int NoTickMs = 3600000;

// The result a test's finished signal carried first.
inline zkq::vormish::ITest::TestResult resultOf(const QSignalSpy& finished)
{
    return finished.at(0).at(0).value<zkq::vormish::ITest::TestResult>();
}

inline QString stateOf(const zkq::vormish::KeyWidget* key)
{
    return key->property("state").toString();
}

} // namespace HardwareTestsSupport
