#include "HardwareTests/src/gui/TestFactory.h"

#include "HardwareTests/src/core/EthernetTest.h"
#include "HardwareTests/src/core/MemoryStressTest.h"
#include "HardwareTests/src/core/ProcessorStressTest.h"
#include "HardwareTests/src/gui/BuiltInDisplayTest.h"
#include "HardwareTests/src/gui/DisplayTestFrontend.h"
#include "HardwareTests/src/gui/EthernetTestGuiFrontend.h"
#include "HardwareTests/src/gui/ExternalDisplayTest.h"
#include "HardwareTests/src/gui/MemoryStressTestGuiFrontend.h"
#include "HardwareTests/src/gui/ProcessorStressTestGuiFrontend.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestIds.h"
#include "HardwareTests/src/gui/WebcamTest.h"
#include "HardwareTests/src/gui/WebcamTestFrontend.h"

namespace zkq::vormish {

ITest* createTest(VormishGuiTestDecorator* host, int id, QMap<QString, QVariant>& settings, int tickMs)
{
    switch (id) {
    case TestIds::Ethernet:
        return new EthernetTest(new EthernetTestGuiFrontend(host), settings);
    case TestIds::BuiltInDisplay:
        return new BuiltInDisplayTest(new DisplayTestFrontend(host, TestIcons::Display), settings);
    case TestIds::ExternalDisplay:
        return new ExternalDisplayTest(new DisplayTestFrontend(host, TestIcons::Hdmi), settings);
    case TestIds::Webcam:
        return new WebcamTest(new WebcamTestFrontend(host), settings);
    case TestIds::Processor:
        return new ProcessorStressTest(new ProcessorStressTestGuiFrontend(host), settings, nullptr, tickMs);
    case TestIds::Memory:
        return new MemoryStressTest(new MemoryStressTestGuiFrontend(host), settings, nullptr, tickMs);
    default:
        return nullptr;
    }
}

bool isTestImplemented(int id)
{
    switch (id) {
    case TestIds::Ethernet:
    case TestIds::BuiltInDisplay:
    case TestIds::ExternalDisplay:
    case TestIds::Webcam:
    case TestIds::Processor:
    case TestIds::Memory:
        return true;
    default:
        return false;
    }
}

} // namespace zkq::vormish
