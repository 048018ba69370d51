#include "HardwareTests/src/gui/TestFactory.h"

#include "HardwareTests/src/core/EthernetTest.h"
#include "HardwareTests/src/core/MemoryStressTest.h"
#include "HardwareTests/src/core/MicrophoneTest.h"
#include "HardwareTests/src/core/ProcessorStressTest.h"
#include "HardwareTests/src/core/SpeakerTest.h"
#include "HardwareTests/src/gui/EthernetTestGuiFrontend.h"
#include "HardwareTests/src/gui/MemoryStressTestGuiFrontend.h"
#include "HardwareTests/src/gui/MicrophoneTestGuiFrontend.h"
#include "HardwareTests/src/gui/ProcessorStressTestGuiFrontend.h"
#include "HardwareTests/src/gui/SpeakerTestGuiFrontend.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestIds.h"

namespace zkq::vormish {

ITest* createTest(VormishGuiTestDecorator* host, int id, QMap<QString, QVariant>& settings, int tickMs)
{
    switch (id) {
    case TestIds::Ethernet:
        return new EthernetTest(new EthernetTestGuiFrontend(host), settings);
    case TestIds::Microphone:
        return new MicrophoneTest(new MicrophoneTestGuiFrontend(host), settings);
    case TestIds::Speakers:
        return new SpeakerTest(new SpeakerTestGuiFrontend(host, TestIcons::Speaker), BuiltIn, settings, nullptr,
                               tickMs);
    case TestIds::Headphones:
        return new SpeakerTest(new SpeakerTestGuiFrontend(host, TestIcons::Headphone), Headphones, settings, nullptr,
                               tickMs);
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
    case TestIds::Microphone:
    case TestIds::Speakers:
    case TestIds::Headphones:
    case TestIds::Processor:
    case TestIds::Memory:
        return true;
    default:
        return false;
    }
}

} // namespace zkq::vormish
